/*
 * Renders an answer record twice, in full for the file and with hidden values masked for the log.
 * The log line is written first, so it is there even when the file can't be written.
 */
#include "core/answer_file.hpp"

#include "core/log.hpp"
#include "platform/platform.hpp"

namespace {

constexpr const char* ANSWER_FILE = "answer.json";

// The record's text with the values of `hidden_keys` replaced.
std::string logged_text(const AnswerRecord& record, const std::vector<Json>& hidden_keys) {
    if (hidden_keys.empty()) return to_answer_text(record.entries());
    AnswerRecord shown;
    // Copied entry by entry in stored order, so masking leaves the caller's record as it was.
    for (const auto& [key, value] : record.entries()) shown.store(key, deep_copy(value));
    for (const Json& key : hidden_keys) {
        // Without this test, store would append an absent key and the log would show an entry that
        // the answer lacks.
        if (shown.find(key)) shown.store(key, Json(logger::HIDDEN_VALUE));
    }
    return to_answer_text(shown.entries());
}

}  // namespace

void write_answer_record(const AnswerRecord& record, const std::vector<Json>& hidden_keys) {
    const std::string answer = to_answer_text(record.entries());
    logger::info(logged_text(record, hidden_keys));
    std::string error;
    // Synced to the disk: a reboot may follow at once.
    if (!platform::write_file(platform::join_path(platform::current_directory(), ANSWER_FILE),
                              answer, true, error)) {
        logger::error("Unable to write answer file", {error});
    }
}
