#include "core/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <system_error>
#include <unordered_map>

#include "core/utf8.hpp"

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

Json big_integer(std::string_view digits) {
    return Json::binary(Json::binary_t::container_type(digits.begin(), digits.end()),
                        BIG_INTEGER_SUBTYPE);
}

// ---- The literal pass ----
//
// Two kinds of literal that RFC 8259 allows are beyond nlohmann's parser: a string with a lone
// surrogate escape ("\ud800"), which it refuses, and an integer beyond 64 bits, which it reads
// as a double and refuses beyond a double's range. A pass over the text before the parser
// finds them and gives the parser a stand-in of the same length in each one's place (a lone
// escape becomes "\ufffd", an integer "0" and blanks), so that its byte positions stay true.
// The tree builder then takes the real value of the string or number of that ordinal.

// A literal's real value: a string's text in generalized UTF-8 (a lone surrogate as its
// three-byte form), an integer's digits with its sign.
struct Replacement {
    std::size_t ordinal;  // among the text's strings (keys included), or among its numbers
    std::string text;
};

struct PreparedText {
    std::string text;  // the text with stand-ins; empty when it needs none
    std::vector<Replacement> strings;
    std::vector<Replacement> integers;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Four hexadecimal digits at `at`, or -1.
int hex_unit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return -1;
    int unit = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        int digit = -1;
        if (is_digit(c)) digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char unescaped(char kind) {
    switch (kind) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:  // '"', '\\' and '/' stand for themselves; the parser refuses any other
            return kind;
    }
}

// Reads the string whose opening quote is at `open` and gives the position after its closing
// quote (or the text's end). Each lone surrogate escape's position goes into `lone`; where
// `value` is given, the string's text goes there. Bytes and escapes that are not valid JSON are
// passed over: the parser refuses them.
std::size_t scan_string(std::string_view text, std::size_t open, std::vector<std::size_t>& lone,
                        std::string* value) {
    std::size_t at = open + 1;
    while (at < text.size() && text[at] != '"') {
        if (text[at] != '\\' || at + 1 == text.size()) {
            // Plain bytes up to the next quote or backslash.
            std::size_t plain = at + 1;
            while (plain < text.size() && text[plain] != '"' && text[plain] != '\\') ++plain;
            if (value) value->append(text, at, plain - at);
            at = plain;
            continue;
        }
        if (text[at + 1] != 'u') {
            if (value) *value += unescaped(text[at + 1]);
            at += 2;
            continue;
        }
        const int unit = hex_unit(text, at + 2);
        if (unit < 0) {
            at += 2;
            continue;
        }
        if (is_high_surrogate(unit) && text.substr(at + 6, 2) == "\\u") {
            const int next = hex_unit(text, at + 8);
            if (is_low_surrogate(next)) {
                if (value) {
                    append_utf8(*value, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                }
                at += 12;
                continue;
            }
        }
        if (is_high_surrogate(unit) || is_low_surrogate(unit)) lone.push_back(at);
        if (value) append_utf8(*value, static_cast<std::uint32_t>(unit));
        at += 6;
    }
    return at < text.size() ? at + 1 : at;
}

// Whether an integer token (digits after an optional minus) lies beyond what nlohmann holds in
// 64 bits: from -2^63 to 2^64 - 1.
bool beyond_64_bits(std::string_view token) {
    const bool negative = token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    const std::string_view largest = negative ? "9223372036854775808" : "18446744073709551615";
    return digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest);
}

// Reads the number token at `at` and gives the position after it. `integer` tells whether it
// is a well-formed integer (no fraction, no exponent, no leading zero).
std::size_t scan_number(std::string_view text, std::size_t at, bool& integer) {
    std::size_t end = at + (text[at] == '-' ? 1 : 0);
    const std::size_t digits = end;
    while (end < text.size() && is_digit(text[end])) ++end;
    integer = end > digits && (text[digits] != '0' || end == digits + 1);
    while (end < text.size() && (is_digit(text[end]) || std::string_view(".eE+-").find(text[end]) !=
                                                            std::string_view::npos)) {
        integer = false;
        ++end;
    }
    return end;
}

PreparedText prepare(std::string_view text) {
    PreparedText prepared;
    auto writable = [&]() -> std::string& {
        if (prepared.text.empty()) prepared.text = text;
        return prepared.text;
    };
    std::size_t strings = 0;
    std::size_t numbers = 0;
    std::vector<std::size_t> lone;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            lone.clear();
            const std::size_t end = scan_string(text, at, lone, nullptr);
            if (!lone.empty()) {
                Replacement& real = prepared.strings.emplace_back(Replacement{strings, {}});
                scan_string(text, at, lone, &real.text);
                for (std::size_t escape : lone) writable().replace(escape, 6, "\\ufffd");
            }
            ++strings;
            at = end;
        } else if (c == '-' || is_digit(c)) {
            bool integer = false;
            const std::size_t end = scan_number(text, at, integer);
            const std::string_view token = text.substr(at, end - at);
            if (integer && beyond_64_bits(token)) {
                prepared.integers.push_back({numbers, std::string(token)});
                writable().replace(at, token.size(), "0" + std::string(token.size() - 1, ' '));
            }
            ++numbers;
            at = end;
        } else {
            ++at;
        }
    }
    return prepared;
}

constexpr std::size_t INDEXED_MEMBERS = 16;

// An array or object whose closing bracket the parser has not reached yet. An object's members
// wait in `members` until it closes: the object's own vector holds pairs with a const key,
// which it copies, values and all, each time it grows, so it is filled once at its final size.
struct OpenContainer {
    Json value;
    std::string key;  // objects: the key of the next value
    // Objects of INDEXED_MEMBERS members or more: each key's member index. A smaller object is
    // searched member by member, which costs less than hashing.
    std::unordered_map<std::string, std::size_t> places;
    std::vector<std::pair<std::string, Json>> members;  // objects: the members so far
    bool deferring = false;  // the top-level "elements" array, where deferring
};

// An element left unbuilt that spans this many bytes or more leaves its own elements unbuilt
// too, so that a row of any size is held built one element at a time.
constexpr std::uint64_t UNBUILT_ELEMENTS_BYTES = 256 * 1024;

// A container left unbuilt: its span of the text, and whether the literal pass gave the
// parser stand-ins within it.
struct Span {
    std::uint64_t begin;
    std::uint64_t length;
    std::uint64_t stand_ins;
};

// The stand-in for a container left unbuilt: its span, then those of the containers among the
// items of its own "elements" array, where it is an object that has one.
Json deferred_value(const Span& span, const std::vector<Span>& elements = {}) {
    Json::binary_t::container_type bytes(sizeof(Span) * (1 + elements.size()));
    std::memcpy(bytes.data(), &span, sizeof span);
    if (!elements.empty()) {
        std::memcpy(bytes.data() + sizeof span, elements.data(), sizeof(Span) * elements.size());
    }
    return Json::binary(std::move(bytes), DEFERRED_SUBTYPE);
}

// Reads the text for nlohmann's parser as a pointer does, except that each of the spans
// `skipped` (in the text's order) reads as the one character '0', and `jumps` counts those read;
// `read`, where given, keeps where it has read to, so that the tree builder knows where a
// container's brackets stand.
class TextIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TextIterator(const char* text, std::size_t at, const char** read)
        : text_(text), at_(at), read_(read) {}
    TextIterator(const char* text, std::size_t at, const Span* skipped, const Span* end,
                 std::size_t* jumps)
        : text_(text), at_(at), skipped_(skipped), end_(end), jumps_(jumps) {}

    reference operator*() const { return at_skipped() ? ZERO : text_[at_]; }
    TextIterator& operator++() {
        if (at_skipped()) {
            at_ = skipped_->begin + skipped_->length;
            ++skipped_;
            ++*jumps_;
        } else {
            ++at_;
        }
        if (read_) *read_ = text_ + at_;
        return *this;
    }
    TextIterator operator++(int) {
        TextIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TextIterator& other) const { return at_ == other.at_; }

  private:
    static constexpr char ZERO = '0';
    bool at_skipped() const { return skipped_ != end_ && at_ == skipped_->begin; }

    const char* text_;
    std::size_t at_;
    const char** read_ = nullptr;  // one past the last byte that the parser took
    const Span* skipped_ = nullptr;
    const Span* end_ = nullptr;
    std::size_t* jumps_ = nullptr;
};

// Builds the tree from nlohmann's SAX events with an explicit stack of open containers, so the
// nesting depth costs heap, not stack. Where `text` is given (the text that the parser reads
// through TextIterators sharing `read`), the containers among the items of the top-level
// object's "elements" array are left unbuilt, a stand-in in each one's place.
class TreeBuilder {
  public:
    explicit TreeBuilder(PreparedText& prepared, const char* text = nullptr,
                         const char* const* read = nullptr)
        : prepared_(prepared), text_(text), read_(read) {}

    // Builds a container whose elements `unbuilt` read as '0's, as `jumps` counts them.
    void leave_unbuilt(const Span* unbuilt, const std::size_t* jumps) {
        unbuilt_ = unbuilt;
        jumps_ = jumps;
    }

    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value) { return add_number(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add_number(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return add_number(Json(value)); }
    bool string(string_t& value) {
        take_string(value);
        if (skipped_depth_ > 0) return true;
        // Copied, not moved: the copy is no larger than the text, while the parser's buffer has
        // grown by doubling; and the parser keeps its buffer for the next string.
        return add(Json(value));
    }
    bool binary(binary_t& value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool key(string_t& key) {
        take_string(key);
        if (skipped_depth_ == 1) {
            // A later "elements" wins, whatever its value.
            skipped_key_is_elements_ = key == "elements";
            if (skipped_key_is_elements_) skipped_elements_.clear();
        }
        if (skipped_depth_ > 0) return true;
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string& last_read,
                     const Json::exception& error) {
        error_ = error.what();
        // The parser's last read bytes may run through a stand-in, which the text doesn't hold.
        if (!prepared_.text.empty()) {
            const std::string quoted = "; last read: '" + last_read + "'";
            if (const std::size_t at = error_.find(quoted); at != std::string::npos) {
                error_.erase(at, quoted.size());
            }
        }
        fault_.reason = error_;
        // "[json.exception.parse_error.101] parse error at line 2, column 0: " is left out.
        if (fault_.reason.starts_with("[json.exception.")) {
            std::size_t start = fault_.reason.find("] ") + 2;
            if (fault_.reason.compare(start, 11, "parse error") == 0) {
                start = fault_.reason.find(": ", start) + 2;
            }
            fault_.reason.erase(0, start);
        }
        // `position` counts the bytes read up to and including the one that failed.
        fault_.byte = position == 0 ? 0 : position - 1;
        error_ += " (at byte " + std::to_string(position) + ")";
        return false;
    }

    const ParseFault& fault() const { return fault_; }

    Json& result() { return result_; }
    const std::string& error() const { return error_; }

  private:
    // The real value of the literal with this ordinal, where the parser read a stand-in.
    static std::string* replacement(std::vector<Replacement>& replacements, std::size_t& next,
                                    std::size_t ordinal) {
        if (next == replacements.size() || replacements[next].ordinal != ordinal) return nullptr;
        return &replacements[next++].text;
    }

    void take_string(string_t& value) {
        if (std::string* real = replacement(prepared_.strings, next_string_, strings_++)) {
            value = std::move(*real);
        }
    }

    // A big integer keeps its digits, so that it is written back exactly as it was read.
    bool add_number(Json value) {
        // A '0' that stands for an element left unbuilt.
        if (jumps_ && *jumps_ > taken_) return add(deferred_value(unbuilt_[taken_++]));
        std::string* digits = replacement(prepared_.integers, next_integer_, numbers_++);
        if (digits) return add(big_integer(*digits));
        return add(std::move(value));
    }

    // The parser has just read the opening bracket.
    bool open(Json::value_t kind) {
        if (skipped_depth_ > 0 || (!open_.empty() && open_.back().deferring)) {
            const std::size_t depth = ++skipped_depth_;
            if (depth == 1) {
                skipped_ = {offset() - 1, 0, replacements()};
                skipped_is_object_ = kind == Json::value_t::object;
                skipped_key_is_elements_ = false;
                skipped_elements_.clear();
            } else if (depth == 2 && skipped_is_object_ && skipped_key_is_elements_ &&
                       kind == Json::value_t::array) {
                in_skipped_elements_ = true;
            } else if (depth == 3 && in_skipped_elements_) {
                skipped_element_ = {offset() - 1, 0, replacements()};
            }
            return true;
        }
        const bool elements = text_ && kind == Json::value_t::array && open_.size() == 1 &&
                              open_[0].value.is_object() && open_[0].key == "elements";
        open_.push_back({Json(kind), {}, {}, {}, elements});
        return true;
    }

    // The parser has just read the closing bracket.
    bool close() {
        if (skipped_depth_ > 0) {
            const std::size_t depth = skipped_depth_--;
            if (depth == 3 && in_skipped_elements_) {
                skipped_elements_.push_back(finished(skipped_element_));
            } else if (depth == 2) {
                in_skipped_elements_ = false;
            } else if (depth == 1) {
                const Span span = finished(skipped_);
                // A smaller one is built whole: one parse costs less than many.
                if (span.length < UNBUILT_ELEMENTS_BYTES) skipped_elements_.clear();
                return add(deferred_value(span, skipped_elements_));
            }
            return true;
        }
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

    // Where the parser has read to; what replacements it has been given so far.
    std::uint64_t offset() const { return static_cast<std::size_t>(*read_ - text_); }
    std::uint64_t replacements() const { return next_string_ + next_integer_; }
    // A span opened with the replacements before it, closed by the bracket just read.
    Span finished(Span span) const {
        span.length = offset() - span.begin;
        span.stand_ins = replacements() != span.stand_ins;
        return span;
    }

    bool add(Json value) {
        if (skipped_depth_ > 0) return true;
        if (open_.empty()) {
            result_ = std::move(value);
            return true;
        }
        OpenContainer& top = open_.back();
        if (top.value.is_array()) {
            top.value.get_ref<Json::array_t&>().push_back(std::move(value));
            return true;
        }
        std::vector<std::pair<std::string, Json>>& members = top.members;
        std::size_t place = members.size();
        if (members.size() < INDEXED_MEMBERS) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == top.key) {
                    place = i;
                    break;
                }
            }
        } else {
            if (top.places.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) top.places[members[i].first] = i;
            }
            place = top.places.try_emplace(top.key, members.size()).first->second;
        }
        if (place == members.size()) {
            members.emplace_back(std::move(top.key), std::move(value));
        } else {
            members[place].second = std::move(value);
        }
        return true;
    }

    PreparedText& prepared_;
    const char* text_;
    const char* const* read_;
    std::size_t skipped_depth_ = 0;  // the open containers of the one being left unbuilt
    // That one, and of its "elements" the containers (one of them being read): their spans, the
    // replacements taken before them in place of stand_ins until they close.
    Span skipped_{};
    bool skipped_is_object_ = false;
    bool skipped_key_is_elements_ = false;
    bool in_skipped_elements_ = false;
    Span skipped_element_{};
    std::vector<Span> skipped_elements_;
    // Building a container whose elements are left unbuilt: their spans, the '0's that stood
    // for them so far, and those taken.
    const Span* unbuilt_ = nullptr;
    const std::size_t* jumps_ = nullptr;
    std::size_t taken_ = 0;
    ParseFault fault_;
    std::size_t strings_ = 0;  // the strings and numbers read so far
    std::size_t numbers_ = 0;
    std::size_t next_string_ = 0;  // the first replacement not yet taken
    std::size_t next_integer_ = 0;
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

void AnswerWriter::put_escape(std::uint32_t unit) {
    constexpr char HEX[] = "0123456789abcdef";
    text_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text_ += HEX[(unit >> shift) & 0xF];
}

void AnswerWriter::put_string(std::string_view utf8) {
    text_ += '"';
    std::size_t at = 0;
    while (at < utf8.size()) {
        // Leniently: an encoded surrogate gives the surrogate itself, as a Python string can
        // hold one; an ill-formed sequence gives U+FFFD for its longest valid beginning.
        const Utf8Char read = read_utf8(utf8, at, true);
        const std::uint32_t point = read.point;
        at += read.length;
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

std::optional<Json> parse_json(std::string_view text, std::string& error, ParseFault* fault,
                               bool defer_elements) {
    // nlohmann would skip a byte-order mark silently; a description must not begin with one.
    if (text.starts_with(BYTE_ORDER_MARK)) {
        error = "the text begins with a byte-order mark (at byte 1)";
        if (fault) *fault = {0, "the text begins with a byte-order mark", true};
        return std::nullopt;
    }
    PreparedText prepared = prepare(text);
    const std::string_view parsed = prepared.text.empty() ? text : std::string_view(prepared.text);
    const char* read = parsed.data();
    TreeBuilder builder(prepared, defer_elements ? parsed.data() : nullptr, &read);
    const bool parsed_well =
        defer_elements ? Json::sax_parse(TextIterator(parsed.data(), 0, &read),
                                         TextIterator(parsed.data(), parsed.size(), &read),
                                         &builder, Json::input_format_t::json, true, false)
                       : Json::sax_parse(parsed, &builder, Json::input_format_t::json, true, false);
    if (!parsed_well) {
        error = builder.error();
        if (fault) *fault = builder.fault();
        // The parser's count runs one past the end where the text ends too early.
        if (fault) fault->byte = std::min(fault->byte, text.size());
        return std::nullopt;
    }
    // nlohmann takes a NUL byte outside a string for the end of the input, so a text that
    // parsed up to one still has bytes after its value.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error =
            "syntax error: a NUL byte after the value (at byte " + std::to_string(nul + 1) + ")";
        if (fault) *fault = {nul, "syntax error: a NUL byte after the value"};
        return std::nullopt;
    }
    return std::move(builder.result());
}

bool is_deferred(const Json& value) {
    return value.is_binary() && value.get_binary().has_subtype() &&
           value.get_binary().subtype() == DEFERRED_SUBTYPE;
}

Json build_deferred(std::string_view text, const Json& deferred) {
    const auto& bytes = deferred.get_binary();
    std::vector<Span> spans(bytes.size() / sizeof(Span));
    std::memcpy(spans.data(), bytes.data(), sizeof(Span) * spans.size());
    const Span& span = spans.front();
    const std::string_view part = text.substr(span.begin, span.length);
    if (spans.size() > 1 && span.stand_ins == 0) {
        // Its elements stay unbuilt, each read as a '0' in its place: their text is not read
        // again.
        PreparedText none;
        TreeBuilder builder(none);
        std::size_t jumps = 0;
        const Span* first = spans.data() + 1;
        const Span* end = spans.data() + spans.size();
        builder.leave_unbuilt(first, &jumps);
        Json::sax_parse(TextIterator(text.data(), span.begin, first, end, &jumps),
                        TextIterator(text.data(), span.begin + span.length, end, end, &jumps),
                        &builder, Json::input_format_t::json, true, false);
        return std::move(builder.result());
    }
    // The literal pass only where the span holds a literal that needs a stand-in.
    PreparedText prepared = span.stand_ins != 0 ? prepare(part) : PreparedText{};
    TreeBuilder builder(prepared);
    const std::string_view parsed = prepared.text.empty() ? part : std::string_view(prepared.text);
    // The span parsed as a part of the whole text.
    Json::sax_parse(parsed, &builder, Json::input_format_t::json, true, false);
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

std::string message_text(const Json* value, bool quoted) {
    std::string text =
        quoted && value && value->is_string() ? to_answer_text(*value) : display_text(value);
    if (text.size() <= MESSAGE_VALUE_LENGTH) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = read_utf8(text, end, true).length;
        if (end + length > MESSAGE_VALUE_LENGTH) break;
        end += length;
    }
    text.resize(end);
    return text + "...";
}

std::string quoted_text(std::string_view text) {
    const Json shown(std::string{text});
    return message_text(&shown, true);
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

bool equal_values(const Json& a, const Json& b) {
    std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        if (!left->is_structured() && !right->is_structured()) {
            // Two scalars: nlohmann's comparison walks nothing.
            if (*left != *right) return false;
            continue;
        }
        if (left->type() != right->type() || left->size() != right->size()) return false;
        if (left->is_array()) {
            const auto& items = left->get_ref<const Json::array_t&>();
            const auto& others = right->get_ref<const Json::array_t&>();
            for (std::size_t i = 0; i < items.size(); ++i)
                pending.emplace_back(&items[i], &others[i]);
            continue;
        }
        const Members& members = members_of(*left);
        const Members& others = members_of(*right);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].first != others[i].first) return false;
            pending.emplace_back(&members[i].second, &others[i].second);
        }
    }
    return true;
}
