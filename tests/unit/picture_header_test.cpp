// The picture header reader and the size limits, on pictures made here.
#include "content/picture_header.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/pictures.hpp"

namespace {

using support::png_header;
using support::solid_gif;
using support::solid_png;

constexpr support::Rgb GREY = {128, 128, 128};
constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();

struct HeaderCase {
    const char* name;
    std::string bytes;
    const char* format;  // null: no header is read
    PictureSize size;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.name;
}

// A PNG chunk without its CRC, which the reader does not check.
std::string chunk(const std::string& type, const std::string& data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(length >> shift);
    return out + type + data + "CRC!";
}

const std::string PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// The signature and IHDR chunk of png_header(width, height), after `before`.
std::string png_with(const std::string& before, std::uint32_t width, std::uint32_t height) {
    return PNG_SIGNATURE + before + png_header(width, height).substr(8);
}

// A GIF of a 16x16 screen, with what stands between the screen's fields and the trailer.
std::string gif_with(const std::string& blocks, const std::string& colour_table_flag = "\0") {
    return std::string("GIF89a\x10\0\x10\0", 10) + colour_table_flag + std::string("\0\0", 2) +
           blocks + ";";
}

// An image descriptor at the top left and its (empty) data.
std::string frame(std::uint16_t width, std::uint16_t height) {
    std::string out = ",";
    out += std::string(4, '\0');
    for (std::uint16_t side : {width, height}) {
        out += static_cast<char>(side & 0xFF);
        out += static_cast<char>(side >> 8);
    }
    return out + std::string("\0\x02\0", 3);
}

class PictureHeaderReader : public testing::TestWithParam<HeaderCase> {};

TEST_P(PictureHeaderReader, FormatAndSize) {
    const HeaderCase& c = GetParam();
    std::optional<PictureHeader> header = read_picture_header(c.bytes);
    if (c.format == nullptr) {
        EXPECT_FALSE(header) << header->format;
        return;
    }
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, c.format);
    EXPECT_EQ(header->size.width, c.size.width);
    EXPECT_EQ(header->size.height, c.size.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureHeaderReader,
    testing::Values(
        HeaderCase{"png", solid_png(32, 8, GREY), "png", {32, 8}},
        HeaderCase{"png_header_only", png_header(40000, 3), "png", {40000, 3}},
        HeaderCase{"png_largest", png_header(0xFFFFFFFF, 1), "png", {0xFFFFFFFF, 1}},
        // Tk skips ancillary chunks before the first one that it handles.
        HeaderCase{"png_ancillary_first",
                   png_with(chunk("tEXt", "a=b"), 30000, 30000),
                   "png",
                   {30000, 30000}},
        HeaderCase{"png_critical_first", png_with(chunk("IDAT", "x"), 1, 1), nullptr, {}},
        HeaderCase{"png_cut_in_ihdr", png_header(1, 1).substr(0, 20), nullptr, {}},
        HeaderCase{"png_signature_only", PNG_SIGNATURE, nullptr, {}},
        HeaderCase{"gif", solid_gif(32, 20, 32, 20, GREY), "gif", {32, 20}},
        HeaderCase{"gif87a", "GIF87a" + solid_gif(7, 5, 7, 5, GREY).substr(6), "gif", {7, 5}},
        HeaderCase{"gif_screen_beyond", solid_gif(30000, 30000, 1, 1, GREY), "gif", {30000, 30000}},
        HeaderCase{"gif_frame_beyond", solid_gif(16, 16, 20000, 2, GREY), "gif", {20000, 2}},
        HeaderCase{"gif_second_frame_beyond",
                   gif_with(frame(4, 4) + frame(5000, 5000)),
                   "gif",
                   {5000, 5000}},
        // Extensions are skipped whole, a frame in a comment is none, and a byte that starts
        // no block is skipped.
        HeaderCase{
            "gif_extensions_hold_no_frame",
            gif_with(std::string("!\xf9\x04\x01\0\0\0\0!\xfe\x0a,\0\0\0\0\xff\xff\xff\xff\0\0",
                                 22) +
                     frame(4, 4)),
            "gif",
            {16, 16}},
        HeaderCase{
            "gif_frame_after_stray_bytes", gif_with("xyz" + frame(17000, 1)), "gif", {17000, 1}},
        // A colour table holds any bytes; what looks like a frame in it is none.
        HeaderCase{"gif_colour_table_is_no_frame",
                   gif_with(std::string(",\0\0\0\0\xff\xff", 7), "\x80"),
                   "gif",
                   {16, 16}},
        HeaderCase{
            "gif_frame_cut_short", gif_with(frame(30000, 30000).substr(0, 6)), "gif", {16, 16}},
        HeaderCase{"gif_cut_in_screen", std::string("GIF89a\x10\0\x10", 9), nullptr, {}},
        HeaderCase{"ppm", support::solid_ppm(32, 4, GREY), "ppm", {32, 4}},
        HeaderCase{"pgm_with_comments", "# made here\n P5 #w\n 7 #h\n\t9 255 ...", "ppm", {7, 9}},
        HeaderCase{"ppm_beyond", "P6 99999999999999999999999 1 65535\n", "ppm", {MOST, 1}},
        HeaderCase{"ppm_at_the_end", "P6 3 2 255", "ppm", {3, 2}},
        HeaderCase{"ppm_ascii", "P3 1 1 255\n0 0 0\n", nullptr, {}},
        HeaderCase{"ppm_sign", "P6 +5 1 255\n", nullptr, {}},
        HeaderCase{"ppm_negative", "P6 -5 1 255\n", nullptr, {}},
        HeaderCase{"ppm_digits_and_more", "P6 5x 1 255\n", nullptr, {}},
        HeaderCase{"ppm_no_largest_value", "P6 5 1", nullptr, {}},
        HeaderCase{"ppm_magic_glued", "P65 1 255\n", nullptr, {}},
        // Tk takes base64 text for PNG and GIF data; it is refused before Tk sees it.
        HeaderCase{"png_in_base64", "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB", nullptr, {}},
        HeaderCase{"empty", "", nullptr, {}},
        HeaderCase{"text", "this is no picture", nullptr, {}}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(PictureLimits, ASideAndThePixelsInAll) {
    const std::pair<PictureSize, bool> cases[] = {
        {{0, 0}, true},          {{16384, 1024}, true},  {{1024, 16384}, true},
        {{4096, 4096}, true},    {{16385, 1}, false},    {{1, 16385}, false},
        {{4097, 4096}, false},   {{16384, 1025}, false}, {{MOST, MOST}, false},
        {{65535, 65535}, false},
    };
    for (const auto& [size, within] : cases) {
        EXPECT_EQ(within_picture_limits(size), within) << size.width << "x" << size.height;
    }
    EXPECT_EQ(beyond_picture_limits({30000, 2}),
              "30000x2 pixels, beyond the limit of 16384 pixels a side and 16777216 pixels in all");
}

}  // namespace
