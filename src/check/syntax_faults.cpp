#include "check/syntax_faults.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// A piece of the text as an author sees it. Read leniently: a string may stop at a line break,
// and a run of anything else but blanks, brackets and punctuation is one word.
struct Token {
    enum Kind { string, unclosed_string, word, comment, punctuation } kind;
    std::size_t start;
    std::size_t end;  // one past the last byte; an unclosed string's is where it stops
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_punctuation(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',';
}

Token read_token(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '"') {
        std::size_t end = at + 1;
        while (end < text.size() && text[end] != '"' &&
               static_cast<unsigned char>(text[end]) >= 0x20) {
            end += text[end] == '\\' ? 2 : 1;
        }
        if (end < text.size() && text[end] == '"') return {Token::string, at, end + 1};
        return {Token::unclosed_string, at, std::min(end, text.size())};
    }
    if (is_punctuation(c)) return {Token::punctuation, at, at + 1};
    if (c == '/' && at + 1 < text.size() && (text[at + 1] == '/' || text[at + 1] == '*')) {
        return {Token::comment, at, at + 2};
    }
    std::size_t end = at + 1;
    while (end < text.size() && !is_blank(text[end]) && !is_punctuation(text[end]) &&
           text[end] != '"') {
        ++end;
    }
    return {Token::word, at, end};
}

bool is_literal(std::string_view word) {
    return word == "true" || word == "false" || word == "null" || word[0] == '-' ||
           (word[0] >= '0' && word[0] <= '9');
}

// "tru", "False", "NULL": one of the three words misspelt, not a text without quotes.
bool is_misspelt_literal(std::string_view word) {
    for (std::string_view literal : {"true", "false", "null"}) {
        if (word.size() > literal.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < word.size(); ++i) {
            same = same && std::tolower(static_cast<unsigned char>(word[i])) == literal[i];
        }
        if (same) return true;
    }
    return false;
}

bool ends_value(const Token& token, std::string_view text) {
    if (token.kind == Token::string || token.kind == Token::word) return true;
    return token.kind == Token::punctuation &&
           (text[token.start] == '}' || text[token.start] == ']');
}

bool starts_value(const Token& token, std::string_view text) {
    if (token.kind == Token::string || token.kind == Token::word) return true;
    return token.kind == Token::punctuation &&
           (text[token.start] == '{' || text[token.start] == '[');
}

// The hint for the fault in `at`, the token that holds the byte where the parser stopped, after
// `before` (and the one before that, `earlier`); `place` moves to where the slip is.
std::string hint_at(std::string_view text, const Token& at, const Token* before,
                    const Token* earlier, bool in_object, std::size_t& place) {
    const char first = text[at.start];
    switch (at.kind) {
        case Token::unclosed_string:
            place = at.end;
            return at.end < text.size()
                       ? "the string runs to the end of the line: a closing \" is missing"
                       : "the string runs to the end of the text: a closing \" is missing";
        case Token::comment:
            return "JSON has no comments: remove it";
        case Token::word: {
            const std::string_view word = text.substr(at.start, at.end - at.start);
            if (first == '\'') return "JSON strings take double quotes: \"...\"";
            if (is_literal(word)) break;
            if (is_misspelt_literal(word))
                return "true, false and null are written in full, in small letters";
            return "a quotation mark is missing: texts and keys are written in \"...\"";
        }
        default:
            break;
    }
    if (before == nullptr) return "";
    const char previous = text[before->start];
    if (before->kind == Token::punctuation && previous == ',' && (first == '}' || first == ']')) {
        place = before->start;
        return "a comma before a closing bracket: remove it";
    }
    if (starts_value(at, text) && ends_value(*before, text)) {
        // A key is a string just inside an object or after one of its commas.
        const bool after_key = in_object && before->kind == Token::string && earlier &&
                               earlier->kind == Token::punctuation &&
                               (text[earlier->start] == '{' || text[earlier->start] == ',');
        return after_key ? "a colon is missing after the key" : "a comma is missing before it";
    }
    return "";
}

// The place and the hint of a fault in `token`, after the tokens `seen`, inside the brackets
// `open`.
SyntaxFault explain_token(std::string_view text, const Token& token, const std::vector<Token>& seen,
                          const std::vector<char>& open) {
    std::size_t place = token.start;
    const Token* before = seen.empty() ? nullptr : &seen.back();
    const Token* earlier = seen.size() < 2 ? nullptr : &seen[seen.size() - 2];
    const bool in_object = !open.empty() && open.back() == '{';
    if (open.empty() && before != nullptr) {
        return {place_of_byte(text, place),
                "the description ends with the } that closes its first {: remove what follows"};
    }
    std::string hint = hint_at(text, token, before, earlier, in_object, place);
    return {place_of_byte(text, place), std::move(hint)};
}

}  // namespace

SyntaxFault explain_syntax_fault(std::string_view text, const ParseFault& fault) {
    if (fault.byte_order_mark) {
        return {{1, 1}, "save the file as UTF-8 without a byte-order mark"};
    }
    std::vector<Token> seen;
    std::vector<char> open;  // the brackets not yet closed
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && is_blank(text[at])) ++at;
        if (at >= text.size() || at > fault.byte) break;
        const Token token = read_token(text, at);
        const bool holds_fault = fault.byte < token.end ||
                                 (token.kind == Token::unclosed_string && fault.byte == token.end);
        if (holds_fault) {
            // The parser reads "tru}" up to the bracket: the word before it is at fault.
            if (!seen.empty() && seen.back().kind == Token::word && seen.back().end == at &&
                !is_literal(text.substr(seen.back().start, seen.back().end - seen.back().start))) {
                const Token word = seen.back();
                seen.pop_back();
                return explain_token(text, word, seen, open);
            }
            return explain_token(text, token, seen, open);
        }
        if (token.kind == Token::punctuation) {
            const char c = text[token.start];
            if (c == '{' || c == '[') open.push_back(c);
            if ((c == '}' || c == ']') && !open.empty()) open.pop_back();
        }
        // Only the last three tokens are ever looked at: a long text costs no list of them all.
        if (seen.size() == 3) seen.erase(seen.begin());
        seen.push_back(token);
        at = token.end;
    }
    SyntaxFault result{place_of_byte(text, fault.byte), ""};
    if (fault.byte >= text.size() && !open.empty()) {
        result.hint = std::string("the text ends too early: a closing ") +
                      (open.back() == '{' ? "}" : "]") + " is missing";
    }
    return result;
}
