// Ends the user's session for one window, as Windows does at log-off: finds the top-level
// window whose title is the argument, asks it WM_QUERYENDSESSION and then tells it
// WM_ENDSESSION with its answer. Exit status: 0 when the window agreed to end, 1 when it
// refused, 2 when no such window appeared within 10 s, 3 when it did not answer within 10 s.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr UINT ANSWER_TIMEOUT_MS = 10000;

HWND wait_for_window(const wchar_t* title) {
    for (int tries = 0; tries < 100; ++tries) {
        if (HWND window = ::FindWindowW(nullptr, title)) return window;
        ::Sleep(100);
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    HWND window = wait_for_window(argv[1]);
    if (!window) return 2;
    DWORD_PTR agreed = 0;
    if (!::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                               ANSWER_TIMEOUT_MS, &agreed)) {
        return 3;
    }
    // The window may be gone by now: the program ends as soon as it has agreed.
    ::SendMessageTimeoutW(window, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF,
                          SMTO_ABORTIFHUNG, ANSWER_TIMEOUT_MS, nullptr);
    return agreed ? 0 : 1;
}
