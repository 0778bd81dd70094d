#include "check/positions.hpp"

#include <algorithm>
#include <vector>

#include "core/utf8.hpp"

namespace {

// A container being read; its pointer is the first `length` bytes of the scanner's path.
struct Open {
    bool object;
    std::size_t length;
    std::size_t items = 0;  // arrays: the index of the next item
};

class Scanner {
  public:
    Scanner(std::string_view text, const std::unordered_set<std::string>& wanted)
        : text_(text), wanted_(wanted) {
        for (const std::string& pointer : wanted) {
            longest_ = std::max(longest_, pointer.size());
            for (std::size_t end = pointer.find('/'); end != std::string::npos;
                 end = pointer.find('/', end + 1)) {
                prefixes_.insert(pointer.substr(0, end));
            }
            prefixes_.insert(pointer);
        }
    }

    std::unordered_map<std::string, TextPlace> run() {
        std::vector<Open> open;
        skip_blanks();
        place(here());
        bool expect_value = true;
        while (at_ < text_.size()) {
            skip_blanks();
            if (at_ >= text_.size()) break;
            const char c = text_[at_];
            if (expect_value) {
                if (c == '{' || c == '[') {
                    // The path names the value being read: the new container. Where it leads
                    // to no wanted value, the container is passed over whole.
                    if (path_.size() > longest_ || !prefixes_.count(path_)) {
                        skip_container();
                        expect_value = false;
                        continue;
                    }
                    open.push_back({c == '{', path_.size()});
                    advance();
                    expect_value = (c == '[');
                    if (c == '[') {
                        skip_blanks();
                        if (at_ < text_.size() && text_[at_] == ']') continue;
                        enter(open.back(), std::to_string(open.back().items));
                        place(here());
                    }
                    continue;
                }
                if (c == ']' || c == '}') {
                    expect_value = false;  // an empty container closes below
                } else {
                    skip_scalar();
                    expect_value = false;
                    continue;
                }
            }
            if (c == ',') {
                advance();
                if (!open.empty() && !open.back().object) {
                    ++open.back().items;
                    skip_blanks();
                    enter(open.back(), std::to_string(open.back().items));
                    place(here());
                    expect_value = true;
                }
                continue;
            }
            if (c == '"' && !open.empty() && open.back().object) {
                const TextPlace key_place = here();
                enter(open.back(), pointer_token(read_string()));
                place(key_place);
                skip_blanks();
                if (at_ < text_.size() && text_[at_] == ':') advance();
                expect_value = true;
                continue;
            }
            if (c == '}' || c == ']') {
                advance();
                if (!open.empty()) open.pop_back();
                expect_value = false;
                continue;
            }
            advance();  // nothing else occurs in a text that parsed
        }
        return std::move(places_);
    }

  private:
    // Makes the path name the member or item `token` of `container`. One path serves every
    // depth, so that a deeply nested text costs no copy of its pointers.
    void enter(const Open& container, const std::string& token) {
        // Cuts the path back to the container's own pointer, dropping the previous sibling and
        // whatever was nested in it. With length 2, "/a/0/x" becomes "/a" and then "/a/1".
        path_.resize(container.length);
        path_ += '/';
        path_ += token;
    }

    // Only a path no longer than a wanted pointer can be one.
    void place(TextPlace at) {
        // The length test comes first and spares hashing a long path. Assignment, unlike an
        // insertion, lets a repeated key replace the earlier place.
        if (path_.size() <= longest_ && wanted_.count(path_)) places_[path_] = at;
    }

    TextPlace here() const { return {line_, column_}; }

    // One character on: a byte that begins a UTF-8 sequence starts a new column.
    void advance() {
        const auto c = static_cast<unsigned char>(text_[at_++]);
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;
        }
    }

    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            advance();
        }
    }

    void skip_scalar() {
        if (text_[at_] == '"') {
            skip_string();
            return;
        }
        while (at_ < text_.size() &&
               std::string_view(",]} \t\r\n").find(text_[at_]) == std::string_view::npos) {
            advance();
        }
    }

    // From an opening bracket to just after the one that closes it.
    void skip_container() {
        std::size_t depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                skip_string();
                continue;
            }
            advance();
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return;
            }
        }
    }

    void skip_string() {
        advance();  // the opening quotation mark
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] == '\\' && at_ + 1 < text_.size()) advance();
            advance();
        }
        if (at_ < text_.size()) advance();  // the closing quotation mark
    }

    // Reads up to four hexadecimal digits without checking them, which holds only for an accepted
    // text: "00e9" gives 0xE9.
    unsigned hex4() {
        unsigned code = 0;
        for (int i = 0; i < 4 && at_ < text_.size(); ++i) {
            const char c = text_[at_];
            code = code * 16 + static_cast<unsigned>(c <= '9'   ? c - '0'
                                                     : c <= 'F' ? c - 'A' + 10
                                                                : c - 'a' + 10);
            advance();
        }
        return code;
    }

    // A string token, unescaped as the description reader does: a lone surrogate in its
    // three-byte form, so that a key of one is placed as any other.
    std::string read_string() {
        std::string out;
        advance();  // the opening quotation mark
        while (at_ < text_.size() && text_[at_] != '"') {
            if (text_[at_] != '\\') {
                out += text_[at_];
                advance();
                continue;
            }
            advance();
            const char escape = text_[at_];
            advance();
            switch (escape) {
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = hex4();
                    // A high surrogate joins the low one that follows: D83D and DE00 give 0x10000
                    // + (0x3D << 10) + 0x200 = 0x1F600.
                    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        const std::size_t mark = at_;
                        const TextPlace place = here();
                        advance();
                        advance();
                        const unsigned low = hex4();
                        if (low >= 0xDC00 && low < 0xE000) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            // The second escape is no low surrogate, so go back to its backslash
                            // and let the loop read it by itself. Line and column must go back
                            // too, or its characters would be counted twice.
                            at_ = mark;
                            line_ = place.line;
                            column_ = place.column;
                        }
                    }
                    append_utf8(out, code);
                    break;
                }
                // The quotation mark, the backslash and the slash stand for themselves.
                default:
                    out += escape;
                    break;
            }
        }
        if (at_ < text_.size()) advance();  // the closing quotation mark
        return out;
    }

    std::string_view text_;
    const std::unordered_set<std::string>& wanted_;
    std::size_t longest_ = 0;
    std::unordered_set<std::string> prefixes_;  // the wanted pointers and those that lead to them
    std::string path_;                          // the pointer of the value being read
    std::unordered_map<std::string, TextPlace> places_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
};

}  // namespace

// Works in one pass over the characters, so the "~" of an escape just written isn't escaped again:
// "a/b~c" becomes "a~1b~0c".
std::string pointer_token(std::string_view key) {
    std::string token;
    token.reserve(key.size());
    for (char c : key) {
        if (c == '~') {
            token += "~0";
        } else if (c == '/') {
            token += "~1";
        } else {
            token += c;
        }
    }
    return token;
}

TextPlace place_of_byte(std::string_view text, std::size_t byte) {
    TextPlace place{1, 1};
    const std::size_t end = std::min(byte, text.size());
    for (std::size_t at = 0; at < end; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    return place;
}

std::unordered_map<std::string, TextPlace> value_places(
    std::string_view text, const std::unordered_set<std::string>& wanted) {
    return Scanner(text, wanted).run();
}
