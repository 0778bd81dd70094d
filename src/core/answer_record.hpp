// The answer record and the input values: ordered maps keyed by JSON values, in the order in
// which each key was first stored. Storing under a present key replaces its value in place.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.hpp"

template <typename Value>
class OrderedRecord {
  public:
    using Entry = std::pair<Json, Value>;

    void store(const Json& key, Value value) {
        if (const std::size_t* at = place_of(key)) {
            entries_[*at].second = std::move(value);
            return;
        }
        if (key.is_string()) {
            text_keys_.emplace(key.get_ref<const std::string&>(), entries_.size());
        } else {
            other_keys_.push_back(entries_.size());
        }
        entries_.emplace_back(deep_copy(key), std::move(value));
    }

    const Value* find(const Json& key) const {
        const std::size_t* at = place_of(key);
        return at ? &entries_[*at].second : nullptr;
    }

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

  private:
    // Names, the keys of nearly every entry, are found through an index: a form of thousands of
    // inputs stores each of them at every write. Other keys (null, numbers, whatever else a
    // description gives as a name) are few, and compared one by one.
    const std::size_t* place_of(const Json& key) const {
        if (key.is_string()) {
            auto found = text_keys_.find(key.get_ref<const std::string&>());
            return found == text_keys_.end() ? nullptr : &found->second;
        }
        for (const std::size_t& at : other_keys_) {
            if (equal_values(entries_[at].first, key)) return &at;
        }
        return nullptr;
    }

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> text_keys_;
    std::vector<std::size_t> other_keys_;
};

using AnswerRecord = OrderedRecord<Json>;
