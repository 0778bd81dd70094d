#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace support {

// The name of the variable that sets how many times longer than on an idle machine every limit
// of the tests is: a number of 1 or more. The support hands it to every process it starts, so
// that the fakes and tools those run wait as long.
constexpr const char* TIME_FACTOR_VARIABLE = "USER_CONTEXT_TEST_TIME_FACTOR";

// That factor: the variable's value when it holds one, otherwise measured once from the load
// average per processor this process may run on, so that a busy or small machine waits longer
// instead of failing. Never below 1.
double time_factor();
// `limit`, a wait's length on an idle machine, times the factor.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);
// "N ms" of a scaled limit, for failure messages.
std::string describe_limit(std::chrono::milliseconds limit);

// Polls `done` until it returns true or the scaled `timeout` has passed; the outcome of the last
// poll.
template <typename Predicate>
bool wait_until(Predicate&& done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace support
