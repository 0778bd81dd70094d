// The one factor by which the dialog's pixel amounts grow on a display of more than 96 dots
// per inch: the window's size, paddings, wrap lengths, margins. Fonts are sized in points,
// which the toolkit already turns into more pixels on such a display; with the pixel amounts
// grown by the same factor, the dialog keeps its look and its line breaks, only sharper.
#pragma once

namespace display_scale {

// The resolution at which the description's and the program's pixel amounts hold as given.
constexpr double REFERENCE_DPI = 96;
// The factor moves in quarters: the steps of Windows' own scale setting (125 %, 150 %, ...).
// An X screen's resolution is measured from its size in millimetres and is rarely a round
// number (Xvfb's default screen measures 99.9 DPI): within an eighth of a step it counts as
// the step.
constexpr double STEPS_PER_UNIT = 4;

// The factor for a display of `dpi` dots per inch: at least 1, so that a display that reports
// a low resolution (a guessed size in millimetres) keeps the dialog's sizes as given.
constexpr double from_dpi(double dpi) {
    const double steps = dpi / REFERENCE_DPI * STEPS_PER_UNIT;
    const double rounded = static_cast<double>(static_cast<long long>(steps + 0.5));
    return rounded < STEPS_PER_UNIT ? 1.0 : rounded / STEPS_PER_UNIT;
}

// A whole pixel amount at 96 DPI, on a display of factor `scale`, rounded to whole pixels.
constexpr long long scaled(long long amount, double scale) {
    const double exact = static_cast<double>(amount) * scale;
    return static_cast<long long>(exact < 0 ? exact - 0.5 : exact + 0.5);
}

}  // namespace display_scale
