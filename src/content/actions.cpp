#include "content/actions.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "driver/keys.hpp"
#include "driver/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace {

// The help page is a build setting, so that nothing on the user's machine can change it.
constexpr const char* HELP_URL = USER_CONTEXT_HELP_URL;
static_assert(platform::is_web_address(HELP_URL),
              "USER_CONTEXT_HELP_URL must be an http or https address");

constexpr const char* REBOOT_TOOL = "shutdown.exe";

// The answer of an "answer_to_server" button without `name` or `value`.
constexpr const char* DEFAULT_ANSWER_NAME = "submit";
constexpr const char* DEFAULT_ANSWER_VALUE = "click";

void open_page(const std::string& address) {
    if (!platform::open_in_browser(address)) {
        log_invalid("url", Json(address), "an http or https address");
    }
}

// The reboot tool's longest delay in seconds (ten years).
constexpr unsigned long long LONGEST_REBOOT_DELAY = 315360000;

// The delay as the reboot tool's argument: a whole number of seconds from 0 to the tool's
// longest, given as a JSON number (30, or 30.0: "30") or as a string of decimal digits (kept as
// it is written). Nothing for any other value, which must never become an immediate restart.
std::optional<std::string> delay_argument(const Json& timeout) {
    if (timeout.is_string()) {
        const std::string& digits = timeout.get_ref<const std::string&>();
        unsigned long long seconds = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, seconds);
        if (digits.empty() || error != std::errc() || stop != end ||
            seconds > LONGEST_REBOOT_DELAY) {
            return std::nullopt;
        }
        return digits;
    }
    if (timeout.is_number_unsigned()) {
        const auto seconds = timeout.get<std::uint64_t>();
        if (seconds > LONGEST_REBOOT_DELAY) return std::nullopt;
        return std::to_string(seconds);
    }
    if (timeout.is_number_integer()) {
        const auto seconds = timeout.get<std::int64_t>();
        if (seconds < 0 || seconds > static_cast<std::int64_t>(LONGEST_REBOOT_DELAY))
            return std::nullopt;
        return std::to_string(seconds);
    }
    if (timeout.is_number_float()) {
        const double seconds = timeout.get<double>();
        if (!(seconds >= 0 && seconds <= static_cast<double>(LONGEST_REBOOT_DELAY)) ||
            seconds != std::trunc(seconds)) {
            return std::nullopt;
        }
        return std::to_string(static_cast<long long>(seconds));
    }
    return std::nullopt;  // null, true, false, a big integer, an array, an object
}

void press_reboot(App& app, const Json&, const Json& options) {
    static const Json no_timeout(0);
    const Json* timeout = find_key(options, "timeout");
    app.reboot_now_action(timeout ? *timeout : no_timeout);
}

void press_close(App& app, const Json&, const Json&) {
    app.quit();
}

void press_help(App& app, const Json&, const Json&) {
    app.help_connection_test();
}

void press_open_url(App&, const Json&, const Json& options) {
    if (find_key(options, "url") == nullptr) {
        logger::error("No url to open");
        return;
    }
    if (std::optional<std::string> url = read_string(options, "url", Default::where_absent)) {
        open_page(*url);
    }
}

void press_answer_to_server(App& app, const Json& element, const Json&) {
    const std::string name =
        read_string(element, "name", Default::where_absent).value_or(DEFAULT_ANSWER_NAME);
    const Json* value = find_key(element, "value");
    app.answer_dict.store(Json(name), value ? deep_copy(*value) : Json(DEFAULT_ANSWER_VALUE));
    app.quit();
}

void press_default(App&, const Json& element, const Json&) {
    logger::info("button " + message_text(find_key(element, "button")) + " clicked");
}

struct Action {
    std::string_view word;
    Press press;
};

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

void App::help_connection_test() {
    logger::info(std::string("open browser ") + HELP_URL);
    open_page(HELP_URL);
}

void App::reboot_now_action(const Json& timeout) {
    logger::info("reboot_now_action");
    const std::optional<std::string> seconds = delay_argument(timeout);
    if (!seconds) {
        log_invalid("timeout", timeout,
                    "a whole number of seconds from 0 to " + std::to_string(LONGEST_REBOOT_DELAY) +
                        ", as a number or a string of digits");
        return;
    }
    const std::vector<std::string> arguments{"-t", *seconds, "-r", "-f"};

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
    // Synced to the disk before the tool runs: the machine may restart at once.
    write_answer_file();

    std::string error;
    if (!platform::run_and_wait(REBOOT_TOOL, arguments, error)) {
        logger::error("Unable to start the reboot tool", {error});
        return;
    }
    logger::info("reboot_now_action finished");
}
