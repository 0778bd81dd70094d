// Ends the user's session for one window, as Windows does at log-off: finds the top-level
// window whose title is the argument, asks it WM_QUERYENDSESSION and then tells it
// WM_ENDSESSION with its answer. Exit status: 0 when the window agreed to end, 1 when it
// refused, 2 when no such window appeared within 10 s, 3 when it did not answer within 10 s.
// Both limits are an idle machine's, times the tests' time factor that the test hands down in
// USER_CONTEXT_TEST_TIME_FACTOR.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cwchar>

namespace {

constexpr DWORD LIMIT_MS = 10000;
constexpr DWORD POLL_MS = 100;

DWORD scaled_limit_ms() {
    wchar_t text[32];
    const DWORD length = ::GetEnvironmentVariableW(L"USER_CONTEXT_TEST_TIME_FACTOR", text,
                                                   sizeof text / sizeof *text);
    if (length == 0 || length >= sizeof text / sizeof *text) return LIMIT_MS;
    const double factor = std::wcstod(text, nullptr);
    return factor > 1 ? static_cast<DWORD>(LIMIT_MS * factor) : LIMIT_MS;
}

HWND wait_for_window(const wchar_t* title, DWORD limit_ms) {
    for (DWORD waited = 0; waited < limit_ms; waited += POLL_MS) {
        if (HWND window = ::FindWindowW(nullptr, title)) return window;
        ::Sleep(POLL_MS);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const DWORD limit_ms = scaled_limit_ms();
    HWND window = wait_for_window(argv[1], limit_ms);
    if (!window) return 2;
    DWORD_PTR agreed = 0;
    if (!::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                               limit_ms, &agreed)) {
        return 3;
    }
    // The window may be gone by now: the program ends as soon as it has agreed.
    ::SendMessageTimeoutW(window, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF,
                          SMTO_ABORTIFHUNG, limit_ms, nullptr);
    return agreed ? 0 : 1;
}
