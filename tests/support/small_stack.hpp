#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace support {

// The stack that Windows gives a program's main thread.
inline constexpr std::size_t WINDOWS_MAIN_STACK = std::size_t{1} << 20;

// Runs `step` on a thread with that stack, where a recursion over a deep value ends the process.
inline void on_windows_stack(const std::function<void()>& step) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, WINDOWS_MAIN_STACK), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&step)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

}  // namespace support
