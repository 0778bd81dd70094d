// Image elements: a picture downloaded from `url` or read from `file`, shown at its own size,
// or the failure label that says why it can't be shown.
#include <optional>
#include <string>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "content/picture_header.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace content {

namespace {

// The most bytes that a picture may take, downloaded or read from a file: a PNG or GIF of
// the largest size that is shown (picture_header.hpp) compresses to far less, and the bytes
// are held twice while Tk reads them.
constexpr std::size_t MOST_PICTURE_BYTES = 32 * 1024 * 1024;

// The element's index names its download file, so images at the same index in different
// lists share one.
std::string download_file(int index) {
    return "url" + std::to_string(index);
}

// The body at `url`, also written to the element's download file; nothing when either fails,
// with the ERROR line logged.
std::optional<std::string> download_picture(const std::string& url, int index) {
    std::string error;
    std::optional<std::string> body =
        platform::download(platform::web_address_to_send(url), MOST_PICTURE_BYTES, error);
    if (body && platform::write_file(download_file(index), *body, false, error)) return body;
    logger::error("Unable to load image " + url, {error});
    return std::nullopt;
}

// The bytes of the picture file; nothing when it can't be read, which the failure label says
// without a log line. The path goes to the system as a C string, which would end at a NUL.
std::optional<std::string> read_picture_file(const std::string& file) {
    if (file.find('\0') != std::string::npos) return std::nullopt;
    std::string error;
    return platform::read_file(file, error, MOST_PICTURE_BYTES);
}

// The header of a picture that Tk may read. Nothing for one whose header can't be read, and
// nothing, with `failure` logged and the reason, for one beyond the size limits.
std::optional<PictureHeader> header_to_show(std::string_view bytes, const std::string& failure) {
    std::optional<PictureHeader> header = read_picture_header(bytes);
    if (header && !within_picture_limits(header->size)) {
        logger::error(failure, {beyond_picture_limits(header->size)});
        return std::nullopt;
    }
    return header;
}

// A new photo image of the picture in `bytes`, which `header` describes, with `bytes` released
// once Tk has a copy; throws tk::Error when Tk can't read it. The bytes go in through `put`: a
// photo keeps its -data for as long as it lives. The format is the one that the header names,
// since Tk would also take base64 text for PNG and GIF data, which no header reader measured.
std::string create_photo(tk::Interp& interp, std::optional<std::string>& bytes,
                         const PictureHeader& header) {
    tk::Obj data = tk::Obj::bytes(*bytes);
    bytes.reset();
    std::string picture = interp.text({"image", "create", "photo"});
    try {
        interp.call({picture, "put", data, "-format", header.format});
    } catch (const tk::Error&) {
        interp.call({"image", "delete", picture});
        throw;
    }
    return picture;
}

class Image : public Element {
  public:
    using Element::Element;
    void build(Builder& builder, const Json& element, const Json& options) override;
};

void Image::build(Builder& builder, const Json& element, const Json& options) {
    App& app = builder.app;
    const int index = slot.index;
    std::optional<std::string> failure;
    std::optional<std::string> source;
    std::optional<std::string> bytes;
    if (auto url = read_string(element, "url", Default::where_unset)) {
        // libcurl would guess a scheme for an address without one. A refused address is a
        // failed download like any other, for an agent that looks for its line.
        if (!platform::is_web_address(*url)) {
            logger::error("Unable to load image " + *url, {platform::web_address_fault(*url)});
        } else {
            bytes = download_picture(*url, index);
        }
        if (bytes) {
            source = download_file(index);
        } else {
            failure = "Unable to load image " + *url;
        }
    } else if (auto file = read_string(element, "file", Default::where_unset)) {
        source = *file;
        bytes = read_picture_file(*file);
    } else {
        failure = "No image source found";
    }

    if (source) {
        failure = "Unable to show image " + *source;
        std::optional<PictureHeader> header =
            bytes ? header_to_show(*bytes, *failure) : std::nullopt;
        if (header) {
            try {
                std::string picture = create_photo(*app.interp, bytes, *header);
                std::string label = app.interp->child_path(slot.panel);
                app.tcl({"ttk::label", label, "-image", picture});
                builder.place(*this, label, Kind::image);
                app.row_images.push_back(picture);
                failure.reset();
                // Without `alt` the picture is decorative: screen readers pass it by.
                if (auto alt = read_shown_text(options, "alt", Default::where_unset)) {
                    builder.add_access_node(
                        *this,
                        {.role = a11y::Role::image, .widget = label, .name = a11y::fixed(*alt)});
                }
            } catch (const tk::Error&) {
            }
        }
    }
    if (failure) builder.add_failure_label(*this, *failure, Kind::image);
}

}  // namespace

std::unique_ptr<Element> make_image(Slot slot) {
    return std::make_unique<Image>("image", std::move(slot));
}

}  // namespace content
