// The Linux launcher's knowledge of a session: the user's account and the variables that
// reach the session's display and bus. Shared by linux_sessions.cpp, which finds them, and
// linux.cpp, which starts the dialog with them.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "launch/system.hpp"

namespace launch {

struct SystemSession {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
    // DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and the
    // locale's variables, as the session's processes have them.
    std::map<std::string, std::string> environment;
};

}  // namespace launch
