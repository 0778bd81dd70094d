/*
 * Logs the answer before writing the same text to the current directory, so a failed write still
 * leaves it in the log. That failure is logged too, but not returned to the caller.
 */
#include "driver/answer_file.hpp"

#include "driver/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace {

constexpr const char* ANSWER_FILE = "answer.json";

}  // namespace

void write_answer_record(const AnswerRecord& record) {
    const std::string answer = to_answer_text(record.entries());
    logger::info(answer);
    std::string error;
    // Synced to the disk: a reboot may follow at once.
    if (!platform::write_file(platform::join_path(platform::current_directory(), ANSWER_FILE),
                              answer, true, error)) {
        logger::error("Unable to write answer file", {error});
    }
}

void App::write_answer_file() {
    // The inputs are read here, at the time of the call.
    for (const auto& [name, text] : text_vars.entries()) answer_dict.store(name, Json(text->get()));
    write_answer_record(answer_dict);
}
