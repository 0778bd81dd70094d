#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_map>

namespace {

using Members = Json::object_t::Container;

// The members of an object as the vector they are stored in. Appending there directly skips
// ordered_map's linear search for an equal key, which the parser does with a hash index.
Members& members_of(Json& object) {
    return object.get_ref<Json::object_t&>();
}
const Members& members_of(const Json& object) {
    return object.get_ref<const Json::object_t&>();
}

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool is_integer_text(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

Json big_integer(std::string_view digits) {
    return Json::binary(Json::binary_t::container_type(digits.begin(), digits.end()),
                        BIG_INTEGER_SUBTYPE);
}

// An array or object whose closing bracket the parser has not reached yet. An object's members
// wait in `members` until it closes: the object's own vector holds pairs with a const key,
// which it copies, values and all, each time it grows, so it is filled once at its final size.
struct OpenContainer {
    Json value;
    std::string key;                                      // objects: the key of the next value
    std::unordered_map<std::string, std::size_t> places;  // objects: each key's member index
    std::vector<std::pair<std::string, Json>> members;    // objects: the members so far
};

// Builds the tree from nlohmann's SAX events with an explicit stack of open containers, so the
// nesting depth costs heap, not stack.
class TreeBuilder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
    // An integer beyond 64 bits arrives here as a double with its original text; it keeps its
    // digits, so it is written back exactly as it was read.
    bool number_float(number_float_t value, const string_t& text) {
        return add(is_integer_text(text) ? big_integer(text) : Json(value));
    }
    bool string(string_t& value) { return add(Json(std::move(value))); }
    bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& key) {
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const Json::exception& error) {
        // `position` counts the bytes read up to and including the one that failed.
        error_ = std::string(error.what()) + " (at byte " + std::to_string(position) + ")";
        return false;
    }

    Json& result() { return result_; }
    const std::string& error() const { return error_; }

  private:
    bool open(Json container) {
        open_.push_back({std::move(container), {}, {}, {}});
        return true;
    }

    bool close() {
        OpenContainer& top = open_.back();
        Json done = std::move(top.value);
        if (done.is_object()) {
            Members& members = members_of(done);
            members.reserve(top.members.size());
            for (auto& [key, value] : top.members) {
                members.emplace_back(std::move(key), std::move(value));
            }
        }
        open_.pop_back();
        return add(std::move(done));
    }

    bool add(Json value) {
        if (open_.empty()) {
            result_ = std::move(value);
            return true;
        }
        OpenContainer& top = open_.back();
        if (top.value.is_array()) {
            top.value.get_ref<Json::array_t&>().push_back(std::move(value));
            return true;
        }
        auto [place, is_new] = top.places.try_emplace(top.key, top.members.size());
        if (is_new) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.members[place->second].second = std::move(value);
        }
        return true;
    }

    std::vector<OpenContainer> open_;
    Json result_;
    std::string error_;
};

// Python's json.dumps with its defaults, driven by an explicit stack.
class AnswerWriter {
  public:
    void write(const Json& root) {
        put_value(root);
        while (!open_.empty()) put_next_item();
    }

    void write_record(const std::vector<std::pair<Json, Json>>& record) {
        text_ += '{';
        for (std::size_t i = 0; i < record.size(); ++i) {
            if (i > 0) text_ += ", ";
            put_key(record[i].first);
            text_ += ": ";
            write(record[i].second);
        }
        text_ += '}';
    }

    std::string take_text() { return std::move(text_); }

  private:
    struct OpenContainer {
        const Json* value;
        std::size_t next;
    };

    void put_next_item() {
        OpenContainer& top = open_.back();
        const Json& container = *top.value;
        if (top.next == container.size()) {
            text_ += container.is_array() ? ']' : '}';
            open_.pop_back();
            return;
        }
        const std::size_t index = top.next++;
        if (index > 0) text_ += ", ";
        if (container.is_array()) {
            put_value(container.get_ref<const Json::array_t&>()[index]);
            return;
        }
        const auto& [key, value] = members_of(container)[index];
        put_string(key);
        text_ += ": ";
        put_value(value);
    }

    // Writes a scalar whole; of an array or object only the opening bracket, leaving the
    // items to the loop in `write`.
    void put_value(const Json& value) {
        switch (value.type()) {
            case Json::value_t::array:
            case Json::value_t::object:
                text_ += value.is_array() ? '[' : '{';
                open_.push_back({&value, 0});
                return;
            case Json::value_t::string:
                put_string(value.get_ref<const std::string&>());
                return;
            default:
                put_scalar(value);
        }
    }

    void put_scalar(const Json& value) {
        switch (value.type()) {
            case Json::value_t::null:
                text_ += "null";
                return;
            case Json::value_t::boolean:
                text_ += value.get<bool>() ? "true" : "false";
                return;
            case Json::value_t::number_integer:
                put_integer(value.get<std::int64_t>());
                return;
            case Json::value_t::number_unsigned:
                put_integer(value.get<std::uint64_t>());
                return;
            case Json::value_t::number_float:
                put_double(value.get<double>());
                return;
            case Json::value_t::binary: {
                // The parser makes binary values only of big integers: their bytes are digits.
                const auto& digits = value.get_binary();
                text_.append(digits.begin(), digits.end());
                return;
            }
            default:
                text_ += "null";
        }
    }

    // A key that is not a string is written as the string of its own answer text.
    void put_key(const Json& key) {
        if (key.is_string()) {
            put_string(key.get_ref<const std::string&>());
            return;
        }
        AnswerWriter key_writer;
        key_writer.write(key);
        put_string(key_writer.take_text());
    }

    template <typename Integer>
    void put_integer(Integer value) {
        char buffer[24];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        text_.append(buffer, end);
    }

    void put_double(double value);
    void put_string(std::string_view utf8);
    void put_escape(std::uint32_t unit);

    std::vector<OpenContainer> open_;
    std::string text_;
};

// Python's repr of a float: the shortest digits that read back to the same double, in fixed
// notation (with at least one digit after the point) when the decimal exponent lies in
// [-4, 15], else as d[.ddd]e±XX.
void AnswerWriter::put_double(double value) {
    // The parser never makes these; other code might, and json.dumps writes them so.
    if (std::isnan(value)) {
        text_ += "NaN";
        return;
    }
    if (std::isinf(value)) {
        text_ += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buffer[64];
    auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = scientific.find('e');
    int exponent = 0;
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), end, exponent);
    if (exponent < -4 || exponent > 15) {
        text_ += scientific;
        return;
    }
    std::string_view mantissa = scientific.substr(0, e);
    if (mantissa.front() == '-') {
        text_ += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits(mantissa.substr(0, 1));
    if (mantissa.size() > 2) digits += mantissa.substr(2);
    if (exponent < 0) {
        text_ += "0.";
        text_.append(static_cast<std::size_t>(-exponent - 1), '0');
        text_ += digits;
        return;
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
        text_ += digits;
        text_.append(whole - digits.size(), '0');
        text_ += ".0";
        return;
    }
    text_.append(digits, 0, whole);
    text_ += '.';
    text_.append(digits, whole);
}

// One code point from UTF-8, leniently: an encoded surrogate (ED A0 80) gives the surrogate
// itself, as a Python string can hold one; an ill-formed sequence gives U+FFFD for its longest
// valid beginning, and reading resumes at the byte that broke it.
std::uint32_t decode_code_point(std::string_view text, std::size_t& at) {
    constexpr std::uint32_t REPLACEMENT = 0xFFFD;
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    std::size_t length = 0;
    std::uint32_t point = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return REPLACEMENT;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at >= text.size()) return REPLACEMENT;
        const auto next = static_cast<unsigned char>(text[at]);
        if (next < low || next > high) return REPLACEMENT;
        point = (point << 6) | (next & 0x3Fu);
        ++at;
        low = 0x80;
        high = 0xBF;
    }
    return point;
}

void AnswerWriter::put_escape(std::uint32_t unit) {
    constexpr char HEX[] = "0123456789abcdef";
    text_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text_ += HEX[(unit >> shift) & 0xF];
}

void AnswerWriter::put_string(std::string_view utf8) {
    text_ += '"';
    std::size_t at = 0;
    while (at < utf8.size()) {
        const std::uint32_t point = decode_code_point(utf8, at);
        switch (point) {
            case '"':
                text_ += "\\\"";
                break;
            case '\\':
                text_ += "\\\\";
                break;
            case '\b':
                text_ += "\\b";
                break;
            case '\f':
                text_ += "\\f";
                break;
            case '\n':
                text_ += "\\n";
                break;
            case '\r':
                text_ += "\\r";
                break;
            case '\t':
                text_ += "\\t";
                break;
            default:
                if (point >= 0x20 && point < 0x7F) {
                    text_ += static_cast<char>(point);
                } else if (point > 0xFFFF) {
                    const std::uint32_t offset = point - 0x10000;
                    put_escape(0xD800 + (offset >> 10));
                    put_escape(0xDC00 + (offset & 0x3FF));
                } else {
                    put_escape(point);
                }
        }
    }
    text_ += '"';
}

// A new, empty container of the same kind, or a copy of a scalar.
Json shallow_copy(const Json& value) {
    if (value.is_structured()) return Json(value.type());
    return value;
}

}  // namespace

bool is_big_integer(const Json& value) {
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == BIG_INTEGER_SUBTYPE;
}

std::optional<Json> parse_json(std::string_view text, std::string& error) {
    // nlohmann would skip a byte-order mark silently; a description must not begin with one.
    if (text.starts_with(BYTE_ORDER_MARK)) {
        error = "the text begins with a byte-order mark (at byte 1)";
        return std::nullopt;
    }
    TreeBuilder builder;
    if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true, false)) {
        error = builder.error();
        return std::nullopt;
    }
    // nlohmann takes a NUL byte outside a string for the end of the input, so a text that
    // parsed up to one still has bytes after its value.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error =
            "syntax error: a NUL byte after the value (at byte " + std::to_string(nul + 1) + ")";
        return std::nullopt;
    }
    return std::move(builder.result());
}

std::string to_answer_text(const Json& value) {
    AnswerWriter writer;
    writer.write(value);
    return writer.take_text();
}

std::string to_answer_text(const std::vector<std::pair<Json, Json>>& record) {
    AnswerWriter writer;
    writer.write_record(record);
    return writer.take_text();
}

std::string display_text(const Json* value) {
    if (value == nullptr || value->is_null()) return "None";
    if (value->is_string()) return value->get<std::string>();
    return to_answer_text(*value);
}

Json deep_copy(const Json& value) {
    struct Pending {
        const Json* source;
        Json* target;
        std::size_t next;
    };
    Json copy = shallow_copy(value);
    if (!value.is_structured()) return copy;
    std::vector<Pending> pending{{&value, &copy, 0}};
    while (!pending.empty()) {
        Pending& top = pending.back();
        if (top.next == top.source->size()) {
            pending.pop_back();
            continue;
        }
        const std::size_t index = top.next++;
        const Json* item = nullptr;
        Json* placed = nullptr;
        if (top.source->is_array()) {
            item = &top.source->get_ref<const Json::array_t&>()[index];
            auto& items = top.target->get_ref<Json::array_t&>();
            if (items.empty()) items.reserve(top.source->size());
            placed = &items.emplace_back(shallow_copy(*item));
        } else {
            const auto& member = members_of(*top.source)[index];
            item = &member.second;
            Members& members = members_of(*top.target);
            if (members.empty()) members.reserve(top.source->size());
            placed = &members.emplace_back(member.first, shallow_copy(*item)).second;
        }
        // The new frame goes last: pushing may move `top`.
        if (item->is_structured()) pending.push_back({item, placed, 0});
    }
    return copy;
}
