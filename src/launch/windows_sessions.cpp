// The Windows sessions as the terminal services list them, and the user's token of one.
// wtsapi32.h builds on windows.h without including it.
#include <windows.h>
#include <wtsapi32.h>

#include "launch/windows_session.hpp"
#include "launch/wts_answers.hpp"
#include "platform/windows_text.hpp"

namespace launch {

namespace {

// WTSSessionInfoEx's answer as Windows' SDK declares it (from Windows 7 and Server 2008 R2 on);
// mingw-w64's header lacks it.
constexpr auto SESSION_INFO_EX = static_cast<WTS_INFO_CLASS>(25);

// Fields not read here must stay too, in this order and with these types: query() casts the
// service's raw bytes onto this layout, so dropping one would shift LastInputTime and CurrentTime.
struct SessionInfoExLevel1 {
    ULONG SessionId;
    WTS_CONNECTSTATE_CLASS SessionState;
    LONG SessionFlags;
    WCHAR WinStationName[WINSTATIONNAME_LENGTH + 1];
    WCHAR UserName[USERNAME_LENGTH + 1];
    WCHAR DomainName[DOMAIN_LENGTH + 1];
    LARGE_INTEGER LogonTime;
    LARGE_INTEGER ConnectTime;
    LARGE_INTEGER DisconnectTime;
    LARGE_INTEGER LastInputTime;
    LARGE_INTEGER CurrentTime;
    DWORD IncomingBytes;
    DWORD OutgoingBytes;
    DWORD IncomingFrames;
    DWORD OutgoingFrames;
    DWORD IncomingCompressedBytes;
    DWORD OutgoingCompressedBytes;
};

// Level tells which form of the union was filled in, so it has to be checked before Data is read.
struct SessionInfoEx {
    DWORD Level;
    union {
        SessionInfoExLevel1 WTSInfoExLevel1;
    } Data;
};

// The answer of WTSQuerySessionInformationW, freed with WTSFreeMemory.
template <typename T>
struct WtsBuffer {
    T* data = nullptr;
    DWORD bytes = 0;
    ~WtsBuffer() {
        if (data) ::WTSFreeMemory(data);
    }
};

// On success `buffer` owns the memory. Nothing checks T against `what`, so the caller pairs them
// and compares `bytes` with the struct's size before reading one. Each call needs a fresh buffer,
// since an earlier pointer would be overwritten without being freed.
template <typename T>
bool query(DWORD session, WTS_INFO_CLASS what, WtsBuffer<T>& buffer) {
    LPWSTR raw = nullptr;
    if (!::WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, session, what, &raw,
                                       &buffer.bytes)) {
        return false;
    }
    buffer.data = reinterpret_cast<T*>(raw);
    return true;
}

// Windows 7 and Server 2008 R2 are version 6.1; RtlGetVersion tells the truth where
// GetVersionEx would answer for the manifest.
bool lock_flags_reversed() {
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get_version = reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // RtlGetVersion returns an NTSTATUS, where 0 is success. If the version can't be had, the
    // flags are taken in their documented order.
    if (!get_version || get_version(&version) != 0) return false;
    return version.dwMajorVersion == 6 && version.dwMinorVersion == 1;
}

WtsAnswer answer_of(const WTS_SESSION_INFOW& listed) {
    WtsAnswer answer{.id = listed.SessionId,
                     .state = static_cast<int>(listed.State),
                     .user = {},
                     .session_flags = std::nullopt,
                     .last_input_time = std::nullopt,
                     .current_time = std::nullopt};
    WtsBuffer<wchar_t> user;
    // Either query may fail without dropping the session: a failed one just leaves its fields
    // empty.
    if (query(listed.SessionId, WTSUserName, user) && user.data) {
        answer.user = platform::to_utf8(user.data);
    }
    WtsBuffer<SessionInfoEx> info;
    // The size is tested before Level is touched, so a short answer is not read past its end.
    // Without a level 1 answer the three optionals stay empty, and session_from_wts reports the
    // session as unlocked with its idle time unknown.
    if (query(listed.SessionId, SESSION_INFO_EX, info) && info.bytes >= sizeof(SessionInfoEx) &&
        info.data->Level == 1) {
        const SessionInfoExLevel1& level = info.data->Data.WTSInfoExLevel1;
        answer.session_flags = level.SessionFlags;
        answer.last_input_time = level.LastInputTime.QuadPart;
        answer.current_time = level.CurrentTime.QuadPart;
    }
    return answer;
}

}  // namespace

bool under_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Only a failed enumeration gives nullopt and sets `error`; an empty vector means that no session
// was listed. Tokens are not fetched here but left to user_token.
std::optional<std::vector<UserSession>> list_sessions(std::string& error) {
    WTS_SESSION_INFOW* listed = nullptr;
    DWORD count = 0;
    if (!::WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &listed, &count)) {
        error = "WTSEnumerateSessionsW: " + platform::reason(::GetLastError());
        return std::nullopt;
    }
    // With no session attached to the console this is 0xFFFFFFFF, which matches no listed id, so
    // no session is marked as the console's.
    const DWORD console = ::WTSGetActiveConsoleSessionId();
    const bool reversed = lock_flags_reversed();
    // The copied entries still hold name pointers into `listed`, which is therefore freed only
    // after the loop.
    std::vector<WTS_SESSION_INFOW> entries(listed, listed + count);
    // Wine lists no session at all; its one session, the launcher's own, stands in, asked as
    // Windows would be.
    WTS_SESSION_INFOW own{};
    if (entries.empty() && under_wine() &&
        ::ProcessIdToSessionId(::GetCurrentProcessId(), &own.SessionId)) {
        own.State = WTSActive;
        entries.push_back(own);
    }
    std::vector<UserSession> sessions;
    for (const WTS_SESSION_INFOW& entry : entries) {
        // Shared rather than copied, because the destructor closes the token and a second copy
        // would close the same handle again.
        auto system = std::make_shared<SystemSession>();
        system->id = entry.SessionId;
        sessions.push_back(
            UserSession{session_from_wts(answer_of(entry), console, reversed), system});
    }
    ::WTSFreeMemory(listed);
    return sessions;
}

// The handle returned still belongs to `session`, so callers must not close it, nor use it once
// the session is gone. Later calls return the same one.
HANDLE user_token(SystemSession& session, std::string& error) {
    if (session.token) return session.token;
    HANDLE token = nullptr;
    if (!::WTSQueryUserToken(session.id, &token)) {
        // Saved at once, as the calls below may change the last error; the message names this
        // first failure even when OpenProcessToken fails too.
        const DWORD failure = ::GetLastError();
        // Wine has one session, the launcher's own, and no service to ask for its token.
        if (!under_wine() || !::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS, &token)) {
            error = "WTSQueryUserToken for session " + std::to_string(session.id) + ": " +
                    platform::reason(failure);
            return nullptr;
        }
    }
    HANDLE primary = nullptr;
    const bool duplicated = ::DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr,
                                               SecurityImpersonation, TokenPrimary, &primary);
    // Read before CloseHandle, which could overwrite it.
    const DWORD failure = ::GetLastError();
    ::CloseHandle(token);
    if (!duplicated) {
        error = "DuplicateTokenEx: " + platform::reason(failure);
        return nullptr;
    }
    // Stored only on success, so a call after a failure tries again.
    session.token = primary;
    return primary;
}

}  // namespace launch
