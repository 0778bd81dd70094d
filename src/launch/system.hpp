// What the launcher asks of the operating system: linux.cpp and linux_sessions.cpp, or
// windows.cpp and windows_sessions.cpp, as the build picks. Every step runs as SYSTEM or root and
// must not let the signed-in user redirect what is read or written through a link or junction.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/session_choice.hpp"

namespace launch {

// A regular file of the agent's folder: its path below the folder ('/' between the names) and
// its bytes.
struct FolderFile {
    std::string path;
    std::string bytes;
};
using FolderContent = std::vector<FolderFile>;

// What the system knows of a session beyond SessionInfo: the user's account and environment.
struct SystemSession;
struct UserSession {
    SessionInfo info;
    std::shared_ptr<SystemSession> system;
};

// The folder made for the dialog, which only the user and SYSTEM/root may use.
struct SystemFolder;
struct PrivateFolder {
    std::string path;
    std::shared_ptr<SystemFolder> system;
};

struct DialogRun {
    bool pass_standard_input = false;
    std::optional<unsigned> timeout_seconds;
    // Gets the dialog's standard output as it comes.
    std::function<void(std::string_view)> output;
};

struct DialogEnd {
    int exit_status = 0;
    bool timed_out = false;
};

// Sets the launcher's own standard streams up to carry bytes unchanged.
void prepare_standard_streams();
// The arguments after the program's name, in UTF-8.
std::vector<std::string> command_line(int argc, char** argv);
// Opens `path` for appending, never through a symbolic link.
std::FILE* open_log(const std::string& path, std::string& error);

// The sessions with what the system tells of them; nothing, with `error` set, when it can't
// be asked.
std::optional<std::vector<UserSession>> list_sessions(std::string& error);

// The description and the pictures: the folder's regular files and folders, read without
// following links, answer.json left out.
std::optional<FolderContent> read_folder(const std::string& folder, std::string& error);

std::optional<PrivateFolder> make_private_folder(const UserSession& session,
                                                 const FolderContent& content, std::string& error);
void remove_private_folder(const UserSession& session, const PrivateFolder& folder);

// The dialog program beside the launcher.
std::string dialog_program();

// Starts the dialog as the session's user in `folder`, hands its output on and waits for its
// end. At the time limit the dialog is asked to end as at the session's end, and ended 10
// seconds later if it is still there.
std::optional<DialogEnd> run_dialog(const UserSession& session, const PrivateFolder& folder,
                                    const DialogRun& run, std::string& error);

// The dialog's answer file, read without following a link; nothing, with `error` set, when it
// is missing or is no regular file that the dialog could have written.
std::optional<std::string> read_private_answer(const UserSession& session,
                                               const PrivateFolder& folder, std::string& error);

// Replaces FOLDER/answer.json with `text` atomically (falling back to a write in place when the
// folder takes no new file), never writing through a link that lies there.
bool write_folder_answer(const std::string& folder, std::string_view text, std::string& error);

}  // namespace launch
