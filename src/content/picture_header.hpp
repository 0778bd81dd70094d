// What a picture says about itself before anything decodes it: its format and its size, read
// from its header the way Tk's photo readers read them. Tk allocates the pixels that a header
// declares before it reads them, and a few bytes can declare more than the process can hold
// (a 29-byte GIF of 30000x30000 pixels overflows the reader's size arithmetic and crashes it),
// so a picture is measured here and handed to Tk only within the limits below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Tk holds 4 bytes a pixel for a photo, and its readers take as much again for one decoded
// block; 16 Mi pixels (64 MiB a copy) is twice a 4K screen. A side stays within what X and
// Windows draw as one bitmap.
constexpr std::uint64_t MOST_PICTURE_SIDE = 16384;
constexpr std::uint64_t MOST_PICTURE_PIXELS = 16 * 1024 * 1024;

bool within_picture_limits(PictureSize size);

// "30000x30000 pixels, beyond the limit of ..." for a size that is not within the limits.
std::string beyond_picture_limits(PictureSize size);

struct PictureHeader {
    // The name of the Tk photo format that reads the picture: "png", "gif" or "ppm" (which
    // reads PGM as well).
    std::string_view format;
    // The picture's size; for a GIF, the first frame whose size is beyond the limits where one
    // is, since Tk allocates each frame it reads at the frame's own size.
    PictureSize size;
};

// The header of the picture in `bytes`, in one of the formats that Tk 8.6's photo image reads
// without extensions: PNG, GIF, and binary PPM (P6) and PGM (P5). Nothing for anything else,
// and for a header that is cut short or that Tk would not read either; the base64 text that
// Tk also takes for PNG and GIF data is no picture here.
std::optional<PictureHeader> read_picture_header(std::string_view bytes);
