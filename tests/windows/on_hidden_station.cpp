// Starts a program on a window station of its own that shows nothing, as a service's is, and
// ends with the program's exit status. The program shares this one's standard handles and
// current folder. Exit status 100 when the station or the program can't be made or started.
// Usage: on_hidden_station PROGRAM
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int TOOL_FAILED = 100;

int fail(const char* what) {
    std::fprintf(stderr, "on_hidden_station: %s failed: error %lu\n", what, ::GetLastError());
    return TOOL_FAILED;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: on_hidden_station PROGRAM\n");
        return TOOL_FAILED;
    }
    // A station made without WSF_VISIBLE, with a desktop for the program to join.
    HWINSTA station = ::CreateWindowStationW(L"hidden_station", 0, WINSTA_ALL_ACCESS, nullptr);
    if (!station) return fail("CreateWindowStationW");
    HWINSTA own = ::GetProcessWindowStation();
    if (!::SetProcessWindowStation(station)) return fail("SetProcessWindowStation");
    HDESK desktop = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ::SetProcessWindowStation(own);
    if (!desktop) return fail("CreateDesktopW");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = const_cast<wchar_t*>(L"hidden_station\\Default");
    startup.dwFlags = STARTF_USESTDHANDLES;
    const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE* handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    for (int i = 0; i < 3; ++i) {
        *handles[i] = ::GetStdHandle(streams[i]);
        ::SetHandleInformation(*handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\"";
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return fail("CreateProcessW");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = TOOL_FAILED;
    ::GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
