// Writing the answer file "answer.json" in the current directory.
#pragma once

#include <vector>

#include "core/answer_record.hpp"

// Logs the record, with logger::HIDDEN_VALUE for the values of `hidden_keys`, and replaces the
// answer file with its text, synced to the disk. A failure is logged and the call returns normally.
void write_answer_record(const AnswerRecord& record, const std::vector<Json>& hidden_keys = {});
