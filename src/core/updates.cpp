/*
 * Turns a dialog's `updates` option into a source, and that source's bytes into commands on a
 * running dialog. FileFollower reads what is appended to a file, LineSplitter cuts bytes that
 * arrive in pieces of any size into numbered lines, and apply_update_line parses one line and
 * carries out its commands on an UpdateTarget. The line number goes along into each log message,
 * so that a problem can be traced back to its line. A bad key or value is logged and left out
 * while the rest of its line still takes effect.
 */
#include "core/updates.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "platform/platform.hpp"

namespace {

// This word is taken before file names are looked at: a file of that name needs another spelling,
// such as "./stdin".
constexpr const char* STANDARD_INPUT = "stdin";
constexpr const char* EXPECTED_SOURCE = "\"stdin\" or the name of a file inside the working folder";

}  // namespace

// Judges the text alone, without touching the disk. A result means refusal, and its words say why;
// nothing means the name is accepted.
std::optional<std::string> updates_file_fault(std::string_view name) {
    if (name.empty()) return "an empty name";
    // Either separator, on either system: a description is written once for both.
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':')) {
        return "an absolute path";
    }
    std::size_t start = 0;
    // Whole parts are compared, so "a/../b" is refused at its second part while "a..b" passes. The
    // last part ends at the name's size, which puts `start` one past it and ends the loop.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") return "a path that leaves the folder";
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<UpdatesSource> read_updates_source(const Json& description) {
    const Json* value = find_key(description, "updates");
    if (value == nullptr) return std::nullopt;
    // The type test has to come first, since get_ref throws on a value that is no string.
    if (!value->is_string() || updates_file_fault(value->get_ref<const std::string&>())) {
        log_invalid("updates", *value, EXPECTED_SOURCE);
        return std::nullopt;
    }
    const std::string& name = value->get_ref<const std::string&>();
    if (name == STANDARD_INPUT) return UpdatesSource{true, {}};
    return UpdatesSource{false, name};
}

// ---- LineSplitter ----

LineSplitter::LineSplitter(LineHandler line, RefusalHandler refused)
    : line_(std::move(line)), refused_(std::move(refused)) {}

// A line may be spread over many calls: `pending_` keeps its beginning until the LF arrives, and
// one call may also complete several lines.
void LineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        // One byte more than the longest line may be the CR before its LF.
        if (!discarding_ && pending_.size() + part.size() > LONGEST_UPDATE_LINE + 1) {
            // From here to the next LF the bytes are only skipped, so an endless line can't fill
            // the memory. The swap gives the buffer back, which clear() need not do.
            discarding_ = true;
            std::string().swap(pending_);
        }
        if (!discarding_) pending_.append(part);
        if (end == std::string_view::npos) return;
        end_line();
        bytes.remove_prefix(end + 1);
    }
}

void LineSplitter::finish() {
    if (discarding_ || !pending_.empty()) end_line();
}

// Forgets the unfinished line without reporting or counting it; the numbering goes on from the
// last ended line.
void LineSplitter::drop_partial() {
    discarding_ = false;
    std::string().swap(pending_);
}

void LineSplitter::end_line() {
    // Empty and refused lines count too, which keeps the numbers in step with the lines as they
    // were sent.
    ++number_;
    if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    // feed lets one byte too many through for a CR. If that byte was no CR, the line is still too
    // long here.
    if (discarding_ || pending_.size() > LONGEST_UPDATE_LINE) {
        drop_partial();
        refused_(number_);
        return;
    }
    // `pending_` is emptied before the handler runs, so the handler gets a string of its own and
    // the splitter is ready for the next line.
    const std::string line = std::exchange(pending_, {});
    line_(number_, line);
}

// ---- FileFollower ----

FileFollower::FileFollower(std::string path) : path_(std::move(path)) {
    // Reading no bytes still tells the size: content that is there at the start is skipped, and
    // only what is added later is delivered. Without a file nothing is set, and poll reports it
    // once it appears.
    if (auto part = platform::read_file_part(path_, 0, 0)) {
        offset_ = part->size;
        seen_ = true;
    }
}

// Gives at most one event and one chunk per call. A removal is final: `ended_` makes later calls
// return an empty result, even if a file of that name comes back.
FileFollower::Poll FileFollower::poll() {
    Poll result;
    if (ended_) return result;
    std::optional<platform::FilePart> part = platform::read_file_part(path_, offset_, CHUNK);
    if (!part) {
        if (seen_) {
            ended_ = true;
            result.event = Event::removed;
        }
        return result;
    }
    if (!seen_) {
        seen_ = true;
        result.event = Event::appeared;
    } else if (part->size < offset_) {
        // A file shorter than what was read has been started anew: with 500 bytes read and a size
        // of 120, reading restarts at 0. The event comes with the first new bytes, so a caller
        // must handle it before them, or an old partial line would run into the new text.
        offset_ = 0;
        result.event = Event::truncated;
        part = platform::read_file_part(path_, offset_, CHUNK);
        // The file went away between the two reads; the next poll reports the removal.
        if (!part) return result;
    }
    // Advances by the bytes received, not to the file's size: what is beyond one chunk waits for
    // the next poll. The count must be taken before the bytes are moved out.
    offset_ += part->bytes.size();
    result.bytes = std::move(part->bytes);
    return result;
}

// ---- The commands ----

namespace {

bool is_known_key(std::string_view key) {
    static constexpr std::string_view PARTS[] = {"text", "value", "enabled", "visible", "after"};
    return std::find(std::begin(UPDATE_COMMANDS), std::end(UPDATE_COMMANDS), key) !=
               std::end(UPDATE_COMMANDS) ||
           std::find(std::begin(PARTS), std::end(PARTS), key) != std::end(PARTS);
}

// Carries out one parsed line, once. It holds references to the line and the target, so both must
// outlive it.
class LineCommands {
  public:
    LineCommands(const Json& line, long long number, UpdateTarget& target)
        : line_(line), prefix_("update " + std::to_string(number) + ": "), target_(target) {}

    void apply() {
        for (const auto& [key, value] : line_.items()) {
            if (!is_known_key(key)) fail("unknown key " + quoted_text(key));
        }
        // The order is fixed here, whatever the order of keys in the line: {"press": "ok",
        // "title": "Hi"} sets the title first. A press and the end thus come after the line's
        // other changes.
        apply_text("title", [this](const std::string& text) { target_.set_title(text); });
        apply_text("status", [this](const std::string& text) { target_.set_status(text); });
        apply_element();
        apply_progress();
        apply_add();
        if (const auto id = id_of("press")) applied("press", target_.press(*id));
        if (const Json* end = find_key(line_, "end")) {
            if (end->is_boolean() && end->get<bool>()) {
                target_.end();
                applied_.push_back("end");
            } else {
                fail(invalid_message("end", *end, "true"));
            }
        }
        // A line of which nothing was taken has only its problems logged. Otherwise one entry sums
        // it up, such as "update 7: title, press".
        if (applied_.empty()) return;
        std::string keys;
        for (std::string_view key : applied_) {
            if (!keys.empty()) keys += ", ";
            keys += key;
        }
        logger::info(prefix_ + keys);
    }

  private:
    void fail(const std::string& problem) { logger::error(prefix_ + problem); }

    // `problem` is the target's answer: empty means that the command took effect.
    void applied(std::string_view key, const std::optional<std::string>& problem) {
        if (problem) {
            fail(*problem);
        } else {
            applied_.push_back(key);
        }
    }

    void apply_text(std::string_view key, const std::function<void(const std::string&)>& set) {
        const Json* value = find_key(line_, key);
        if (value == nullptr) return;
        const std::optional<std::string> shown = shown_text_value(*value);
        if (!shown) {
            fail(shown_text_problem(key, *value));
            return;
        }
        set(*shown);
        applied_.push_back(key);
    }

    // The string under `key`, or nothing (with the problem logged when it is no string).
    std::optional<std::string> id_of(std::string_view key) {
        const Json* value = find_key(line_, key);
        if (value == nullptr) return std::nullopt;
        if (!value->is_string()) {
            fail(invalid_message(key, *value, "a string"));
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    // The command of `key` (its id and its valid parts), or nothing where the line has no
    // valid `key`. `text` and `value` belong to an element where the line names one, else to
    // a progress element; a line that names both gives them to neither.
    std::optional<Json> command(std::string_view key, std::initializer_list<std::string_view> own,
                                bool takes_shared) {
        const bool both = find_key(line_, "element") && find_key(line_, "progress");
        const std::optional<std::string> id = id_of(key);
        Json command = Json::object();
        if (id) command[std::string(key)] = *id;
        for (std::string_view part : {std::string_view("text"), std::string_view("value")}) {
            const Json* value = find_key(line_, part);
            // For a line that names both, only the element's call takes the shared parts, so their
            // refusal is logged once, not twice.
            if (value == nullptr || !takes_shared) continue;
            if (both) {
                fail(quoted_text(part) +
                     " is refused: the line names both an element and a progress");
            } else if (part == "text" && !value->is_null() && !shown_text_value(*value)) {
                // A null text is a progress bar's "no line under it"; the element kinds whose
                // text can't be null refuse it in their own words.
                fail(shown_text_problem(part, *value));
            } else if (id) {
                command[std::string(part)] = *value;
            }
        }
        for (std::string_view part : own) {
            const Json* value = find_key(line_, part);
            if (value == nullptr) continue;
            // Asks for the key itself, not for a valid id: {"element": 5, "enabled": true} logs
            // the bad id alone, without claiming that `element` is absent.
            if (!find_key(line_, key)) {
                fail(quoted_text(part) + " goes with " + quoted_text(key));
            } else if (!value->is_boolean()) {
                fail(invalid_message(part, *value, "true or false"));
            } else if (id) {
                command[std::string(part)] = *value;
            }
        }
        // Comes after the parts are checked, so that their problems are logged even without a
        // valid id. A refused part is merely missing from the command, which still goes out.
        if (!id) return std::nullopt;
        return command;
    }

    void apply_element() {
        const bool has_element = find_key(line_, "element") != nullptr;
        // Called even when the line names no element, because command also reports a stray
        // `enabled` or `visible`.
        if (auto element = command("element", {"enabled", "visible"}, has_element)) {
            applied("element",
                    target_.update_element((*element)["element"].get<std::string>(), *element));
        }
    }

    void apply_progress() {
        const bool has_element = find_key(line_, "element") != nullptr;
        const bool has_progress = find_key(line_, "progress") != nullptr;
        // With neither named, no call to command takes `text` or `value`, so they are reported
        // here.
        if (!has_element && !has_progress) {
            for (const char* part : {"text", "value"}) {
                if (find_key(line_, part)) {
                    fail(quoted_text(part) + " goes with " + quoted_text("element") + " or " +
                         quoted_text("progress"));
                }
            }
            return;
        }
        if (!has_progress) return;
        if (auto progress = command("progress", {}, !has_element)) {
            applied("progress",
                    target_.update_progress((*progress)["progress"].get<std::string>(), *progress));
        }
    }

    void apply_add() {
        const Json* elements = find_key(line_, "add");
        const Json* after = find_key(line_, "after");
        if (elements == nullptr) {
            if (after) fail(quoted_text("after") + " goes with " + quoted_text("add"));
            return;
        }
        // A flag instead of an early return, so that a bad `add` and a bad `after` are both
        // logged. Nothing is added unless both are valid.
        bool valid = true;
        if (!elements->is_array()) {
            fail(invalid_message("add", *elements, "an array of elements"));
            valid = false;
        }
        std::optional<std::string> after_id;
        if (after) {
            if (after->is_string()) {
                after_id = after->get<std::string>();
            } else {
                fail(invalid_message("after", *after, "a string"));
                valid = false;
            }
        }
        if (valid) applied("add", target_.add_elements_after(*elements, after_id));
    }

    const Json& line_;
    std::string prefix_;
    UpdateTarget& target_;
    // Views, not copies: the keys put in here must be literals or otherwise outlive this object.
    std::vector<std::string_view> applied_;
};

}  // namespace

void apply_update_line(std::string_view line, long long number, UpdateTarget& target) {
    // An empty line is passed over silently, though LineSplitter has counted it.
    if (line.empty()) return;
    std::string error;
    ParseFault fault;
    const std::optional<Json> parsed = parse_json(line, error, &fault);
    // Valid JSON such as [1] is refused as well, but without a detail, since the parser has no
    // reason to give.
    if (!parsed || !parsed->is_object()) {
        // The parser's reason may quote the line at any length: both are cut.
        const Json shown(std::string{line});
        const Json reason(fault.reason);
        std::vector<std::string> details;
        if (!parsed) {
            // Bytes are shown counting from 1: a `fault.byte` of 11 reads "at byte 12".
            details.push_back(message_text(&reason) + " (at byte " +
                              std::to_string(fault.byte + 1) + ")");
        }
        logger::error(
            "update " + std::to_string(number) + ": no JSON object: " + message_text(&shown),
            details);
        return;
    }
    LineCommands(*parsed, number, target).apply();
}

// Gets the number alone, because LineSplitter has already dropped the text. The size is fixed
// wording and must be changed together with LONGEST_UPDATE_LINE.
void refuse_long_update_line(long long number) {
    logger::error("update " + std::to_string(number) + ": the line is longer than 1 MiB");
}
