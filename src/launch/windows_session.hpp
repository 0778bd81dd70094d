// The Windows launcher's knowledge of a session: its number, and the user's primary token once
// it was asked for. Shared by windows_sessions.cpp, which lists the sessions, and windows.cpp,
// which starts the dialog with the token.
#pragma once

#include <windows.h>

#include <string>

#include "launch/system.hpp"

namespace launch {

struct SystemSession {
    DWORD id = 0;
    HANDLE token = nullptr;  // a primary token of the session's user; null until asked for
    ~SystemSession() {
        if (token) ::CloseHandle(token);
    }
};

// The session's user's primary token, kept in `session`: WTSQueryUserToken's, duplicated as a
// primary token (never the linked elevated one). Under Wine, where WTSQueryUserToken fails, the
// launcher's own token stands in. Null, with `error` set, on failure.
HANDLE user_token(SystemSession& session, std::string& error);

// Whether the launcher runs under Wine, which names its version in ntdll.
bool under_wine();

}  // namespace launch
