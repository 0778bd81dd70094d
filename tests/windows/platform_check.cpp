// Checks the Windows platform layer against the real system (Wine in CI). Prints one line per
// failed check and ends with status 1 when any failed.
// Usage: platform_check RECORDER | platform_check --decoding-in-932
//   RECORDER: record_arguments.exe; the caller has also installed it as the system folder's
//   shutdown.exe. Runs in the current folder, which it fills.
//   --decoding-in-932: only the decoding checks, for a run whose ANSI code page must be 932.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/description.hpp"
#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
    if (ok) return;
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

void check_equal(const std::string& got, const std::string& expected, const std::string& what) {
    check(got == expected, what + ": got '" + got + "', expected '" + expected + "'");
}

std::vector<std::string> split_at_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

// What the recorder wrote: its own path first, then its arguments.
std::vector<std::string> recorded() {
    std::string error;
    std::optional<std::string> text = platform::read_file("arguments.txt", error);
    check(text.has_value(), "the recorder wrote arguments.txt: " + error);
    ::DeleteFileW(L"arguments.txt");
    return text ? split_at_nul(*text) : std::vector<std::string>{};
}

void check_paths() {
    struct Case {
        const char* path;
        const char* parent;
    };
    const Case cases[] = {
        {"C:\\agent\\bin\\user_context_ui.exe", "C:\\agent\\bin"},
        {"C:\\agent\\bin\\", "C:\\agent"},
        {"C:\\agent", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:/agent/bin", "C:/agent"},
        {"\\\\server\\share\\bin", "\\\\server\\share"},
        {"user_context_ui.exe", "."},
    };
    for (const Case& c : cases) {
        check_equal(platform::parent_directory(c.path), c.parent,
                    std::string("parent of ") + c.path);
    }
    check_equal(platform::join_path("C:\\agent", "vorq.ico"), "C:\\agent\\vorq.ico", "join");
    check_equal(platform::join_path("C:\\", "vorq.ico"), "C:\\vorq.ico", "join at a root");
    check_equal(platform::family(), "nt", "family");
}

// The names in the current folder, sorted, joined by "|".
std::string names_in_folder() {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(L"*", &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(platform::to_utf8(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : "|") + name;
    return joined;
}

// Only disk files are read: a pipe or a device fails at once, without a read that would wait.
// A write replaces the file as a whole and leaves no other file behind. `regular` holds "x".
void check_special_files(const std::string& regular) {
    std::string error;
    check(!platform::read_file("NUL", error), "reading the NUL device fails");
    check_equal(error, "not a regular file: 'NUL'", "NUL");
    // A pipe whose server never writes: a read from it would wait for ever.
    const wchar_t* pipe_name = L"\\\\.\\pipe\\platform_check";
    HANDLE server = ::CreateNamedPipeW(pipe_name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                       0, nullptr);
    check(server != INVALID_HANDLE_VALUE, "create a named pipe");
    check(!platform::read_file("\\\\.\\pipe\\platform_check", error), "reading a named pipe fails");
    check(error.starts_with("not a regular file: "), "named pipe: " + error);
    ::CloseHandle(server);

    check(!platform::read_file(regular, error, 0), "a file beyond the size limit");
    check_equal(error, "larger than 0 bytes: '" + regular + "'", "size limit");
    check_equal(platform::read_file(regular, error, 1).value_or("<none>"), "x", "at the limit");

    // A reader that has the file open holds the replace off; the write waits a moment for it
    // and leaves no half text either way.
    HANDLE reader = ::CreateFileW(platform::to_wide(regular).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    check(reader != INVALID_HANDLE_VALUE, "open a reader");
    std::thread closer([reader] {
        ::Sleep(100);
        ::CloseHandle(reader);
    });
    bool replaced = platform::write_file(regular, "{\"new\": 1}", true, error);
    closer.join();
    check(replaced, "replace once a reader has closed the file: " + error);
    check_equal(platform::read_file(regular, error).value_or("<none>"), "{\"new\": 1}",
                "the new text");
    check_equal(names_in_folder(), "answer.json|" + regular, "no file left behind");
}

void check_files() {
    const std::string folder = "d\xC3\xA9j\xC3\xA0 \xE6\x97\xA5\xE6\x9C\xAC";  // "déjà 日本"
    ::CreateDirectoryW(L"d\u00e9j\u00e0 \u65e5\u672c", nullptr);
    const std::string start = platform::current_directory();
    check(::SetCurrentDirectoryW(L"d\u00e9j\u00e0 \u65e5\u672c") != 0, "enter " + folder);
    check_equal(platform::current_directory(), platform::join_path(start, folder),
                "current directory in UTF-8");

    std::string error;
    const std::string name = "\xC3\xA9t\xC3\xA9.json";  // "été.json"
    check(platform::write_file(name, "{\"a\": 1}\n", true, error), "write: " + error);
    check(platform::file_exists(name), "written file exists");
    std::optional<std::string> text = platform::read_file(name, error);
    check_equal(text.value_or("<none>"), "{\"a\": 1}\n", "read back");
    check(platform::write_file(name, "x", false, error), "rewrite: " + error);
    check_equal(platform::read_file(name, error).value_or("<none>"), "x", "rewrite truncates");

    check(!platform::file_exists("missing.json"), "a missing file does not exist");
    check(!platform::file_exists(platform::current_directory()), "a folder is no file");
    check(!platform::read_file("missing.json", error), "reading a missing file fails");
    check(error.find("'missing.json'") != std::string::npos, "error names the file: " + error);
    ::CreateDirectoryW(L"answer.json", nullptr);
    check(!platform::write_file("answer.json", "{}", true, error), "writing onto a folder fails");
    check(error.find("'answer.json'") != std::string::npos, "error names the file: " + error);
    check_equal(names_in_folder(), "answer.json|" + name, "a failed write leaves no file");
    check_special_files(name);
    ::SetCurrentDirectoryW(L"..");

    const std::string self = platform::executable_path();
    check(self.ends_with("\\platform_check.exe") && platform::file_exists(self),
          "executable path: " + self);
}

void check_decoding() {
    std::string error;
    check_equal(platform::decode_system_text("", error).value_or("<none>"), "", "empty text");
    check_equal(platform::decode_system_text("{\"a\": 1}", error).value_or("<none>"), "{\"a\": 1}",
                "ASCII");
    const UINT code_page = ::GetACP();
    if (code_page == 1252) {
        check_equal(platform::decode_system_text("caf\xE9 \x80", error).value_or("<none>"),
                    "caf\xC3\xA9 \xE2\x82\xAC", "code page 1252");
    } else if (code_page == 932) {
        check_equal(platform::decode_system_text("\x82\xA0", error).value_or("<none>"),
                    "\xE3\x81\x82", "code page 932");
        check(!platform::decode_system_text("ab\x82", error), "a lead byte without its trail");
        check(error.find("'cp932'") != std::string::npos &&
                  error.find("position 2") != std::string::npos,
              "decoding error: " + error);
    } else {
        check(false, "no cases for code page " + std::to_string(code_page));
    }
}

// A description is read as UTF-8 when it is well-formed UTF-8 with a multi-byte sequence, and in
// the ANSI code page otherwise. Each case: the bytes of a JSON string, its text in UTF-8.
void check_description_encoding() {
    struct Case {
        const char* bytes;
        const char* text;
    };
    std::vector<Case> cases = {{"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
                               {"\xE3\x81\x82", "\xE3\x81\x82"}};
    const UINT code_page = ::GetACP();
    if (code_page == 1252) {
        cases.push_back({"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"});
        // One byte that is no UTF-8, and the whole file is in the code page.
        cases.push_back({"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"});
    } else if (code_page == 932) {
        cases.push_back({"\x82\xA0", "\xE3\x81\x82"});
    }
    const std::string path = "description.json";
    for (const Case& c : cases) {
        std::string error;
        check(platform::write_file(path, std::string("\"") + c.bytes + "\"", false, error),
              "write the description: " + error);
        std::vector<std::string> details;
        std::optional<Json> text = read_description(path, details);
        check(text && text->is_string(),
              std::string("read ") + c.bytes + ": " + (details.empty() ? "" : details[0]));
        if (text && text->is_string()) {
            check_equal(text->get<std::string>(), c.text, std::string("description ") + c.bytes);
        }
    }
    ::DeleteFileW(L"description.json");
}

// A process on an invisible window station, or in the services' session, can show nobody a
// window; one whose signs can't be read is given the benefit of the doubt.
void check_desktop() {
    struct Case {
        platform::DesktopSigns signs;
        std::size_t reasons;
        const char* first_part;  // in the first reason
    };
    const Case cases[] = {
        {{true, true, "WinSta0", true, 1}, 0, ""},
        {{true, true, "WinSta0", true, 2}, 0, ""},
        {{false, false, "", false, 0}, 0, ""},
        {{true, false, "Service-0x0-3e7$", true, 1}, 1, "'Service-0x0-3e7$' is not interactive"},
        {{true, true, "WinSta0", true, 0}, 1, "session 0"},
        {{false, false, "", true, 0}, 1, "session 0"},
        {{true, false, "Service-0x0-3e7$", true, 0}, 2, "'Service-0x0-3e7$'"},
        {{true, false, "", false, 0}, 1, "not interactive"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> reasons = platform::unseen_desktop_reasons(c.signs);
        const std::string what = "desktop signs '" + c.signs.station_name + "' " +
                                 std::to_string(c.signs.station_visible) + " session " +
                                 std::to_string(c.signs.session);
        check(reasons.size() == c.reasons, what + ": " + std::to_string(reasons.size()) +
                                               " reasons, expected " + std::to_string(c.reasons));
        if (!reasons.empty()) {
            check(reasons[0].find(c.first_part) != std::string::npos, what + ": " + reasons[0]);
        }
    }
    const std::vector<std::string> real = platform::no_interactive_desktop();
    check(real.empty(),
          "this process has an interactive desktop: " + (real.empty() ? std::string() : real[0]));
}

void check_processes(const std::string& recorder) {
    const std::vector<std::string> arguments = {"plain",       "",
                                                "two words",   "a\"quote",
                                                "back\\slash", "back\\\\\"quote",
                                                "ends\\",      "ends\\ in space ",
                                                "tab\there",   "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"};
    std::string error;
    check(platform::run_and_wait(recorder, arguments, error), "start the recorder: " + error);
    std::vector<std::string> got = recorded();
    got.erase(got.begin(), got.begin() + std::min<std::size_t>(1, got.size()));
    check(got == arguments, "every argument arrives unchanged");

    // The reboot tool comes from the system folder, even with one of that name in this one.
    ::CopyFileW(std::wstring(recorder.begin(), recorder.end()).c_str(), L"shutdown.exe", FALSE);
    check(platform::run_and_wait("shutdown.exe", {"-t", "30", "-r", "-f"}, error),
          "start shutdown.exe: " + error);
    got = recorded();
    check(got.size() == 5 && got[0].find("\\system32\\") != std::string::npos,
          "shutdown.exe from the system folder: " + (got.empty() ? "" : got[0]));
    check(got == std::vector<std::string>{got.empty() ? "" : got[0], "-t", "30", "-r", "-f"},
          "shutdown.exe arguments");

    check(!platform::run_and_wait("C:\\missing\\tool.exe", {}, error), "a missing program");
    check(error.find("tool.exe") != std::string::npos, "error names the program: " + error);
}

void check_browser() {
    for (const char* refused : {"file:///C:/windows/win.ini", "ftp://example.test/", "calc.exe"}) {
        check(!platform::open_in_browser(refused), std::string("refused: ") + refused);
    }
    check(platform::open_in_browser("HTTPS://example.test/page?a=1&b=two%20words"),
          "open an https address");
}

// The system's high-contrast mode, turned on and off for this session: on, the colours are the
// system's own ones of the same names.
void check_high_contrast() {
    HIGHCONTRASTW state{};
    state.cbSize = sizeof state;
    ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof state, &state, 0);
    const DWORD before = state.dwFlags;
    state.dwFlags = before & ~HCF_HIGHCONTRASTON;
    ::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof state, &state, 0);
    check(!platform::high_contrast_colours(), "high contrast off: no colours");
    state.dwFlags = before | HCF_HIGHCONTRASTON;
    if (!::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof state, &state, 0)) {
        std::printf("high contrast can't be turned on here: only its off state is checked\n");
        return;
    }
    const auto colours = platform::high_contrast_colours();
    check(colours.has_value(), "high contrast on: its colours");
    if (colours) {
        const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
        char expected[8];
        std::snprintf(expected, sizeof expected, "#%02x%02x%02x", GetRValue(text), GetGValue(text),
                      GetBValue(text));
        check(colours->window_text == expected,
              "the window text's colour: " + colours->window_text + ", expected " + expected);
    }
    state.dwFlags = before;
    ::SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof state, &state, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::printf("usage: platform_check RECORDER | platform_check --decoding-in-932\n");
        return 2;
    }
    check_decoding();
    check_description_encoding();
    if (std::string(argv[1]) == "--decoding-in-932") {
        check(::GetACP() == 932, "code page " + std::to_string(::GetACP()) + " instead of 932");
    } else {
        check_paths();
        check_desktop();
        check_files();
        check_processes(argv[1]);
        check_browser();
        check_high_contrast();
    }
    std::printf("%s\n", failures == 0 ? "platform checks passed" : "platform checks failed");
    return failures == 0 ? 0 : 1;
}
