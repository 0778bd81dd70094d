// What the checker says about a description that isn't JSON: where the fault is, and a hint for
// an author's usual slips (a comma too many or too few, a missing quotation mark, a comment, a
// byte-order mark), found by looking at the text around the byte where the parser stopped.
#pragma once

#include <string>
#include <string_view>

#include "check/positions.hpp"
#include "core/json.hpp"

struct SyntaxFault {
    TextPlace place;
    std::string hint;  // empty where the slip is none of the usual ones
};

SyntaxFault explain_syntax_fault(std::string_view text, const ParseFault& fault);
