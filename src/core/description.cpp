#include "core/description.hpp"

#include <algorithm>
#include <string_view>

#include "core/utf8.hpp"
#include "platform/platform.hpp"

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
constexpr const char* FALLBACK_TEXT = "VORQ Agent UI started without configuration file";
constexpr const char* BYTE_ORDER_MARK_DETAIL = "the file begins with a byte-order mark";

}  // namespace

bool reads_as_utf8(std::string_view bytes) {
    // Pure ASCII and empty input give false and go to the system decoder. The bytes C3 A9 give
    // true, a lone E9 false, since it starts a sequence that never ends.
    const bool multi_byte =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    return multi_byte && find_invalid_utf8(bytes) == std::string_view::npos;
}

std::optional<Json> read_description(const std::string& path, std::vector<std::string>& details,
                                     std::string* decoded, std::optional<ParseFault>* fault,
                                     bool defer_elements) {
    std::string error;
    std::optional<std::string> bytes = platform::read_file(path, error);
    if (!bytes) {
        details = {error};
        return std::nullopt;
    }
    // Checked before and after decoding: in a legacy code page the mark's bytes decode to
    // other characters, and some encoding could decode other bytes to U+FEFF.
    if (bytes->starts_with(BYTE_ORDER_MARK)) {
        details = {BYTE_ORDER_MARK_DETAIL};
        if (fault) *fault = ParseFault{0, BYTE_ORDER_MARK_DETAIL, true};
        return std::nullopt;
    }
    // The bytes are the text where they read as UTF-8: taken, not copied, as a description
    // may be tens of megabytes.
    std::optional<std::string> text =
        reads_as_utf8(*bytes) ? std::move(bytes) : platform::decode_system_text(*bytes, error);
    bytes.reset();
    if (!text) {
        details = {error};
        return std::nullopt;
    }
    if (text->starts_with(BYTE_ORDER_MARK)) {
        details = {BYTE_ORDER_MARK_DETAIL};
        if (fault) *fault = ParseFault{0, BYTE_ORDER_MARK_DETAIL, true};
        return std::nullopt;
    }
    ParseFault parse_fault;
    std::optional<Json> description = parse_json(*text, error, &parse_fault, defer_elements);
    if (decoded) *decoded = std::move(*text);
    if (!description) {
        details = {error};
        if (fault) *fault = std::move(parse_fault);
    }
    return description;
}

Json fallback_description() {
    Json text = Json::object();
    text["type"] = "text";
    text["text"] = FALLBACK_TEXT;
    Json description = Json::object();
    description["elements"] = Json::array();
    description["elements"].push_back(std::move(text));
    return description;
}
