// user_context_launch: run by the agent as SYSTEM or root, shows the dialog of FOLDER to the
// person signed in, as that person, and hands the answer back to FOLDER/answer.json.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "launch/arguments.hpp"
#include "launch/hand_back.hpp"
#include "launch/system.hpp"

namespace {

using namespace launch;

// The launcher's own lines and the dialog's output, on standard output and in the log file.
class Output {
  public:
    // Takes ownership of `log`, which may be null: write() then reaches standard output alone and
    // log_only() does nothing.
    explicit Output(std::FILE* log) : log_(log) {}
    ~Output() {
        if (log_) std::fclose(log_);
    }
    // A copy would hold the same FILE and close it a second time.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Flushes after each piece, because run_dialog passes the dialog's output here as it comes and
    // the agent would otherwise get it only when a buffer fills or the launcher ends.
    void write(std::string_view bytes) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        if (log_) {
            std::fwrite(bytes.data(), 1, bytes.size(), log_);
            std::fflush(log_);
        }
    }
    // For the log file only: the agent reading standard output knows its own run.
    void log_only(std::string_view bytes) {
        if (!log_) return;
        std::fwrite(bytes.data(), 1, bytes.size(), log_);
        std::fflush(log_);
    }
    void info(const std::string& message) { write("INFO:launch:" + message + "\n"); }
    void error(const std::string& message) { write("ERROR:launch:" + message + "\n"); }

  private:
    std::FILE* log_;
};

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[32];
    // gmtime returns a pointer to storage it reuses, or null, so the parts are copied at once and
    // stay zero on null. With a four-digit year the text takes 20 characters and its terminator,
    // well within the 32.
    if (std::tm* utc = std::gmtime(&now)) parts = *utc;
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Every run's lines in the log file begin with this line.
void write_run_header(Output& output, const Arguments& arguments) {
    output.log_only("=== user_context_launch " + utc_now() + " session " + arguments.session +
                    " folder " + arguments.folder + "\n");
}

// Nothing was shown: the agent must not take an earlier run's answer for this one's.
int end_without_dialog(Output& output, const Arguments& arguments, int status) {
    // Gives `status` back unchanged even when the empty object can't be written, so a caller can
    // return this call's result as the launcher's exit status.
    std::string error;
    if (!write_folder_answer(arguments.folder, "{}", error)) {
        output.error("Unable to write answer file: " + error);
    }
    return status;
}

// What the choice was made from, for the one who reads the log after a wrong choice.
std::string describe(const SessionInfo& session) {
    // Session "2" of user "u" on the console, active, unlocked and idle for 1500 ms reads "listed
    // session 2: user u, console, active, idle 1500 ms". The idle time is left out when the system
    // tells none, which is not the same as 0 ms.
    std::string text = "listed session " + session.id + ": ";
    text += session.user.empty() ? "nobody" : "user " + session.user;
    if (session.console) text += ", console";
    text += session.active ? ", active" : ", not active";
    if (session.locked) text += ", locked";
    if (session.idle_ms) text += ", idle " + std::to_string(*session.idle_ms) + " ms";
    return text;
}

// Sets `status` only when it returns nothing; on success the caller's value stays as it was. The
// error line is already written by then, so the caller only has to end the run.
std::optional<UserSession> find_session(Output& output, const Arguments& arguments, int& status) {
    std::string error;
    std::optional<std::vector<UserSession>> sessions = list_sessions(error);
    if (!sessions) {
        output.error("No user is signed in: the sessions can't be listed: " + error);
        status = EXIT_NOBODY_SIGNED_IN;
        return std::nullopt;
    }
    // Filled in the order of `sessions`, one entry for each, so that the index chosen from `infos`
    // also fits `sessions`.
    std::vector<SessionInfo> infos;
    for (const UserSession& session : *sessions) {
        infos.push_back(session.info);
        output.info(describe(session.info));
    }
    Choice choice = choose_session(infos, arguments.session);
    if (choice.index) return (*sessions)[*choice.index];
    // Only the "auto" request can end here: a session asked for by id or as "console" is taken
    // even when it is locked.
    if (choice.failure == ChoiceFailure::only_locked) {
        output.error("Every signed-in session is locked");
        status = EXIT_ONLY_LOCKED;
    } else if (arguments.session == "auto") {
        output.error("No user is signed in");
        status = EXIT_NOBODY_SIGNED_IN;
    } else {
        output.error("No user is signed in to the session " + arguments.session);
        status = EXIT_NOBODY_SIGNED_IN;
    }
    return std::nullopt;
}

// Checks the dialog's answer and hands it to the agent's folder; false when there is none.
bool hand_back(Output& output, const Arguments& arguments, const UserSession& session,
               const PrivateFolder& folder) {
    std::string error;
    std::optional<std::string> answer = read_private_answer(session, folder, error);
    // The checked text takes the place of the raw one. A missing file and a failed check thus end
    // in the same branch below, with `error` telling which it was.
    if (answer) answer = check_answer(*answer, error);
    if (!answer) {
        output.error("The dialog left no answer: " + error);
        return false;
    }
    if (!write_folder_answer(arguments.folder, *answer, error)) {
        output.error("Unable to write answer file: " + error);
        return false;
    }
    return true;
}

// Runs the steps in a fixed order: choose the session, copy the agent's folder for the user, run
// the dialog, fetch the answer, remove the copy. An end without a usable answer goes through
// end_without_dialog, so that "{}" replaces whatever answer lay there before.
int launch_dialog(Output& output, const Arguments& arguments) {
    int status = 0;
    std::optional<UserSession> session = find_session(output, arguments, status);
    if (!session) return end_without_dialog(output, arguments, status);
    output.info("session " + session->info.id + " of " + session->info.user);
    std::string error;
    std::optional<FolderContent> content = read_folder(arguments.folder, error);
    std::optional<PrivateFolder> folder;
    // `folder` stays empty when either step fails, and `error` comes from the one that did. Past
    // the check below, `content` is therefore known to hold a value.
    if (content) folder = make_private_folder(*session, *content, error);
    if (!folder) {
        output.error("Unable to prepare the dialog's folder: " + error);
        return end_without_dialog(output, arguments, EXIT_NOT_SHOWN);
    }
    // The callback may run on another thread while run_dialog waits. It needs no lock because this
    // function writes to `output` itself only before run_dialog starts and after it has returned.
    DialogRun run{.pass_standard_input = takes_standard_input(*content),
                  .timeout_seconds = arguments.timeout_seconds,
                  .output = [&output](std::string_view bytes) { output.write(bytes); }};
    std::optional<DialogEnd> end = run_dialog(*session, *folder, run, error);
    if (!end) {
        output.error("Unable to start the dialog: " + error);
        remove_private_folder(*session, *folder);
        return end_without_dialog(output, arguments, EXIT_NOT_SHOWN);
    }
    // The answer lies in the private folder, so it must be read before the folder is removed. This
    // is tried after a timeout too, since the dialog may have written its answer while it was
    // being ended.
    const bool handed_back = hand_back(output, arguments, *session, *folder);
    remove_private_folder(*session, *folder);
    // The time limit decides the exit status even when an answer was handed back. Without one,
    // end_without_dialog is called for its "{}" alone and its result is dropped.
    if (end->timed_out) {
        output.error("The dialog was ended at its time limit of " +
                     std::to_string(*arguments.timeout_seconds) + " s");
        if (!handed_back) end_without_dialog(output, arguments, EXIT_TIMED_OUT);
        return EXIT_TIMED_OUT;
    }
    // The dialog's own exit status is not passed on without an answer: an exit with 0 and no
    // answer file still ends as EXIT_NOT_SHOWN.
    if (!handed_back) return end_without_dialog(output, arguments, EXIT_NOT_SHOWN);
    output.info("dialog ended with " + std::to_string(end->exit_status));
    return end->exit_status;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything is read or written, since the mode of the streams must be set before
    // bytes pass through them.
    prepare_standard_streams();
    std::string error;
    std::optional<Arguments> arguments = parse_arguments(command_line(argc, argv), error);
    if (!arguments) {
        std::fprintf(stderr, "ERROR:launch:%s\n%s\n", error.c_str(), USAGE);
        return EXIT_USAGE;
    }
    std::FILE* log = nullptr;
    // A log that can't be opened does not stop the run: the dialog is still shown and `output`
    // works with standard output alone.
    if (!arguments->log_file.empty() && !(log = open_log(arguments->log_file, error))) {
        std::fprintf(stderr, "ERROR:launch:Unable to open the log file: %s\n", error.c_str());
    }
    // Closes the log when main returns, after launch_dialog has written its last line.
    Output output(log);
    write_run_header(output, *arguments);
    return launch_dialog(output, *arguments);
}
