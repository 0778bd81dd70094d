// Colours as the checker sees them without a display: Tk's own colour table and hexadecimal
// forms, and how well a text colour stands out from its background.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// 0xRRGGBB of a colour that Tk takes without a display: "#rgb", "#rrggbb", "#rrrgggbbb",
// "#rrrrggggbbbb", or a name of Tk's table (letter case doesn't count, a blank may stand where
// two words meet: "alice blue"; a number picks a variant: "azure3", "gray0" to "gray100").
std::optional<std::uint32_t> colour_rgb(std::string_view colour);

// The name of Tk's table nearest an unknown colour, when it is near enough to be what was meant.
std::string nearest_colour_name(std::string_view colour);

// WCAG 2.x contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast_ratio(std::uint32_t a, std::uint32_t b);

// The ratio below which WCAG 2.x finds normal-sized text hard to read (its level AA).
inline constexpr double READABLE_CONTRAST = 4.5;
