// The Windows launcher's files and processes: the agent's folder read as SYSTEM without
// following a reparse point, the dialog's folder made with its own protected DACL, the dialog
// started with the user's token on the user's desktop, and the answer handed back.
// aclapi.h includes windows.h, on which the others build.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <shellapi.h>
#include <userenv.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>

#include "launch/hand_back.hpp"
#include "launch/windows_session.hpp"
#include "platform/platform.hpp"
#include "platform/windows_text.hpp"

namespace launch {

// Empty because the path in PrivateFolder is all that Windows needs to find and remove the folder.
// The type must still be complete here for make_shared.
struct SystemFolder {};

namespace {

using platform::reason;
using platform::to_utf8;
using platform::to_wide;

constexpr const wchar_t* ANSWER_FILE = L"answer.json";
// Also keeps a file's size within the DWORD that a single ReadFile call takes.
constexpr std::size_t MAX_FILE_BYTES = 256u * 1024 * 1024;
// The agent's folder itself is depth 0. Files inside eight nested folders are still read, and a
// ninth folder is left out with all it holds.
constexpr int MAX_FOLDER_DEPTH = 8;
// Used for three waits: for a window's answer to each session message, for the dialog's end after
// it was asked, and for the rest of its output.
constexpr DWORD KILL_GRACE_MS = 10000;
constexpr const wchar_t* DESKTOP = L"winsta0\\default";
// The launcher started as the user in the dialog's session asks the dialog's windows to end
// as at a log-off: only a process on that desktop can reach them.
constexpr const char* END_SESSION_OPTION = "--end-session";

// Closes the handle at the end of its scope. Null and INVALID_HANDLE_VALUE both count as no
// handle, because Windows functions differ in which of them reports a failure.
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE h) : handle(h) {}
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};

// The last call's failure on `path`.
std::string failure_at(const std::wstring& path) {
    // Must follow the failed call directly, as another Windows call in between may replace the
    // last error.
    return reason(::GetLastError()) + ": '" + to_utf8(path) + "'";
}

// Opens `path` itself: a reparse point (a symbolic link, a junction) is opened as what it is,
// never followed.
HANDLE open_itself(const std::wstring& path, DWORD access, DWORD disposition, DWORD share) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder; files open with it as
    // well. The caller still has to check with is_plain what it was given, since opening a link
    // succeeds.
    return ::CreateFileW(path.c_str(), access, share, nullptr, disposition,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Judges the attributes of an open handle, so the answer holds for the very object that the caller
// goes on to use. The reparse test comes first because a junction also has the directory
// attribute.
bool is_plain(const BY_HANDLE_FILE_INFORMATION& info, bool folder) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    const bool is_folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return is_folder == folder;
}

// Whether `path` is a folder and no reparse point.
bool is_plain_folder(const std::wstring& path) {
    // Asks only for attributes and shares everything, so that the check doesn't collide with
    // programs that have the folder open.
    Handle folder(open_itself(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    BY_HANDLE_FILE_INFORMATION info{};
    return folder.valid() && ::GetFileInformationByHandle(folder.handle, &info) &&
           is_plain(info, true);
}

// The bytes of the regular file `path` with one name only, read without following a link.
std::optional<std::string> read_plain_file(const std::wstring& path, std::size_t max_bytes,
                                           std::string& error) {
    // Shares reading only: opening fails while another process has the file open for writing, and
    // nobody can open it to write during the read. The size taken below therefore still fits when
    // the bytes are read.
    Handle file(open_itself(path, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !::GetFileInformationByHandle(file.handle, &info)) {
        error = failure_at(path);
        return std::nullopt;
    }
    const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // A hard link is no reparse point and looks like any regular file. Only the link count tells
    // that the same file has another name, perhaps in a folder that the agent never meant to read.
    if (!is_plain(info, false) || info.nNumberOfLinks != 1 || size > max_bytes) {
        error = "no regular file of its own of at most " + std::to_string(max_bytes) + " bytes: '" +
                to_utf8(path) + "'";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    DWORD got = 0;
    // An empty file needs no read and gives an empty string, which differs from nothing, the sign
    // of failure.
    if (size > 0 &&
        (!::ReadFile(file.handle, bytes.data(), static_cast<DWORD>(size), &got, nullptr) ||
         got != size)) {
        error = failure_at(path);
        return std::nullopt;
    }
    return bytes;
}

// Adds the folder's entries to `content` and calls itself for each subfolder. `prefix` is the path
// below the agent's folder, empty or ending in '/': a file a.png in the folder pictures gives the
// entries "pictures/" and "pictures/a.png".
bool read_tree(const std::wstring& folder, const std::string& prefix, int depth,
               FolderContent& content, std::string& error) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return true;
    do {
        const std::wstring name = found.cFileName;
        // Only the top folder's answer.json is skipped, as the prefix is empty there alone; a file
        // of that name in a subfolder is copied like the others.
        if (name == L"." || name == L".." || (prefix.empty() && name == ANSWER_FILE)) continue;
        // Links and junctions are left out: what they point at is the user's choice.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        const std::wstring path = folder + L"\\" + name;
        const std::string relative = prefix + to_utf8(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The attributes in `found` date from the listing. The folder is opened and checked
            // again, since something else may lie at the name by now.
            if (depth >= MAX_FOLDER_DEPTH || !is_plain_folder(path)) continue;
            // The folder's own entry has a trailing '/' and no bytes. It must come before the
            // entries of what it holds, because fill_folder creates things in the order of the
            // list.
            content.push_back(FolderFile{relative + "/", {}});
            if (!read_tree(path, relative + "/", depth + 1, content, error)) {
                ::FindClose(search);
                return false;
            }
            continue;
        }
        std::string file_error;
        // A file that can't be read, is too large or has more than one name is left out and the
        // reading goes on. Its error text is not passed to the caller.
        if (std::optional<std::string> bytes = read_plain_file(path, MAX_FILE_BYTES, file_error)) {
            content.push_back(FolderFile{relative, std::move(*bytes)});
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
}

// Turns the '/' of a FolderFile's path into '\\', so that "pictures/a.png" can be appended to a
// Windows folder path.
std::wstring windows_path(const std::string& relative) {
    std::wstring path = to_wide(relative);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

// The string form of the token's user's SID.
std::optional<std::wstring> user_sid(HANDLE token, std::string& error) {
    // The first call only asks for the size: it fails by design and sets `bytes`. The second fills
    // the buffer, in which the SID that TOKEN_USER points to also lies, so the buffer must outlive
    // the conversion.
    DWORD bytes = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &bytes);
    std::string buffer(bytes, '\0');
    LPWSTR text = nullptr;
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), bytes, &bytes) ||
        !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        error = "the user's SID: " + reason(::GetLastError());
        return std::nullopt;
    }
    // Copied before LocalFree, since ConvertSidToStringSidW allocates the text and leaves it to
    // the caller to free.
    std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

// Sets the folder's DACL from `sddl`, protected from inheritance, and hands it on to what the
// folder holds.
bool set_folder_dacl(const std::wstring& path, const std::wstring& sddl, std::string& error) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        error = "the folder's rights: " + reason(::GetLastError());
        return false;
    }
    // `dacl` points into `descriptor` and is no copy, so the descriptor is freed only after
    // SetNamedSecurityInfoW has used it.
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const DWORD status =
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    // This function returns its error code directly, so the code is taken from `status` and not
    // from GetLastError.
    if (status != ERROR_SUCCESS) {
        error = "the folder's rights: " + reason(status);
        return false;
    }
    return true;
}

// SYSTEM and the Administrators in full, and nobody else: the rights the folder is made and
// filled with.
constexpr const wchar_t* SYSTEM_ONLY = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// A new folder of SYSTEM's only, under the launcher's temporary folder (SYSTEM's own, under a
// service), with a name nobody could have taken before.
std::optional<std::wstring> make_system_folder(std::string& error) {
    wchar_t temporary[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
    if (length == 0 || length > MAX_PATH) {
        error = "no temporary folder: " + reason(::GetLastError());
        return std::nullopt;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(SYSTEM_ONLY, SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        error = "the folder's rights: " + reason(::GetLastError());
        return std::nullopt;
    }
    // The rights are given to CreateDirectoryW itself, so there is no moment at which the folder
    // exists with the inherited ones. `attributes` only points to the descriptor, which must live
    // until the loop has ended.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    std::random_device random;
    std::optional<std::wstring> made;
    // Only a name that is already taken leads to another attempt, with new random digits. Any
    // other failure, such as a missing temporary folder, would repeat itself and ends the loop.
    for (int attempt = 0; attempt < 100 && !made; ++attempt) {
        wchar_t name[40];
        // Two 32-bit values as 16 hexadecimal digits after the 13 characters of the prefix: 29
        // characters and the terminator, within the 40.
        std::swprintf(name, 40, L"user_context.%08x%08x", random(), random());
        std::wstring path = std::wstring(temporary) + name;
        // Fails where anything lies at the name, a link or a junction included.
        if (::CreateDirectoryW(path.c_str(), &attributes))
            made = path;
        else if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    // Built before LocalFree, which could replace the last error.
    if (!made) error = "no folder in " + to_utf8(temporary) + ": " + reason(::GetLastError());
    ::LocalFree(descriptor);
    return made;
}

// Creates the file and fails when anything already has the name, so no existing file is ever
// overwritten. On a later failure a partly written file stays behind, and removing it is up to the
// caller.
bool write_new_file(const std::wstring& path, std::string_view bytes) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so larger contents go out in pieces of at most 1 GiB. The
        // loop moves on by what was really written, and a write of 0 bytes counts as a failure, as
        // it would otherwise repeat forever.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        if (!::WriteFile(file.handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    // Flushed before success is reported: replace_answer gives the file its final name next, and
    // that name should not appear before the bytes are on the disk.
    return ::FlushFileBuffers(file.handle) != 0;
}

// Stops at the first failure and leaves what it has made; make_private_folder then removes the
// whole folder. Folders and files are made without rights of their own, so they inherit those of
// the private folder.
bool fill_folder(const std::wstring& folder, const FolderContent& content) {
    for (const FolderFile& file : content) {
        const std::wstring path = folder + L"\\" + windows_path(file.path);
        if (file.path.ends_with("/")) {
            // Cuts the separator at the end: the entry "pictures/" creates the folder "pictures".
            if (!::CreateDirectoryW(path.substr(0, path.size() - 1).c_str(), nullptr)) {
                return false;
            }
        } else if (!write_new_file(path, file.bytes)) {
            return false;
        }
    }
    return true;
}

// Goes depth first, because RemoveDirectoryW takes only an empty folder. Failures are not
// reported: an entry that can't be removed stays, and so do the folders above it.
void remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            // A link to a folder has this attribute too and must go through RemoveDirectoryW, as
            // DeleteFileW takes no folders. A read-only file has its attributes reset first,
            // because DeleteFileW refuses it otherwise.
            const bool is_folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            // A link or a junction is removed itself, never what it points at.
            if (is_folder && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                remove_tree(path);
            } else if (is_folder) {
                ::RemoveDirectoryW(path.c_str());
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// A pipe whose child's end is inheritable and whose own end is not.
bool make_pipe(HANDLE& read, HANDLE& write, bool child_reads) {
    // CreatePipe makes both ends inheritable, and the launcher's own end then loses the flag. If
    // the dialog inherited the writing end of its own input pipe, it would keep that pipe open
    // itself and never see the input end.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!::CreatePipe(&read, &write, &inheritable, 0)) return false;
    ::SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Without the quotes, a path with a space, such as one below "Program Files", would be split into
// several arguments.
std::wstring quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// Starts `program` with `command_line` as the token's user on the user's desktop.
bool start_as_user(HANDLE token, const std::wstring& program, std::wstring command_line,
                   const std::wstring& folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process,
                   std::string& error) {
    // The user's own variables, built from the token. FALSE keeps the launcher's environment,
    // which belongs to another account, out of the block.
    void* environment = nullptr;
    if (!::CreateEnvironmentBlock(&environment, token, FALSE)) {
        error = "CreateEnvironmentBlock: " + reason(::GetLastError());
        return false;
    }
    // A local copy, because lpDesktop takes a writable string. `command_line` comes by value for
    // the same reason: CreateProcessAsUserW may change its buffer.
    std::wstring desktop = DESKTOP;
    startup.cb = sizeof startup;
    startup.lpDesktop = desktop.data();
    // Inheriting handles is switched on for the standard streams. It covers every inheritable
    // handle that the launcher holds at this moment, so pipe ends that the new process must not
    // keep have to be closed or made private before this call.
    const BOOL started =
        ::CreateProcessAsUserW(token, program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment,
                               folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // Saved at once, since DestroyEnvironmentBlock may replace the last error before the message
    // is built.
    const DWORD failure = ::GetLastError();
    ::DestroyEnvironmentBlock(environment);
    if (!started) {
        error = "CreateProcessAsUserW '" + to_utf8(program) + "': " + reason(failure);
        return false;
    }
    return true;
}

// What the reader thread needs, packed into the one pointer that CreateThread passes on. It owns
// neither the pipe nor the run, and both must outlive the thread.
struct Relay {
    HANDLE pipe;
    const DialogRun* run;
};

DWORD WINAPI relay_output(void* argument) {
    auto* relay = static_cast<Relay*>(argument);
    char buffer[8192];
    DWORD got = 0;
    // ReadFile fails once the last writing end of the pipe is closed, which is the normal way out.
    // The callback runs on this thread and not on the one that called run_dialog.
    while (::ReadFile(relay->pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        relay->run->output(std::string_view(buffer, got));
    }
    return 0;
}

// Hands the launcher's standard input on to the dialog until either ends.
DWORD WINAPI relay_input(void* pipe) {
    // This thread owns `pipe` and closes it after the loop. That close is how the dialog learns
    // that the launcher's input has ended; a failed write means that the dialog no longer reads.
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    char buffer[8192];
    DWORD got = 0, written = 0;
    while (::ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0 &&
           ::WriteFile(pipe, buffer, got, &written, nullptr)) {
    }
    ::CloseHandle(pipe);
    return 0;
}

// Asks the dialog to end as at the user's log-off, from a launcher started in its session.
void ask_to_end(HANDLE token, DWORD dialog) {
    // Starts this same program again with the option and the dialog's process id; command_line
    // recognises the pair there and calls end_session_of. Nobody waits for that process or learns
    // of a failure here, because run_dialog ends the dialog by force after the grace time anyway.
    std::wstring program = to_wide(platform::executable_path());
    STARTUPINFOW startup{};
    PROCESS_INFORMATION process{};
    std::string error;
    if (start_as_user(
            token, program,
            quoted(program) + L" " + to_wide(END_SESSION_OPTION) + L" " + std::to_wstring(dialog),
            L"", startup, process, error)) {
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
}

// The process to look for and the windows found so far, handed through EnumWindows as one pointer.
struct WindowsOf {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK collect_window(HWND window, LPARAM argument) {
    auto* search = reinterpret_cast<WindowsOf*>(argument);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->process) search->windows.push_back(window);
    // TRUE continues the enumeration; a process may own several top-level windows.
    return TRUE;
}

// What the session's end does to each top-level window of the process: WM_QUERYENDSESSION,
// then WM_ENDSESSION with the window's answer.
int end_session_of(DWORD process) {
    // Collects the windows first and sends afterwards, as the messages may make the process
    // destroy windows. A handle that is gone by then only makes its send fail.
    WindowsOf search{process, {}};
    ::EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
    for (HWND window : search.windows) {
        // Stays 0 unless the window answers. A window that hangs or doesn't reply in time gets no
        // WM_ENDSESSION, and one that refuses gets it with FALSE, meaning that the session does
        // not end.
        DWORD_PTR agreed = 0;
        if (::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                  SMTO_ABORTIFHUNG, KILL_GRACE_MS, &agreed)) {
            ::SendMessageTimeoutW(window, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF,
                                  SMTO_ABORTIFHUNG, KILL_GRACE_MS, nullptr);
        }
    }
    // Becomes the exit status of the process that ask_to_end started: 1 when the dialog had no
    // top-level window to ask.
    return search.windows.empty() ? 1 : 0;
}

bool replace_answer(const std::wstring& folder, std::string_view text, std::string& error) {
    const std::wstring target = folder + L"\\" + ANSWER_FILE;
    // Counts on over all calls, so that one process doesn't use the same temporary name twice:
    // process 4242 makes answer.json.4242-0.tmp, then answer.json.4242-1.tmp. The file lies beside
    // its target, so that the move is a rename within the folder.
    static unsigned writes = 0;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) +
                                       L"-" + std::to_wstring(writes++) + L".tmp";
        if (!write_new_file(temporary, text)) {
            // The name is taken, perhaps left by an earlier process with the same id. That file is
            // not this call's own, so it stays and the next number is tried.
            if (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS) {
                continue;
            }
            // Built before DeleteFileW clears away the partial file, as that call could replace
            // the last error.
            error = failure_at(temporary);
            ::DeleteFileW(temporary.c_str());
            return false;
        }
        // The name takes the new file; a link that lay there is replaced, not followed.
        if (::MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        // The old answer.json keeps its content when the move fails, and the finished temporary
        // file is removed. write_folder_answer then tries to write in place.
        error = failure_at(target);
        ::DeleteFileW(temporary.c_str());
        return false;
    }
    error = "no new file could be made beside '" + to_utf8(target) + "'";
    return false;
}

bool rewrite_answer(const std::wstring& folder, std::string_view text, std::string& error) {
    const std::wstring target = folder + L"\\" + ANSWER_FILE;
    // Opens only a file that already exists and shares it with nobody, so no reader sees it half
    // written. Its content is left alone until the checks below have passed, which is why it isn't
    // truncated on opening.
    Handle file(open_itself(target, GENERIC_WRITE, OPEN_EXISTING, 0));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !::GetFileInformationByHandle(file.handle, &info)) {
        error = failure_at(target);
        return false;
    }
    // Writing into a file with a second name would change it under that other name too, so more
    // than one link is refused just as a reparse point is.
    if (!is_plain(info, false) || info.nNumberOfLinks != 1) {
        error = "answer.json is no regular file of its own";
        return false;
    }
    DWORD written = 0;
    // The file pointer is still at 0 after opening, so SetEndOfFile empties the file and no tail
    // of a longer old answer remains. From here on a failure leaves the file empty or incomplete,
    // unlike in replace_answer.
    if (!::SetEndOfFile(file.handle) ||
        !::WriteFile(file.handle, text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr) ||
        written != text.size()) {
        error = failure_at(target);
        return false;
    }
    ::FlushFileBuffers(file.handle);
    return true;
}

}  // namespace

void prepare_standard_streams() {
    // A process started without standard streams has none to set: msvcrt's invalid parameter
    // handler would end it.
    for (std::FILE* stream : {stdout, stdin}) {
        // In text mode the C library would write each "\\n" as "\\r\\n" and treat a Ctrl-Z in the
        // input as its end.
        if (_fileno(stream) >= 0) _setmode(_fileno(stream), _O_BINARY);
    }
}

// Reads the wide command line from Windows and ignores main's parameters, whose code page may not
// be able to hold every character of a path. Index 0, the program's name, is skipped.
std::vector<std::string> command_line(int, char**) {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words && i < count; ++i) arguments.push_back(to_utf8(words[i]));
    if (words) ::LocalFree(words);
    // The launcher's own errand in the user's session (ask_to_end): it does it and ends.
    if (arguments.size() == 2 && arguments[0] == END_SESSION_OPTION) {
        const std::string& process = arguments[1];
        DWORD id = 0;
        // The id must be digits to the last character: "4242" is taken, while "42x" or an empty
        // word ends with EXIT_USAGE. std::exit is called either way, so this errand never reaches
        // the normal parsing of arguments.
        auto [end, failure] = std::from_chars(process.data(), process.data() + process.size(), id);
        std::exit(failure == std::errc() && end == process.data() + process.size()
                      ? end_session_of(id)
                      : EXIT_USAGE);
    }
    return arguments;
}

std::FILE* open_log(const std::string& path, std::string& error) {
    const std::wstring wide = to_wide(path);
    // With FILE_APPEND_DATA and no general write access, each write lands at the file's end, and
    // what is already there can't be overwritten. OPEN_ALWAYS also creates a missing file, and
    // is_plain then refuses a link or a folder.
    HANDLE file = ::CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(file, &info) ||
        !is_plain(info, false)) {
        error = failure_at(wide);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
        return nullptr;
    }
    // Ownership moves along: the descriptor takes over the handle and the stream takes over the
    // descriptor. After success, one fclose by the caller closes all three.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "ab");
    if (!stream) {
        error = "no stream for '" + path + "'";
        if (fd >= 0) _close(fd);
    }
    return stream;
}

std::optional<FolderContent> read_folder(const std::string& folder, std::string& error) {
    const std::wstring path = to_wide(folder);
    // Checked here because read_tree trusts the folder it is given and checks only the entries
    // below it.
    if (!is_plain_folder(path)) {
        error = "no folder, or a link or junction: '" + folder + "'";
        return std::nullopt;
    }
    FolderContent content;
    if (!read_tree(path, "", 0, content, error)) return std::nullopt;
    return content;
}

std::optional<PrivateFolder> make_private_folder(const UserSession& session,
                                                 const FolderContent& content, std::string& error) {
    // The token and the SID are fetched before anything is created, so a failure up to here leaves
    // no folder to clean up.
    HANDLE token = user_token(*session.system, error);
    if (!token) return std::nullopt;
    std::optional<std::wstring> sid = user_sid(token, error);
    if (!sid) return std::nullopt;
    std::optional<std::wstring> folder = make_system_folder(error);
    if (!folder) return std::nullopt;
    PrivateFolder made{to_utf8(*folder), std::make_shared<SystemFolder>()};
    // Filled while only SYSTEM may enter; the user may use it, and what it holds, from then on
    // (not change its rights, nor take it).
    if (!fill_folder(*folder, content)) {
        // Built before remove_tree, whose own Windows calls would replace the last error.
        error = failure_at(*folder);
        remove_tree(*folder);
        return std::nullopt;
    }
    // The entry for the user's SID is appended to the system's two, so SYSTEM and the
    // Administrators keep their access and can still read the answer and remove the folder. Its
    // inheritance flags carry the user's rights to the files already inside.
    if (!set_folder_dacl(*folder, std::wstring(SYSTEM_ONLY) + L"(A;OICI;0x1301bf;;;" + *sid + L")",
                         error)) {
        remove_tree(*folder);
        return std::nullopt;
    }
    return made;
}

// Expects the dialog to have ended: a file that is still open may resist deletion, and the folder
// would then stay without any report.
void remove_private_folder(const UserSession&, const PrivateFolder& folder) {
    remove_tree(to_wide(folder.path));
}

std::string dialog_program() {
    return platform::join_path(platform::parent_directory(platform::executable_path()),
                               "user_context_ui.exe");
}

std::optional<DialogEnd> run_dialog(const UserSession& session, const PrivateFolder& folder,
                                    const DialogRun& run, std::string& error) {
    // Used again further down for ask_to_end, which must run as the same user to reach the
    // dialog's windows.
    HANDLE token = user_token(*session.system, error);
    if (!token) return std::nullopt;
    HANDLE output_read = nullptr, output_write = nullptr;
    HANDLE input_read = nullptr, input_write = nullptr;
    if (!make_pipe(output_read, output_write, false) ||
        (run.pass_standard_input && !make_pipe(input_read, input_write, true))) {
        error = "CreatePipe: " + reason(::GetLastError());
        return std::nullopt;
    }
    STARTUPINFOW startup{};
    // The dialog's errors share the pipe of its output and reach the caller in the same stream.
    // Without an input pipe hStdInput stays null, so the dialog gets none of the launcher's input.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output_write;
    startup.hStdError = output_write;
    startup.hStdInput = input_read;
    const std::wstring program = to_wide(dialog_program());
    PROCESS_INFORMATION process{};
    const bool started = start_as_user(token, program, quoted(program), to_wide(folder.path),
                                       startup, process, error);
    ::CloseHandle(output_write);
    // The dialog's ends are closed here whether or not it started. If the launcher kept
    // output_write, the reader would never see the pipe end, and the process that ask_to_end
    // starts would inherit it as well.
    if (input_read) ::CloseHandle(input_read);
    if (!started) {
        ::CloseHandle(output_read);
        if (input_write) ::CloseHandle(input_write);
        return std::nullopt;
    }
    ::CloseHandle(process.hThread);
    // Lives on this function's stack and is used by the reader thread, so the function must not
    // return before that thread has ended.
    Relay relay{output_read, &run};
    HANDLE reader = ::CreateThread(nullptr, 0, relay_output, &relay, 0, nullptr);
    if (input_write) {
        // Only the thread's handle is closed; the thread runs on and closes input_write itself. It
        // isn't waited for, as it may stay blocked on the launcher's own standard input long after
        // the dialog is gone.
        if (HANDLE writer = ::CreateThread(nullptr, 0, relay_input, input_write, 0, nullptr)) {
            ::CloseHandle(writer);
        }
    }
    DialogEnd end;
    // A limit of 30 s becomes 30000 ms; without one the wait lasts until the dialog ends by
    // itself.
    const DWORD limit = run.timeout_seconds ? *run.timeout_seconds * 1000u : INFINITE;
    if (::WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
        end.timed_out = true;
        ask_to_end(token, process.dwProcessId);
        // Ending by force is only asked for, not done, when TerminateProcess returns. The wait
        // after it makes sure that the process is gone before its answer is read and its folder
        // removed.
        if (::WaitForSingleObject(process.hProcess, KILL_GRACE_MS) == WAIT_TIMEOUT) {
            ::TerminateProcess(process.hProcess, 1);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
    }
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    // A program that the dialog started may hold the pipe's other end: the rest of the output
    // is waited for a while only.
    if (reader && ::WaitForSingleObject(reader, KILL_GRACE_MS) == WAIT_TIMEOUT) {
        ::CancelSynchronousIo(reader);
        ::WaitForSingleObject(reader, INFINITE);
    }
    // The reader has ended by now, so the pipe that it read from can be closed as well.
    if (reader) ::CloseHandle(reader);
    ::CloseHandle(output_read);
    end.exit_status = static_cast<int>(status);
    return end;
}

std::optional<std::string> read_private_answer(const UserSession&, const PrivateFolder& folder,
                                               std::string& error) {
    // Goes through the same checks as the agent's files: no link, no second name, and at most
    // MAX_ANSWER_BYTES. The dialog ran as the user, so what lies at this name is the user's doing.
    return read_plain_file(to_wide(folder.path) + L"\\" + ANSWER_FILE, MAX_ANSWER_BYTES, error);
}

bool write_folder_answer(const std::string& folder, std::string_view text, std::string& error) {
    const std::wstring path = to_wide(folder);
    if (!is_plain_folder(path)) {
        error = "no folder, or a link or junction: '" + folder + "'";
        return false;
    }
    // Kept apart from `error` so that both reasons can be told when both ways fail: first why no
    // new file could take the name, then why the existing one could not be rewritten. A later
    // success leaves the first reason unreported.
    std::string replace_error;
    if (replace_answer(path, text, replace_error)) return true;
    if (rewrite_answer(path, text, error)) return true;
    error = replace_error + "; in place: " + error;
    return false;
}

}  // namespace launch
