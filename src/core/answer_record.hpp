// The answer record and the input values: ordered maps keyed by JSON values, in the order in
// which each key was first stored. Storing under a present key replaces its value in place.
#pragma once

#include <utility>
#include <vector>

#include "core/json.hpp"

template <typename Value>
class OrderedRecord {
  public:
    using Entry = std::pair<Json, Value>;

    void store(const Json& key, Value value) {
        for (Entry& entry : entries_) {
            if (equal_values(entry.first, key)) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(deep_copy(key), std::move(value));
    }

    const Value* find(const Json& key) const {
        for (const Entry& entry : entries_) {
            if (equal_values(entry.first, key)) return &entry.second;
        }
        return nullptr;
    }

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<Entry> entries_;
};

using AnswerRecord = OrderedRecord<Json>;
