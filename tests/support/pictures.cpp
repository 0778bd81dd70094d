/*
 * Builds small PNG, GIF and PPM images byte by byte, and reads PPM screenshots back to look for a
 * colour. The writers append to a string through helpers for byte order, checksums and chunks;
 * solid_png begins with what png_header returns. In the other direction, read_ppm yields a Picture
 * that find_colour scans.
 */
#include "support/pictures.hpp"

#include <algorithm>
#include <sstream>
#include <string_view>

namespace support {

namespace {

// High byte first, as PNG wants its numbers: 258 becomes 00 00 01 02.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

// Low byte first, as GIF wants its numbers: 300 (0x012C) becomes 2C 01.
void put16_little(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied just for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND is thus
// 12 bytes: a zero length, the type and the checksum.
std::string png_chunk(std::string_view type, std::string_view data) {
    std::string chunk;
    put32(chunk, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type) + std::string(data);
    chunk += body;
    put32(chunk, crc32(body));
    return chunk;
}

// The GIF's LZW codes, 3 bits each for a two-bit code size, low bits first: each pixel a
// literal after a clear code, so that the code table never grows.
std::string gif_pixels(std::size_t count) {
    std::string packed;
    unsigned bits = 0;
    int used = 0;
    auto put = [&](unsigned code) {
        // Fewer than 8 bits are left over between calls, so the accumulator can't overflow. One
        // pixel puts 4, 0 and 5, which makes 0x144: byte 44 goes out at once and the remaining bit
        // becomes a last byte 01.
        bits |= code << used;
        used += 3;
        while (used >= 8) {
            packed += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            used -= 8;
        }
    };
    // With a two-bit code size the literals are 0 to 3, so the two control codes come right after
    // them.
    constexpr unsigned CLEAR = 4, END = 5;
    for (std::size_t i = 0; i < count; ++i) {
        put(CLEAR);
        put(0);
    }
    put(END);
    if (used > 0) packed += static_cast<char>(bits & 0xFF);
    std::string blocks(1, '\x02');  // the LZW code size
    // A sub-block's length is a single byte, hence the pieces of at most 255; the zero length
    // appended at the end closes the series.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t count_here = std::min<std::size_t>(255, packed.size() - at);
        blocks += static_cast<char>(count_here);
        blocks.append(packed, at, count_here);
    }
    return blocks + '\0';
}

}  // namespace

std::string solid_png(std::uint32_t width, std::uint32_t height, Rgb colour) {
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows += '\0';  // no filter
        for (std::uint32_t x = 0; x < width; ++x) rows.append(colour.begin(), colour.end());
    }
    // The zlib header, read as one big-endian number, must be a multiple of 31: 0x7801 is 30721,
    // or 31 * 991.
    std::string zlib = "\x78\x01";
    // A stored block's length has 16 bits. A 200 by 200 picture has 200 rows of 601 bytes, 120200
    // in all, so it takes a block of 65535 and one of 54665, and just the second has the final bit
    // set.
    for (std::size_t at = 0; at < rows.size();) {
        const std::size_t count = std::min<std::size_t>(65535, rows.size() - at);
        const bool last = at + count == rows.size();
        zlib += static_cast<char>(last ? 1 : 0);
        // The length is followed by its complement, both low byte first: 5 gives 05 00 FA FF.
        for (std::size_t length : {count, ~count}) {
            zlib += static_cast<char>(length & 0xFF);
            zlib += static_cast<char>((length >> 8) & 0xFF);
        }
        zlib.append(rows, at, count);
        at += count;
    }
    // Adler-32 of the uncompressed rows, filter bytes included; unlike the block lengths it is
    // stored high byte first.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : rows) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(zlib, (b << 16) | a);
    return png_header(width, height) + png_chunk("IDAT", zlib) + png_chunk("IEND", "");
}

std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string header;
    put32(header, width);
    put32(header, height);
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
}

std::string solid_gif(std::uint16_t screen_width, std::uint16_t screen_height,
                      std::uint16_t frame_width, std::uint16_t frame_height, Rgb colour) {
    std::string gif = "GIF89a";
    put16_little(gif, screen_width);
    put16_little(gif, screen_height);
    gif += std::string("\x80\x00\x00", 3);  // a global table of two colours
    gif.append(colour.begin(), colour.end());
    // The table's second colour, black, is there because a table has at least two entries; the
    // pixels all use index 0.
    gif += std::string(3, '\0');
    gif += ',';
    put16_little(gif, 0);
    put16_little(gif, 0);
    put16_little(gif, frame_width);
    put16_little(gif, frame_height);
    gif += '\0';
    // Widening before the multiplication matters, as 65535 * 65535 would overflow int.
    const std::size_t pixels = std::size_t{frame_width} * frame_height;
    return gif + gif_pixels(pixels <= 65536 ? pixels : 0) + ';';
}

std::string solid_ppm(std::uint32_t width, std::uint32_t height, Rgb colour) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (std::uint32_t i = 0; i < width * height; ++i) ppm.append(colour.begin(), colour.end());
    return ppm;
}

std::optional<Picture> read_ppm(const std::string& bytes) {
    // "P6", width, height, the largest value, one white-space byte, then the pixels, each
    // sample in one byte, or two (high byte first) above 255.
    std::istringstream ppm(bytes);
    std::string magic;
    Picture picture;
    int maximum = 0;
    ppm >> magic >> picture.width >> picture.height >> maximum;
    // Exactly one byte is skipped, because the first sample may itself have the value of a
    // white-space character.
    ppm.get();
    if (!ppm || magic != "P6" || (maximum != 255 && maximum != 65535)) return std::nullopt;
    const int sample_bytes = maximum == 255 ? 1 : 2;
    std::string samples(3 * sample_bytes, '\0');
    picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
    for (int i = 0; i < picture.width * picture.height; ++i) {
        // A picture cut short gives nothing rather than the pixels read so far.
        if (!ppm.read(samples.data(), 3 * sample_bytes)) return std::nullopt;
        Rgb pixel{};
        for (int k = 0; k < 3; ++k)
            pixel[k] = static_cast<unsigned char>(samples[k * sample_bytes]);
        picture.pixels.push_back(pixel);
    }
    return picture;
}

std::optional<ColourBox> find_colour(const Picture& picture, const Rgb& colour) {
    std::optional<ColourBox> box;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) != colour) continue;
            // The count starts at 0 because the increment below also counts this first pixel.
            // Matches at (2, 1) and (4, 3) end as left 2, top 1, right 5, bottom 4 and 2 pixels:
            // width 3, height 3, and a count below the area of 9 shows that the box isn't filled.
            if (!box) box = ColourBox{x, y, x + 1, y + 1, 0};
            box->left = std::min(box->left, x);
            box->right = std::max(box->right, x + 1);
            box->top = std::min(box->top, y);
            box->bottom = std::max(box->bottom, y + 1);
            ++box->pixels;
        }
    }
    return box;
}

}  // namespace support
