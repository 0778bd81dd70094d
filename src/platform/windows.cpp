// The Windows side of the platform layer. Inside the program every string is UTF-8; the system
// is called through its wide-character functions, so that paths outside the ANSI code page work.
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace platform {

namespace {

// The C runtime would write every log line's "\n" as "\r\n": the log is the same bytes on
// every system. The program's first log line comes after static initialisation. Without a
// standard output (a program of the GUI subsystem started with none) stdout has no file
// number, and its writes fail without harm: the log is lost, the run goes on.
const bool binary_log = [] {
    if (::_fileno(stdout) >= 0) ::_setmode(::_fileno(stdout), _O_BINARY);
    return true;
}();

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
    }
};

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// A name for a new file in the folder of `path`, unlikely to be taken: the process id tells
// concurrent writers apart, `attempt` steps past a name already taken (one that a process of
// the same id left behind when it ended before its rename).
std::wstring temporary_sibling(const std::wstring& path, unsigned attempt) {
    static unsigned writes = 0;
    return path + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(writes++) + L"-" + std::to_wstring(attempt) + L".tmp";
}

// Reads a string that a system function fills, growing the buffer until it fits.
template <typename Fill>
std::wstring read_system_string(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(std::max<std::size_t>(length + 1, text.size() * 2));
    }
}

bool decodes_strictly(UINT code_page, std::string_view bytes) {
    return ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                 static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

// The length of the character that starts with `lead` in the code page.
std::size_t character_length(UINT code_page, unsigned char lead) {
    if (code_page == CP_UTF8) {
        return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return ::IsDBCSLeadByteEx(code_page, lead) ? 2 : 1;
}

// Finds the first character that the code page can't decode, for the error message.
std::size_t find_undecodable(UINT code_page, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t length = character_length(code_page, static_cast<unsigned char>(bytes[i]));
        if (!decodes_strictly(code_page, bytes.substr(i, length))) return i;
        i += length;
    }
    return 0;
}

// Windows' rules for one argument of a command line, as the C runtime splits it again:
// backslashes are literal except before a quote, where they and the quote are escaped.
void append_quoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// A bare program name is taken from the system folder: a search would try the current folder
// first, which the agent fills with files of the dialog.
std::wstring resolve_program(const std::string& program) {
    if (std::any_of(program.begin(), program.end(),
                    [](char c) { return is_separator(c) || c == ':'; })) {
        return to_wide(program);
    }
    std::wstring system = read_system_string(
        [](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); });
    return system + L'\\' + to_wide(program);
}

// The shell's open verb may hand the address to COM handlers, which want COM set up on the
// calling thread.
void initialise_com_once() {
    static const bool initialised = [] {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        return true;
    }();
    (void)initialised;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    int length =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          length);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          length, nullptr, nullptr);
    return utf8;
}

// U+3002 is the ideographic full stop of East Asian messages.
std::string message_text(DWORD error, HMODULE module) {
    const DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    wchar_t* text = nullptr;
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS,
                         module, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0) return {};
    std::unique_ptr<wchar_t, HLOCAL (*)(HLOCAL)> owner(text, ::LocalFree);
    std::wstring_view message(text, length);
    while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.' ||
                                message.back() == L'\u3002')) {
        message.remove_suffix(1);
    }
    return to_utf8(message);
}

std::string reason(DWORD error) {
    std::string text = message_text(error);
    return text.empty() ? "error " + std::to_string(error) : text;
}

std::string family() {
    return "nt";
}

std::string current_directory() {
    std::wstring path = read_system_string(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    return path.empty() ? "." : to_utf8(path);
}

std::string executable_path() {
    // GetModuleFileNameW returns the buffer's size when the path was cut short.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return to_utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (path.empty() || !is_separator(path.back())) path += '\\';
    path += name;
    return path;
}

std::string parent_directory(std::string_view path) {
    auto is_root = [](std::string_view p) {
        return p.size() == 1 || (p.size() == 3 && p[1] == ':');
    };
    while (path.size() > 1 && is_separator(path.back()) && !is_root(path)) path.remove_suffix(1);
    std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string_view::npos) return ".";
    std::string_view parent = path.substr(0, separator + 1);
    if (!is_root(parent)) parent.remove_suffix(1);
    return std::string(parent);
}

bool file_exists(const std::string& path) {
    DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<FilePart> read_file_part(const std::string& path, unsigned long long offset,
                                       std::size_t most) {
    HandleCloser file{::CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    if (::GetFileType(file.handle) != FILE_TYPE_DISK || !::GetFileSizeEx(file.handle, &size)) {
        return std::nullopt;
    }
    FilePart part{static_cast<unsigned long long>(size.QuadPart), {}};
    if (offset >= part.size) return part;
    part.bytes.resize(
        static_cast<std::size_t>(std::min<unsigned long long>(most, part.size - offset)));
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(file.handle, start, nullptr, FILE_BEGIN)) return std::nullopt;
    std::size_t got = 0;
    while (got < part.bytes.size()) {
        DWORD count = 0;
        const DWORD want =
            static_cast<DWORD>(std::min<std::size_t>(part.bytes.size() - got, 1 << 20));
        if (!::ReadFile(file.handle, part.bytes.data() + got, want, &count, nullptr) ||
            count == 0) {
            break;
        }
        got += count;
    }
    part.bytes.resize(got);
    return part;
}

std::optional<std::string> read_file(const std::string& path, std::string& error,
                                     std::size_t max_bytes) {
    auto fail = [&](const std::string& why) {
        error = why + ": '" + path + "'";
        return std::nullopt;
    };
    HandleCloser file{::CreateFileW(to_wide(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return fail(reason(::GetLastError()));
    // A pipe, the console or a device such as NUL is no disk file; a read from one may wait
    // for ever. A volume opened by name is a disk handle without a file size.
    LARGE_INTEGER size{};
    if (::GetFileType(file.handle) != FILE_TYPE_DISK || !::GetFileSizeEx(file.handle, &size)) {
        return fail("not a regular file");
    }
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) return fail(too_large);
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr)) {
            return fail(reason(::GetLastError()));
        }
        if (got == 0) break;
        // The file may have grown since its size was read.
        if (got > max_bytes - content.size()) return fail(too_large);
        content.append(buffer, got);
    }
    return content;
}

namespace {

bool write_all(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, text.data(), chunk, &written, nullptr)) return false;
        text.remove_prefix(written);
    }
    return true;
}

// Rewrites the disk file at `path` itself: opened as it stands, a reparse point (a symbolic
// link, a junction) refused instead of followed, then truncated, written and flushed. A reader
// may see the file empty or partly written meanwhile. On failure `error` holds the reason and
// the path.
bool write_in_place(const std::string& path, std::string_view text, bool sync, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = why + ": '" + path + "'";
        return false;
    };
    HandleCloser file{::CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return fail(reason(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.handle, &information)) {
        return fail(reason(::GetLastError()));
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return fail("a reparse point, which is never written through");
    }
    if (::GetFileType(file.handle) != FILE_TYPE_DISK ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return fail("not a regular file");
    }
    if (!::SetEndOfFile(file.handle) || !write_all(file.handle, text) ||
        (sync && !::FlushFileBuffers(file.handle))) {
        return fail(reason(::GetLastError()));
    }
    HANDLE handle = file.handle;
    file.handle = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return fail(reason(::GetLastError()));
    return true;
}

}  // namespace

bool write_file(const std::string& path, std::string_view text, bool sync, std::string& error) {
    auto fail = [&](DWORD failure) {
        error = reason(failure) + ": '" + path + "'";
        return false;
    };
    const std::wstring target = to_wide(path);
    std::wstring temporary;
    HandleCloser file{INVALID_HANDLE_VALUE};
    for (unsigned attempt = 0; file.handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporary_sibling(target, attempt);
        file.handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD failure = ::GetLastError();
        if (file.handle != INVALID_HANDLE_VALUE || (failure == ERROR_FILE_EXISTS && attempt < 99)) {
            continue;
        }
        // A folder that the user may not write can still hold a file that the user may: the
        // agent makes the folder and an answer file for the user to fill.
        const std::string beside = reason(failure) + ": '" + to_utf8(temporary) + "'";
        if (write_in_place(path, text, sync, error)) return true;
        error = beside + "; in place: " + error;
        return false;
    }
    // From here on a failure removes the new file and leaves `path` as it was.
    auto discard = [&](DWORD failure) {
        if (file.handle != INVALID_HANDLE_VALUE) ::CloseHandle(file.handle);
        file.handle = INVALID_HANDLE_VALUE;
        ::DeleteFileW(temporary.c_str());
        return fail(failure);
    };
    if (!write_all(file.handle, text)) return discard(::GetLastError());
    if (sync && !::FlushFileBuffers(file.handle)) return discard(::GetLastError());
    HANDLE handle = file.handle;
    file.handle = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return discard(::GetLastError());
    // A reader that has the old file open without sharing its deletion holds the rename off
    // for a moment; a folder at `path` refuses it for good.
    const DWORD move = MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0);
    for (int attempt = 0; !::MoveFileExW(temporary.c_str(), target.c_str(), move); ++attempt) {
        DWORD failure = ::GetLastError();
        DWORD attributes = ::GetFileAttributesW(target.c_str());
        bool held = failure == ERROR_SHARING_VIOLATION ||
                    (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                     !(attributes & FILE_ATTRIBUTE_DIRECTORY));
        if (!held || attempt == 20) return discard(failure);
        ::Sleep(50);
    }
    return true;
}

std::optional<std::string> decode_system_text(std::string_view bytes, std::string& error) {
    if (bytes.empty()) return std::string();
    const UINT code_page = ::GetACP();
    int length = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                       static_cast<int>(bytes.size()), nullptr, 0);
    if (length == 0) {
        std::string cause = reason(::GetLastError());
        error = "'cp" + std::to_string(code_page) + "' codec can't decode byte at position " +
                std::to_string(find_undecodable(code_page, bytes)) + ": " + cause;
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                          static_cast<int>(bytes.size()), wide.data(), length);
    return to_utf8(wide);
}

std::optional<HighContrastColours> high_contrast_colours() {
    HIGHCONTRASTW state{};
    state.cbSize = sizeof state;
    if (!::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof state, &state, 0) ||
        (state.dwFlags & HCF_HIGHCONTRASTON) == 0) {
        return std::nullopt;
    }
    auto colour = [](int index) {
        const COLORREF value = ::GetSysColor(index);
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(value), GetGValue(value),
                      GetBValue(value));
        return std::string(text);
    };
    return HighContrastColours{colour(COLOR_WINDOW),    colour(COLOR_WINDOWTEXT),
                               colour(COLOR_BTNFACE),   colour(COLOR_BTNTEXT),
                               colour(COLOR_HIGHLIGHT), colour(COLOR_HIGHLIGHTTEXT),
                               colour(COLOR_GRAYTEXT)};
}

std::vector<std::string> user_languages() {
    std::vector<std::string> languages;
    ULONG count = 0;
    ULONG size = 0;
    if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::wstring names(size, L'\0');
        if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            // One name after another, each ended by a NUL, the list by a second one.
            for (const wchar_t* name = names.c_str(); *name != L'\0';
                 name += std::wcslen(name) + 1) {
                languages.push_back(to_utf8(name));
            }
        }
    }
    if (languages.empty()) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        if (::LCIDToLocaleName(::GetUserDefaultUILanguage(), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
            languages.push_back(to_utf8(name));
        }
    }
    return languages;
}

std::vector<std::string> no_interactive_desktop() {
    DesktopSigns signs;
    HWINSTA station = ::GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station && ::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
        signs.station_known = true;
        signs.station_visible = (flags.dwFlags & WSF_VISIBLE) != 0;
        wchar_t name[256] = {};
        if (::GetUserObjectInformationW(station, UOI_NAME, name, sizeof name - sizeof name[0],
                                        nullptr)) {
            signs.station_name = to_utf8(name);
        }
    }
    DWORD session = 0;
    if (::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) {
        signs.session_known = true;
        signs.session = session;
    }
    return unseen_desktop_reasons(signs);
}

bool run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                  std::string& error) {
    const std::wstring application = resolve_program(program);
    std::wstring line;
    append_quoted(line, application);
    for (const std::string& argument : arguments) {
        line += L' ';
        append_quoted(line, to_wide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No console window: the tool is a console program, and this one has no console to share.
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                          CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                          &process)) {
        error = reason(::GetLastError()) + ": '" + to_utf8(application) + "'";
        return false;
    }
    HandleCloser thread{process.hThread};
    HandleCloser child{process.hProcess};
    ::WaitForSingleObject(child.handle, INFINITE);
    return true;
}

void start_browser(const std::string& address) {
    initialise_com_once();
    // The shell's answer is not examined: whether a browser started is not ours to report.
    ::ShellExecuteW(nullptr, L"open", to_wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform
