// Where each kind of element sits on its panel's grid, in the content panel (vertical
// placement, one grid row per element) and in a row frame (horizontal placement).
#pragma once

#include "core/readings.hpp"

enum class Kind { text, button, image, separator, row, input, progress, failure };

// An element's index is its row in the content panel and its row or column in a row frame, so a
// list shows its first GRID_SLOTS elements (core/readings.hpp).

struct GridPlace {
    int row;
    int column;
    int column_span;
    const char* sticky;
    int padx;  // pixels at 96 DPI, scaled where the widget is placed (App::place)
    int pady;
};

// Only texts, buttons and progress bars stand side by side in a row frame; every other kind
// keeps its vertical place there too. A progress bar fills its cell's width.
constexpr GridPlace grid_place(Kind kind, int index, bool horizontal) {
    if (horizontal && kind == Kind::progress) return {0, index, 1, "ew", 0, 10};
    const bool side_by_side = horizontal && (kind == Kind::text || kind == Kind::button);
    if (side_by_side) return {0, index, 1, "w", 0, 10};
    switch (kind) {
        case Kind::progress:
        case Kind::button:
        case Kind::separator:
        case Kind::input:
            return {index, 0, 3, "we", 0, 10};
        case Kind::row:
            return {index, 0, 3, "ew", 0, 10};
        default:
            return {index, 0, 3, "w", 0, 10};
    }
}
