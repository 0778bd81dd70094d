#include "core/answer_file.hpp"

#include "core/log.hpp"
#include "platform/platform.hpp"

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
