// The colours that the dialog's styles give where the description sets none; the checker
// weighs a description's own colours against them.
#pragma once

// The window options' `background` and `foreground`: of labels, entries and frames.
inline constexpr const char* DEFAULT_BACKGROUND = "white";
inline constexpr const char* DEFAULT_FOREGROUND = "#696969";
// A "Heading" text keeps its own text colour, whatever the window's foreground.
inline constexpr const char* HEADING_FOREGROUND = "#434343";
// Buttons: their text, their background, under the pointer and disabled.
inline constexpr const char* BUTTON_FOREGROUND = "white";
inline constexpr const char* BUTTON_BACKGROUND = "#0271b9";
inline constexpr const char* BUTTON_ACTIVE_BACKGROUND = "#005287";
inline constexpr const char* BUTTON_DISABLED_BACKGROUND = "#696969";
// A progress bar's trough, under the bar in the buttons' colour.
inline constexpr const char* PROGRESS_TROUGH = "#e6e6e6";
