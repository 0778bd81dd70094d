#include "driver/run.hpp"

#include <cstdio>
#include <cstdlib>

#include "core/answer_file.hpp"
#include "core/description.hpp"
#include "core/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace {

constexpr const char* DESCRIPTION_FILE = "user_context_data.json";

// The exit status when the dialog could not be shown at all.
constexpr int EXIT_NO_DIALOG = 1;
// The exit status when the display went away under the open dialog (the user logged off, the
// X server ended): the answer file holds what the inputs held then.
constexpr int EXIT_DISPLAY_LOST = 3;

Json load_description() {
    const std::string path = platform::join_path(platform::current_directory(), DESCRIPTION_FILE);
    std::vector<std::string> details;
    std::optional<Json> description = read_description(path, details);
    if (!description) {
        logger::error("Unable to load user_context_data " + path, details);
        return fallback_description();
    }
    if (!description->is_object()) {
        logger::error("Invalid user_context_data " + path, {"the top level is no JSON object"});
        return Json::object();
    }
    return std::move(*description);
}

// Ends the process from inside the toolkit when the display is lost: with `app` still being
// built, nobody has answered yet and the empty record is written.
void end_on_lost_display(const std::unique_ptr<App>& app, const std::string& reason) {
    logger::error("The display connection was lost", {reason});
    // Called from the C code of Xlib: nothing may unwind through it.
    try {
        if (app) {
            app->record_ending(ENDING_DISPLAY_LOST);
            app->write_answer_file();
        } else {
            write_answer_record(AnswerRecord());
        }
    } catch (...) {
    }
    std::fflush(stdout);
    std::_Exit(EXIT_DISPLAY_LOST);
}

// Without a window there is no answer. The empty record replaces any answer file of an earlier
// run, and the exit status tells the agent that nobody saw the dialog.
int end_without_dialog(const std::vector<std::string>& reasons) {
    logger::error("Unable to open the dialog window", reasons);
    write_answer_record(AnswerRecord());
    return EXIT_NO_DIALOG;
}

// The window and its widgets end with the process, undestroyed: Tk's destruction of a radio
// choice of thousands of entries would take minutes (App::close_window). The window stays
// reachable, so that a leak check finds nothing lost (volatile: the store is never read, and
// must not be left out).
void keep_until_exit(std::unique_ptr<App> app) {
    [[maybe_unused]] static App* volatile kept = nullptr;
    kept = app.release();
}

}  // namespace

int run_dialog() {
    logger::info("main");
    Json description = load_description();
    // A service's process would show its window where nobody ever sees it.
    if (std::vector<std::string> reasons = platform::no_interactive_desktop(); !reasons.empty()) {
        return end_without_dialog(reasons);
    }
    std::unique_ptr<App> app;
    tk::on_display_lost([&app](const std::string& reason) { end_on_lost_display(app, reason); });
    try {
        app = std::make_unique<App>(std::move(description));
    } catch (const tk::Error& error) {
        return end_without_dialog({error.what()});
    }
    try {
        app->run();
    } catch (const std::exception& error) {
        logger::error("The dialog failed", {error.what()});
        app->write_answer_file();
        keep_until_exit(std::move(app));
        return EXIT_NO_DIALOG;
    }
    app->write_answer_file();
    logger::info("main finished");
    keep_until_exit(std::move(app));
    return 0;
}
