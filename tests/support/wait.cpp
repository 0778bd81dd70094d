#include "support/wait.hpp"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace support {

namespace {

// The largest measured factor: past it a machine is too busy for any limit to mean much, and a
// test that fails for real should still fail within minutes.
constexpr double LARGEST_MEASURED = 10;

std::optional<double> factor_from_environment() {
    const char* text = std::getenv(TIME_FACTOR_VARIABLE);
    if (text == nullptr) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value < 1) return std::nullopt;
    return value;
}

int usable_processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// Runnable processes per processor we may use, over the last minute or five, whichever is
// higher: the five-minute figure still remembers a burst that the one-minute figure has just
// let go of. The load counts the whole machine, so a process held to a few of many processors
// overrates its share: that only makes a failing wait take longer.
double measured_factor() {
    std::ifstream loadavg("/proc/loadavg");
    double one = 0;
    double five = 0;
    if (!(loadavg >> one >> five)) return 1;
    return std::clamp(std::max(one, five) / usable_processors(), 1.0, LARGEST_MEASURED);
}

}  // namespace

double time_factor() {
    static const double factor = [] {
        if (const std::optional<double> given = factor_from_environment()) return *given;
        return measured_factor();
    }();
    return factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    return std::chrono::milliseconds(
        static_cast<long long>(std::ceil(static_cast<double>(limit.count()) * time_factor())));
}

std::string describe_limit(std::chrono::milliseconds limit) {
    return std::to_string(scaled(limit).count()) + " ms";
}

}  // namespace support
