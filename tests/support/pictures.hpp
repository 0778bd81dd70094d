// Pictures made by the tests: small valid ones of one colour, and headers that declare more
// than they hold.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support {

using Rgb = std::array<unsigned char, 3>;

// A PNG of one colour, its pixels in stored (uncompressed) deflate blocks.
std::string solid_png(std::uint32_t width, std::uint32_t height, Rgb colour);

// The 8-byte signature and an IHDR chunk declaring `width` by `height` (8-bit RGB), and no
// pixels.
std::string png_header(std::uint32_t width, std::uint32_t height);

// A GIF whose logical screen is `screen_width` by `screen_height` and whose one frame, at its
// top left, is `frame_width` by `frame_height`, all of `colour`. The frame's data holds its
// pixels when it has at most 65536 of them, and none beyond, so that a declared size costs the
// test nothing.
std::string solid_gif(std::uint16_t screen_width, std::uint16_t screen_height,
                      std::uint16_t frame_width, std::uint16_t frame_height, Rgb colour);

// A binary PPM (P6) of one colour.
std::string solid_ppm(std::uint32_t width, std::uint32_t height, Rgb colour);

// The pixels of a binary PPM (P6), as a screenshot gives them, row by row; nothing for any other
// format. Samples of two bytes keep their high byte.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
std::optional<Picture> read_ppm(const std::string& bytes);

// The smallest rectangle of a picture that holds every pixel of one colour, and how many there
// are.
struct ColourBox {
    int left = 0;
    int top = 0;
    int right = 0;  // past the last column
    int bottom = 0;
    int pixels = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    int centre_x() const { return (left + right) / 2; }
    int centre_y() const { return (top + bottom) / 2; }
};
// Nothing when the colour is not in the picture.
std::optional<ColourBox> find_colour(const Picture& picture, const Rgb& colour);

}  // namespace support
