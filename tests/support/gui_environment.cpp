/*
 * Ties a private X server to a googletest run: it is started and named in DISPLAY before the tests
 * and stopped after them, and the process then ends at once.
 */
#include "support/gui_environment.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace support {

void GuiEnvironment::SetUp() {
    try {
        server_ = std::make_unique<XServer>(options_);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    ::setenv("DISPLAY", server_->display().c_str(), 1);
}

void GuiEnvironment::TearDown() {
    server_.reset();
    ::unsetenv("DISPLAY");
}

int run_gui_tests(int argc, char** argv, XServerOptions options) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment(options));
    const int result = RUN_ALL_TESTS();
    // _Exit flushes no streams, so buffered test output would be lost without these.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(result);
}

}  // namespace support
