#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/x_server.hpp"

namespace support {

// Starts a private X server before the first test and points this process's DISPLAY at it, so
// that the toolkit opens its windows there; stops the server after the last test.
class GuiEnvironment : public ::testing::Environment {
  public:
    explicit GuiEnvironment(XServerOptions options = {}) : options_(options) {}
    void SetUp() override;
    void TearDown() override;

    const XServer* server() const { return server_.get(); }

  private:
    XServerOptions options_;
    std::unique_ptr<XServer> server_;
};

// The whole of gui_tests' main(): runs the tests in a GuiEnvironment and ends the process with
// their result. It does not return: static destructors are skipped, because the toolkit's
// interpreter lives until the process ends and would otherwise talk to the stopped display.
[[noreturn]] int run_gui_tests(int argc, char** argv, XServerOptions options = {});

}  // namespace support
