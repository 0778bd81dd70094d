#pragma once

#include <gtest/gtest.h>

#include "support/x_server.hpp"

namespace support {

// A test suite whose tests share one X server with a window manager, started before the
// suite's first test and stopped after its last. `Base` is testing::Test or a
// testing::TestWithParam<...>.
template <typename Base = testing::Test>
class Desktop : public Base {
  protected:
    static void SetUpTestSuite() { server_ = new XServer(XServerOptions{.window_manager = true}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    static inline XServer* server_ = nullptr;
};

}  // namespace support
