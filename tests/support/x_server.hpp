#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace support {

struct XServerOptions {
    int width = 1920;
    int height = 1080;
    bool window_manager = false;  // openbox, ready once the constructor returns
    int dpi = 0;                  // the screen's resolution; 0: Xvfb's own (about 100)
    // Words that Xvfb's command line begins with, such as a tool that runs it as another user.
    std::vector<std::string> command_prefix;
    // A file of authorisation records (xauth) that clients must present; empty: none.
    std::string auth_file;
};

// A private Xvfb on a display number that Xvfb picks itself, optionally with openbox. The
// destructor stops both and reaps them; when the test process dies instead, the servers get
// SIGTERM from the kernel. Throws std::runtime_error when a server does not come up.
class XServer {
  public:
    explicit XServer(XServerOptions options = {});
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();

    const std::string& display() const { return display_; }  // ":N"
    const XServerOptions& options() const { return options_; }
    pid_t server_pid() const { return xvfb_->pid(); }
    std::optional<pid_t> window_manager_pid() const;

  private:
    void start_xvfb();
    void start_window_manager();

    XServerOptions options_;
    std::string display_;
    std::optional<Process> xvfb_;
    std::optional<Process> openbox_;
};

// A display number that no X server has, kept free while the object lives: this process holds
// its lock file (/tmp/.X{N}-lock), which an X server checks before it takes a number.
class FreeDisplay {
  public:
    FreeDisplay();
    FreeDisplay(const FreeDisplay&) = delete;
    FreeDisplay& operator=(const FreeDisplay&) = delete;
    ~FreeDisplay();

    const std::string& display() const { return display_; }  // ":N"

  private:
    std::string display_;
    std::filesystem::path lock_;
};

}  // namespace support
