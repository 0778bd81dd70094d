// The font override that a text's or button's options ask for.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

// What the override takes from the element's named style where the options give nothing.
struct StyleFont {
    std::string family;
    long long size = 0;  // points
};

// The words of a Tk font description when the options ask for an override (any of `font`,
// `fontsize`, `fontstyle` or `fontweight` set) and give it anything to shape; else nothing,
// and the named style's font stays.
//
// The family is `font`, else the style's. The size is `fontsize`; without it the style's size
// when style words follow (Tk reads the size before any style word), else no size (Tk's
// default). The style words are those of `fontstyle` and of a string `fontweight` that Tk
// knows (normal, bold, roman, italic, underline, overstrike); any other word is left out with
// an Invalid line, keeping family and size. A `fontweight` that is no string asks for the
// override and shapes nothing. The style's own weight and slant never enter: the label's
// font replaces its style's whole. `style` is asked only when needed.
std::optional<std::vector<std::string>> font_override(const Json& options,
                                                      const std::function<StyleFont()>& style);
