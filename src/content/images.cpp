// Image elements: a picture downloaded from `url` or read from `file`, shown at its own size,
// or the failure label that says why it can't be shown.
#include <optional>
#include <string>

#include "content/grid.hpp"
#include "driver/keys.hpp"
#include "driver/log.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace {

// The element's index names its download file, so images at the same index in different
// lists share one.
std::string download_file(int index) {
    return "url" + std::to_string(index);
}

// Tcl reads a leading "~" as a home folder, but the path is relative to the current directory.
std::string tcl_file_name(const std::string& file) {
    return file.starts_with('~') ? "./" + file : file;
}

}  // namespace

void App::build_image(const std::string& panel, const Json& element, const Json&, int index,
                      bool horizontal) {
    std::optional<std::string> failure;
    std::optional<std::string> source;
    if (auto url = read_string(element, "url", Default::where_unset)) {
        std::string file = download_file(index);
        std::string error;
        if (platform::download(*url, file, error)) {
            source = file;
        } else {
            failure = "Unable to load image " + *url;
            logger::error(*failure, {error});
        }
    } else if (auto file = read_string(element, "file", Default::where_unset)) {
        source = *file;
    } else {
        failure = "No image source found";
    }

    if (source) {
        try {
            // Without -format Tk recognises the format from the content: a download file has
            // no extension.
            std::string picture =
                interp->text({"image", "create", "photo", "-file", tcl_file_name(*source)});
            std::string label = interp->child_path(panel);
            tcl({"ttk::label", label, "-image", picture});
            place(label, Kind::image, index, horizontal);
            row_images.push_back(picture);
        } catch (const tk::Error&) {
            failure = "Unable to show image " + *source;
        }
    }
    if (failure) add_failure_label(panel, *failure, Kind::image, index, horizontal);
}
