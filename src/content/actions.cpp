/*
 * Turns a button's "action" word into the function that carries it out. action_for looks the word
 * up in a table of handlers with one signature; a handler does its work on the App and returns a
 * Refusal, empty when the press was accepted. Handlers that give an answer put it in answer_dict
 * first and only then quit the dialog or start the reboot.
 */
#include "content/actions.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace {

// The help page is a build setting, so that nothing on the user's machine can change it.
constexpr const char* HELP_URL = USER_CONTEXT_HELP_URL;
// Checked while compiling, so a build with any other kind of address fails instead of giving a
// help button without a page.
static_assert(platform::is_web_address(HELP_URL),
              "USER_CONTEXT_HELP_URL must be an http or https address");

constexpr const char* REBOOT_TOOL = "shutdown.exe";

// The answer of an "answer_to_server" button without `name` or `value`.
constexpr const char* DEFAULT_ANSWER_NAME = "submit";
constexpr const char* DEFAULT_ANSWER_VALUE = "click";

bool open_page(const std::string& address) {
    if (platform::open_in_browser(address)) return true;
    log_invalid("url", Json(address), "an http or https address");
    return false;
}

// A missing "timeout" counts as 0. The fallback is static because `delay` only refers to it. A
// press is refused only for an unusable delay, not when the tool fails to start.
Refusal press_reboot(App& app, const Json&, const Json& options) {
    static const Json no_timeout(0);
    const Json* timeout = find_key(options, "timeout");
    const Json& delay = timeout ? *timeout : no_timeout;
    if (!app.reboot_now_action(delay)) return refused_delay(delay);
    return std::nullopt;
}

Refusal press_close(App& app, const Json&, const Json&) {
    app.quit();
    return std::nullopt;
}

Refusal press_help(App& app, const Json&, const Json&) {
    app.help_connection_test();
    return std::nullopt;
}

// A missing "url" is told apart from an unusable one: the refusal gets a null pointer for the
// first and the value as given for the second.
Refusal press_open_url(App&, const Json&, const Json& options) {
    const Json* given = find_key(options, "url");
    if (given == nullptr) {
        logger::error("No url to open");
        return refused_url(nullptr);
    }
    std::optional<std::string> url = read_string(options, "url", Default::where_absent);
    if (!url || !open_page(*url)) return refused_url(given);
    return std::nullopt;
}

// The value is stored as JSON, not turned into text, and before quit, so that the answer is in
// place when the dialog ends.
Refusal press_answer_to_server(App& app, const Json& element, const Json&) {
    const std::string name =
        read_string(element, "name", Default::where_absent).value_or(DEFAULT_ANSWER_NAME);
    const Json* value = find_key(element, "value");
    app.answer_dict.store(Json(name), value ? deep_copy(*value) : Json(DEFAULT_ANSWER_VALUE));
    app.quit();
    return std::nullopt;
}

// Stands in for a missing, non-string or unknown action: the press is logged and then refused.
Refusal press_default(App&, const Json& element, const Json&) {
    logger::info("button " + message_text(find_key(element, "button")) + " clicked");
    return refused_action(find_key(element, "action"));
}

struct Action {
    std::string_view word;
    Press press;
};

// Words match exactly, letter case included. A new action that stores an answer must also be added
// to answers().
constexpr Action ACTIONS[] = {
    {"reboot", press_reboot},
    {"close", press_close},
    {"help", press_help},
    {"open_url", press_open_url},
    {"answer_to_server", press_answer_to_server},
};

}  // namespace

Press action_for(const Json& element) {
    const Json* action = find_key(element, "action");
    if (action == nullptr || !action->is_string()) return press_default;
    for (const Action& known : ACTIONS) {
        if (known.word == action->get_ref<const std::string&>()) return known.press;
    }
    return press_default;
}

// Asks the same lookup that picks the handler, so the two can't disagree about an element. Reboot
// counts because it stores its command, flag and timeout in the answer.
bool answers(const Json& element) {
    const Press press = action_for(element);
    return press == press_answer_to_server || press == press_reboot;
}

void App::help_connection_test() {
    logger::info(std::string("open browser ") + HELP_URL);
    open_page(HELP_URL);
}

// Returns false only when the delay can't be read, and does so before anything is stored, so a
// refused press leaves the answer as it was.
bool App::reboot_now_action(const Json& timeout) {
    logger::info("reboot_now_action");
    const std::optional<std::string> seconds = read_reboot_delay(timeout);
    if (!seconds) return false;
    const std::vector<std::string> arguments{"-t", *seconds, "-r", "-f"};

    // The array is for the log and the joined text for the answer, such as "shutdown.exe -t 30 -r
    // -f"; the tool itself gets its arguments as separate strings.
    Json command = Json::array({REBOOT_TOOL});
    std::string joined = REBOOT_TOOL;
    for (const std::string& argument : arguments) {
        command.push_back(argument);
        joined += " " + argument;
    }
    logger::info("reboot cmd " + to_answer_text(command));

    answer_dict.store(Json("cmd"), Json(joined));
    answer_dict.store(Json("rebooting"), Json(true));
    // Unchanged, as the description gives it ("0120" stays a string, 30.0 a double); a valid
    // delay is a scalar, so the copy costs no depth.
    answer_dict.store(Json("timeout"), timeout);
    // Synced to the disk before the tool runs: the machine may restart at once. The ending
    // written is who pressed; the dialog stays open, and its real end replaces it.
    const bool ended = ending_.has_value();
    record_ending(presser_);
    write_answer_file();
    // Clears the ending only if there was none before this call.
    if (!ended) ending_.reset();

    std::string error;
    // Failing to start the tool is logged but still returns true, since the delay itself was
    // valid.
    if (!platform::run_and_wait(REBOOT_TOOL, arguments, error)) {
        logger::error("Unable to start the reboot tool", {error});
        return true;
    }
    logger::info("reboot_now_action finished");
    return true;
}
