#include "content/picture_header.hpp"

#include <limits>

namespace {

constexpr std::string_view PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// The bytes of a picture, read front to back; a read past the end gives nothing.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool at_end() const { return at_ == bytes_.size(); }
    std::size_t left() const { return bytes_.size() - at_; }

    std::optional<std::string_view> take(std::size_t count) {
        if (count > left()) return std::nullopt;
        std::string_view taken = bytes_.substr(at_, count);
        at_ += count;
        return taken;
    }

    // Skips `count` bytes, or to the end when fewer are left.
    void skip(std::uint64_t count) { at_ += count < left() ? count : left(); }

    std::optional<unsigned char> byte() {
        std::optional<std::string_view> one = take(1);
        if (!one) return std::nullopt;
        return static_cast<unsigned char>((*one)[0]);
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

unsigned char byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

std::uint64_t big_endian_32(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) value = value << 8 | byte_at(bytes, i);
    return value;
}

std::uint64_t little_endian_16(std::string_view bytes, std::size_t at) {
    return byte_at(bytes, at) | static_cast<std::uint64_t>(byte_at(bytes, at + 1)) << 8;
}

// Tk's PNG reader skips ancillary chunks (a lower-case first letter) until the first chunk
// that it handles, which must be IHDR.
std::optional<PictureHeader> read_png(Reader& reader) {
    for (;;) {
        std::optional<std::string_view> head = reader.take(8);
        if (!head) return std::nullopt;
        const std::uint64_t length = big_endian_32(*head, 0);
        if (length > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            return std::nullopt;
        }
        const std::string_view type = head->substr(4);
        if (type == "IHDR") {
            std::optional<std::string_view> size = reader.take(8);
            if (!size) return std::nullopt;
            return PictureHeader{"png", {big_endian_32(*size, 0), big_endian_32(*size, 4)}};
        }
        if ((byte_at(type, 0) & 0x20) == 0) return std::nullopt;
        reader.skip(length + 4);  // the chunk's data and CRC
    }
}

// Skips GIF data sub-blocks up to the empty one that ends them.
void skip_gif_blocks(Reader& reader) {
    while (std::optional<unsigned char> count = reader.byte()) {
        if (*count == 0) return;
        reader.skip(*count);
    }
}

// The colour table that a GIF's packed field announces: 3 bytes for each of 2^(n+1) colours.
void skip_gif_colour_table(Reader& reader, unsigned char packed) {
    if (packed & 0x80) reader.skip(3u << ((packed & 0x07) + 1));
}

// The logical screen and every image descriptor, walked as Tk's GIF reader walks them: an
// extension's sub-blocks are skipped, and so is any byte that starts no block.
std::optional<PictureHeader> read_gif(Reader& reader) {
    std::optional<std::string_view> screen = reader.take(4);
    if (!screen) return std::nullopt;
    PictureHeader header{"gif", {little_endian_16(*screen, 0), little_endian_16(*screen, 2)}};
    if (!within_picture_limits(header.size)) return header;
    std::optional<std::string_view> rest = reader.take(3);
    if (!rest) return header;
    skip_gif_colour_table(reader, byte_at(*rest, 0));
    while (std::optional<unsigned char> introducer = reader.byte()) {
        if (*introducer == ';') break;
        if (*introducer == '!') {
            reader.skip(1);  // the extension's label
            skip_gif_blocks(reader);
        } else if (*introducer == ',') {
            std::optional<std::string_view> frame = reader.take(9);
            if (!frame) break;
            PictureSize size{little_endian_16(*frame, 4), little_endian_16(*frame, 6)};
            if (!within_picture_limits(size)) return PictureHeader{"gif", size};
            skip_gif_colour_table(reader, byte_at(*frame, 8));
            reader.skip(1);  // the LZW code size
            skip_gif_blocks(reader);
        }
    }
    return header;
}

bool is_c_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The next field of a PPM header: comments ("#" to the end of the line) and white space
// skipped, then everything up to the next white space. Empty at the end of the data.
std::string_view ppm_field(Reader& reader) {
    std::optional<std::string_view> c;
    for (;;) {
        c = reader.take(1);
        if (!c) return {};
        if (is_c_space(byte_at(*c, 0))) continue;
        if ((*c)[0] != '#') break;
        while ((c = reader.take(1)) && (*c)[0] != '\n') {
        }
    }
    std::size_t length = 1;
    const char* start = c->data();
    while ((c = reader.take(1)) && !is_c_space(byte_at(*c, 0))) ++length;
    return {start, length};
}

// Digits only, and at most the largest value of the type; nothing for anything else, which
// the picture is then refused for, although Tk's sscanf would read a sign or digits that
// other characters follow.
std::optional<std::uint64_t> ppm_number(std::string_view field) {
    if (field.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return value;
}

// Tk's PPM reader takes four fields: the magic word, the width, the height and the largest
// sample value. It may begin with comments and white space.
std::optional<PictureHeader> read_ppm(Reader& reader) {
    const std::string_view magic = ppm_field(reader);
    if (magic != "P6" && magic != "P5") return std::nullopt;
    std::optional<std::uint64_t> width = ppm_number(ppm_field(reader));
    std::optional<std::uint64_t> height = ppm_number(ppm_field(reader));
    if (!width || !height || !ppm_number(ppm_field(reader))) return std::nullopt;
    return PictureHeader{"ppm", {*width, *height}};
}

}  // namespace

bool within_picture_limits(PictureSize size) {
    return size.width <= MOST_PICTURE_SIDE && size.height <= MOST_PICTURE_SIDE &&
           size.width * size.height <= MOST_PICTURE_PIXELS;
}

std::string beyond_picture_limits(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) +
           " pixels, beyond the limit of " + std::to_string(MOST_PICTURE_SIDE) +
           " pixels a side and " + std::to_string(MOST_PICTURE_PIXELS) + " pixels in all";
}

std::optional<PictureHeader> read_picture_header(std::string_view bytes) {
    Reader reader(bytes);
    if (bytes.starts_with(PNG_SIGNATURE)) {
        reader.skip(PNG_SIGNATURE.size());
        return read_png(reader);
    }
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
        reader.skip(6);
        return read_gif(reader);
    }
    return read_ppm(reader);
}
