// Images, separators, rows and inputs built in process, and the grid place of every kind in the
// content panel and in a row frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>

#include "core/json.hpp"
#include "gui/gui_fixture.hpp"
#include "support/conformance.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/log_lines.hpp"
#include "support/pictures.hpp"

namespace {

namespace fs = std::filesystem;

// The image tests use this path from inside a temporary current folder, so TEST_SOURCE_DIR has to
// be an absolute path. It must also stay above PICTURE, since constants in one source file are
// initialised in the order they are written.
const fs::path PICTURES = fs::path(TEST_SOURCE_DIR) / "tests/fixtures/images";
// 32 by 24 pixels, 8-bit RGB.
const std::string PICTURE = (PICTURES / "rgb_32x24.png").string();

std::vector<std::string> errors(const BuiltDialog& dialog) {
    return support::errors_besides_icon(dialog.log);
}

// The widgets on the content panel's grid of a dialog built from `elements`.
std::pair<BuiltDialog, std::vector<std::string>> build_list(const Json& elements) {
    BuiltDialog dialog = build_dialog({{"elements", deep_copy(elements)}});
    // Read before the dialog is moved out on the next line. The names are Tk window paths held as
    // strings, so they still fit the widgets after the move.
    std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
    return {std::move(dialog), std::move(children)};
}

// ---- The grid place of every kind ----

struct PlacementCase {
    const char* name;
    Json element;
    const char* widget_class;
    // A kind that follows horizontal placement gets "w" in a row frame whatever stands here, as
    // the button shows with its "ew".
    const char* sticky;  // in vertical placement
    bool side_by_side;   // follows horizontal placement in a row frame
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

// Each kind at index 1 of the content panel and of a row frame, after a text at index 0.
TEST_P(Placement, InTheContentPanelAndInARow) {
    const PlacementCase& c = GetParam();
    for (bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "in a row frame" : "in the content panel");
        // The leading text puts the tested element at index 1. At index 0 its row and column would
        // both be 0, and the two ways of placing could hardly be told apart.
        Json list = Json::array({Json{{"type", "text"}, {"text", "first"}}, deep_copy(c.element)});
        Json elements =
            horizontal
                ? Json::array({Json{{"type", "horizontal_layout"}, {"elements", std::move(list)}}})
                : std::move(list);
        auto [dialog, top] = build_list(elements);
        // In the horizontal round the content panel holds just the row frame, and the two elements
        // are inside it. Otherwise both are on the panel itself.
        ASSERT_EQ(top.size(), horizontal ? 1u : 2u);
        const std::string panel = horizontal ? top[0] : dialog.app->data_panel;
        std::vector<std::string> children = dialog.grid_children(panel);
        ASSERT_EQ(children.size(), 2u);
        const std::string& widget = children[1];
        EXPECT_EQ(dialog.text({"winfo", "class", widget}), c.widget_class);
        const bool side = horizontal && c.side_by_side;
        // The index becomes the column for kinds placed side by side and the row for the others. A
        // button in a row frame is at column 1, row 0, spans one column and sticks to "w". An
        // input in the same frame is at column 0, row 1 and spans three columns, just as in the
        // content panel.
        EXPECT_EQ(dialog.grid_place(widget), (GridPlace{.in = panel,
                                                        .column = side ? 1 : 0,
                                                        .row = side ? 0 : 1,
                                                        .columnspan = side ? 1 : 3,
                                                        .pady = "10",
                                                        .sticky = side ? "w" : c.sticky}));
    }
}

// Some kinds change their widget with their options: an input with a message and a radio choice
// are wrapped in a frame. A failed image and an unknown type both end as a label with the place of
// a text. The type "Input" is unknown because the case of its letters counts.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, Placement,
    testing::Values(
        PlacementCase{"text", {{"type", "text"}, {"text", "t"}}, "TLabel", "w", true},
        PlacementCase{"button", {{"type", "button"}, {"text", "b"}}, "TButton", "ew", true},
        PlacementCase{"picture", {{"type", "image"}, {"file", PICTURE}}, "TLabel", "w", false},
        PlacementCase{"image_failure", {{"type", "image"}}, "TLabel", "w", false},
        PlacementCase{"horizontal", {{"type", "horizontal"}}, "TSeparator", "ew", false},
        PlacementCase{"vertical", {{"type", "vertical"}}, "TSeparator", "ew", false},
        PlacementCase{"row", {{"type", "horizontal_layout"}}, "TFrame", "ew", false},
        PlacementCase{"input", {{"type", "input"}}, "TEntry", "ew", false},
        PlacementCase{"input_with_message",
                      {{"type", "input"}, {"options", {{"message", "m"}}}},
                      "TFrame",
                      "ew",
                      false},
        PlacementCase{"checkbox", {{"type", "checkbox"}}, "TCheckbutton", "ew", false},
        PlacementCase{"dropdown", {{"type", "choice"}}, "TCombobox", "ew", false},
        PlacementCase{"radio",
                      {{"type", "choice"}, {"options", {{"style", "radio"}}}},
                      "TFrame",
                      "ew",
                      false},
        PlacementCase{"textarea", {{"type", "textarea"}}, "Text", "ew", false},
        PlacementCase{"unknown", {{"type", "Input"}}, "TLabel", "w", false}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// The first three kinds of a row [text, input, button] share the first grid row and column.
TEST(Placement, AnInputAtIndexZeroOfARowSpansItsFirstRow) {
    auto [dialog, top] = build_list(Json::parse(
        R"([{"type": "horizontal_layout", "elements": [{"type": "input"}, {"type": "text"}]}])"));
    ASSERT_EQ(top.size(), 1u);
    std::vector<std::string> children = dialog.grid_children(top[0]);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(dialog.grid_option(children[0], "-row"), "0");
    // The input covers columns 0 to 2 of grid row 0, and the text at index 1 goes to column 1 of
    // that same row. The place comes from the element's own index and kind, not from what its
    // neighbours cover.
    EXPECT_EQ(dialog.grid_option(children[0], "-columnspan"), "3");
    EXPECT_EQ(dialog.grid_option(children[1], "-row"), "0");
    EXPECT_EQ(dialog.grid_option(children[1], "-column"), "1");
}

TEST(Separator, OrientationByKind) {
    auto [dialog, children] =
        build_list(Json::parse(R"([{"type": "horizontal"}, {"type": "vertical",
                                   "options": {"style": "Bold", "padding": 5}}])"));
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(dialog.cget(children[0], "-orient"), "horizontal");
    EXPECT_EQ(dialog.cget(children[1], "-orient"), "vertical");
    // The style and padding in the options have no effect on a separator: the widget keeps the
    // default style, and nothing is logged about them.
    EXPECT_EQ(dialog.cget(children[1], "-style"), "");
    EXPECT_TRUE(errors(dialog).empty());
}

// ---- Images ----

// A file that a case puts into its folder before the build.
struct Fixture {
    // Null means that the case needs no file of its own, and make_fixture then does nothing.
    const char* name = nullptr;
    // A function and not the bytes themselves, so a large picture is made when its case runs and
    // not when the table of cases is set up. Lambdas without captures convert to this type.
    std::string (*bytes)() = nullptr;  // null: a FIFO
};

struct FailureCase {
    const char* name;
    // Written without its `type`, which the test adds before the build.
    Json element;
    std::string shown;   // the failure label's text; empty: the picture shows
    std::string error;   // the one ERROR line; empty: none
    // It is compared only when the error line starts with "Unable to". As it is a pattern, dots
    // and other special characters have to be escaped to stand for themselves.
    std::string detail;  // a pattern (std::regex) for the whole detail line; empty: any
    Fixture fixture = {};
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// The name is relative, so the caller must hold an InFolder first or the file would land in the
// folder the tests were started from. A failed ASSERT in here leaves this function, not the test
// that called it.
void make_fixture(const Fixture& fixture) {
    if (fixture.name == nullptr) return;
    if (fixture.bytes != nullptr) {
        support::write_file(fixture.name, fixture.bytes());
    } else {
        ASSERT_EQ(::mkfifo(fixture.name, 0600), 0) << std::strerror(errno);
    }
}

class ImageSource : public testing::TestWithParam<FailureCase> {};

TEST_P(ImageSource, PictureOrFailureLabel) {
    const FailureCase& c = GetParam();
    InFolder folder;
    // Has to come after the folder is entered and before the build, which reads the file.
    make_fixture(c.fixture);
    Json element = deep_copy(c.element);
    element["type"] = "image";
    auto [dialog, children] = build_list(Json::array({std::move(element)}));
    ASSERT_EQ(children.size(), 1u);
    const std::string& label = children[0];
    if (c.shown.empty()) {
        // Every case that shows a picture uses one 32 pixels wide, whatever its format and height,
        // so one width fits them all.
        EXPECT_EQ(dialog.text({"image", "width", dialog.cget(label, "-image")}), "32");
        // A shown picture is listed by its image name in row_images. A failure must leave nothing
        // there, which the other branch checks.
        EXPECT_EQ(dialog.app->row_images.size(), 1u);
    } else {
        EXPECT_EQ(dialog.cget(label, "-text"), c.shown);
        EXPECT_EQ(dialog.cget(label, "-style"), "Small.TLabel");
        EXPECT_EQ(dialog.cget(label, "-wraplength"), "620");
        EXPECT_EQ(dialog.cget(label, "-image"), "");
        EXPECT_TRUE(dialog.app->row_images.empty());
    }
    std::vector<std::string> found = errors(dialog);
    // A failure label does not always come with an ERROR line: a missing file, a folder or a file
    // that is no picture shows the label and logs none.
    if (c.error.empty()) {
        // The message after << is evaluated only when the check fails, and then the list has an
        // entry, so front() is not called on an empty one.
        EXPECT_TRUE(found.empty()) << found.front();
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], c.error);
    // A failed download tells why on the next line, and so does a picture beyond the limits.
    if (!c.error.starts_with("ERROR:root:Unable to")) return;
    // The search goes through the full log, because the reason is on an indented line of its own
    // that the filtered list does not hold.
    auto at = std::find(dialog.log.begin(), dialog.log.end(), found[0]);
    // The reason is read from the entry after the error, so the test stops here if the error was
    // the last line.
    ASSERT_NE(at + 1, dialog.log.end());
    EXPECT_TRUE(at[1].starts_with("  ")) << at[1];
    if (!c.detail.empty()) {
        EXPECT_TRUE(std::regex_match(at[1], std::regex("  " + c.detail))) << at[1];
    }
}

const std::string REFUSED = "http://127.0.0.1:1/picture.png";
// A server that never answers a connection: the download gives up after 15 s.
const support::UnansweredPort UNANSWERED;
// Uses UNANSWERED and so must stay below it, as the port has to exist before its address is asked
// for.
const std::string NO_CONNECTION = UNANSWERED.url("/picture.png");
// The length of 22 is given because a string built from the literal alone would end at the NUL. It
// counts the 20 characters up to "a", the NUL itself and the "b".
const std::string WITH_NUL("http://127.0.0.1:1/a\0b", 22);
const std::string WITHOUT_SCHEME = "127.0.0.1:1/picture.png";

// The line of an image address that is no http or https address: that of a failed download.
std::string refused_url(const std::string& url) {
    return "ERROR:root:Unable to load image " + url;
}
const std::string ONLY_WEB = ": only http and https are taken";

// Both limits are in the message, and either one is enough for a refusal. The second equals 4096 *
// 4096, far less than a square with the longest allowed side. The result is used as a pattern and
// holds no character that would need escaping.
std::string beyond(const char* size) {
    return std::string(size) +
           " pixels, beyond the limit of 16384 pixels a side and 16777216 pixels in all";
}

constexpr support::Rgb TEAL = {0, 128, 128};

// 29 bytes: a logical screen and one frame of 30000x30000 pixels, and the start of their data.
std::string gif_of_29_bytes() {
    // The sizes are little-endian: the bytes 30 75 stand for 0x7530, which is 30000. They appear
    // once for the screen and once for the frame. The length has to be given, as the data holds
    // NUL bytes.
    return std::string("GIF89a\x30\x75\x30\x75\0\0\0,\0\0\0\0\x30\x75\x30\x75\0\x02\x02\x44\x01\0;",
                       29);
}

// 4097x4096 has no side beyond 16384 but makes 16781312 pixels, 4096 too many, so it tests the
// second limit alone. The GIF with a 16x16 screen is refused for its 20000x20000 frame, so the
// frame's own size counts too. The FIFO and /dev/zero must fail without blocking or reading on
// forever. An address that cannot be loaded does not fall back to `file`, but a `url` that is no
// string is logged and `file` is used.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSource,
    testing::Values(
        FailureCase{"file", {{"file", PICTURE}}, "", "", ""},
        FailureCase{"gif",
                    {{"file", "picture"}},
                    "",
                    "",
                    "",
                    {"picture", [] { return support::solid_gif(32, 32, 32, 32, TEAL); }}},
        FailureCase{"png",
                    {{"file", "picture"}},
                    "",
                    "",
                    "",
                    {"picture", [] { return support::solid_png(32, 8, TEAL); }}},
        FailureCase{"ppm",
                    {{"file", "picture"}},
                    "",
                    "",
                    "",
                    {"picture", [] { return support::solid_ppm(32, 4, TEAL); }}},
        FailureCase{"pgm",
                    {{"file", "picture"}},
                    "",
                    "",
                    "",
                    {"picture", [] { return "# grey\nP5 32 2 255\n" + std::string(64, 'g'); }}},
        FailureCase{"gif_of_29_bytes",
                    {{"file", "huge.gif"}},
                    "Unable to show image huge.gif",
                    "ERROR:root:Unable to show image huge.gif",
                    beyond("30000x30000"),
                    {"huge.gif", gif_of_29_bytes}},
        FailureCase{"gif_frame_beyond_its_screen",
                    {{"file", "frame.gif"}},
                    "Unable to show image frame.gif",
                    "ERROR:root:Unable to show image frame.gif",
                    beyond("20000x20000"),
                    {"frame.gif", [] { return support::solid_gif(16, 16, 20000, 20000, TEAL); }}},
        FailureCase{"png_beyond_a_side",
                    {{"file", "huge.png"}},
                    "Unable to show image huge.png",
                    "ERROR:root:Unable to show image huge.png",
                    beyond("40000x40000"),
                    {"huge.png", [] { return support::png_header(40000, 40000); }}},
        FailureCase{"png_beyond_the_pixels",
                    {{"file", "huge.png"}},
                    "Unable to show image huge.png",
                    "ERROR:root:Unable to show image huge.png",
                    beyond("4097x4096"),
                    {"huge.png", [] { return support::png_header(4097, 4096); }}},
        FailureCase{"ppm_beyond_a_side",
                    {{"file", "huge.ppm"}},
                    "Unable to show image huge.ppm",
                    "ERROR:root:Unable to show image huge.ppm",
                    beyond("17000x1000"),
                    {"huge.ppm", [] { return std::string("P6\n17000 1000\n255\n"); }}},
        FailureCase{
            "fifo", {{"file", "fifo"}}, "Unable to show image fifo", "", "", {"fifo", nullptr}},
        FailureCase{"device", {{"file", "/dev/zero"}}, "Unable to show image /dev/zero", "", ""},
        // A valid picture followed by more bytes than a picture may take.
        FailureCase{"too_many_bytes",
                    {{"file", "long.png"}},
                    "Unable to show image long.png",
                    "",
                    "",
                    {"long.png",
                     [] { return support::solid_png(32, 8, TEAL) + std::string(32 << 20, '\0'); }}},
        FailureCase{"missing_file",
                    {{"file", "no/such/picture.png"}},
                    "Unable to show image no/such/picture.png",
                    "",
                    ""},
        FailureCase{"folder",
                    {{"file", PICTURES.string()}},
                    "Unable to show image " + PICTURES.string(),
                    "",
                    ""},
        FailureCase{"no_picture",
                    {{"file", (PICTURES / "README.txt").string()}},
                    "Unable to show image " + (PICTURES / "README.txt").string(),
                    "",
                    ""},
        FailureCase{"nul_in_file",
                    {{"file", PICTURE + std::string("\0.gif", 5)}},
                    "Unable to show image " + PICTURE + std::string("\0.gif", 5),
                    "",
                    ""},
        FailureCase{"no_source", Json::object(), "No image source found", "", ""},
        FailureCase{
            "unset_sources", {{"url", ""}, {"file", nullptr}}, "No image source found", "", ""},
        FailureCase{"refused_url_file_not_tried",
                    {{"url", REFUSED}, {"file", PICTURE}},
                    "Unable to load image " + REFUSED,
                    "ERROR:root:Unable to load image " + REFUSED,
                    ""},
        FailureCase{"other_scheme",
                    {{"url", "file://" + PICTURE}},
                    "Unable to load image file://" + PICTURE,
                    refused_url("file://" + PICTURE),
                    "Protocol \"file\" not supported" + ONLY_WEB},
        FailureCase{"ftp",
                    {{"url", "ftp://127.0.0.1/x.png"}},
                    "Unable to load image ftp://127.0.0.1/x.png",
                    refused_url("ftp://127.0.0.1/x.png"),
                    "Protocol \"ftp\" not supported" + ONLY_WEB},
        FailureCase{"no_scheme",
                    {{"url", WITHOUT_SCHEME}},
                    "Unable to load image " + WITHOUT_SCHEME,
                    refused_url(WITHOUT_SCHEME),
                    "The address names no protocol" + ONLY_WEB},
        FailureCase{"no_host",
                    {{"url", "https:///x.png"}},
                    "Unable to load image https:///x.png",
                    refused_url("https:///x.png"),
                    "The address names no host"},
        FailureCase{
            "no_connection_within_15_s",
            {{"url", NO_CONNECTION}},
            "Unable to load image " + NO_CONNECTION,
            "ERROR:root:Unable to load image " + NO_CONNECTION,
            "Failed to connect to 127\\.0\\.0\\.1 port [0-9]+ after 15[0-9]{3} ms: Timeout was "
            "reached"},
        FailureCase{"nul_in_address",
                    {{"url", WITH_NUL}},
                    "Unable to load image " + WITH_NUL,
                    refused_url(WITH_NUL),
                    "The address holds a control character"},
        FailureCase{"url_no_string",
                    {{"url", 5}, {"file", PICTURE}},
                    "",
                    "ERROR:root:Invalid url 5: expected a string",
                    ""},
        FailureCase{"file_no_string",
                    {{"file", Json::array({"a.png"})}},
                    "No image source found",
                    R"(ERROR:root:Invalid file ["a.png"]: expected a string)",
                    ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A GIF, without extension, under a name that Tcl would otherwise take for a home folder, and
// wider than the window: shown from the current directory at its own size.
TEST(Image, FormatFromTheContentShownUnscaled) {
    InFolder folder;
    // An empty dialog comes first because the picture for this test is drawn and saved with its Tk
    // interpreter.
    BuiltDialog dialog = build_dialog(Json::object());
    App& app = *dialog.app;
    std::string photo = dialog.text({"image", "create", "photo", "-width", 900, "-height", 40});
    dialog.text({photo, "put", "#c0ffee", "-to", 0, 0, 900, 40});
    // Written under its full path, where the tilde is not the first character and so has no
    // special meaning. The element below uses the bare name.
    dialog.text({photo, "write", (folder.dir() / "~wide").string(), "-format", "gif"});
    // With the drawn image gone, the picture checked below can come only from the file.
    dialog.text({"image", "delete", photo});

    // Runs under captured_log to keep the lines it writes out of the test's output. They are not
    // checked here.
    captured_log([&] {
        app.add_elements(app.data_panel, Json::parse(R"([{"type": "image", "file": "~wide"}])"));
    });
    std::vector<std::string> children = dialog.grid_children(app.data_panel);
    ASSERT_EQ(children.size(), 1u);
    const std::string picture = dialog.cget(children[0], "-image");
    ASSERT_EQ(app.row_images, std::vector<std::string>{picture});
    EXPECT_EQ(dialog.integer({"image", "width", picture}), 900);
    EXPECT_EQ(dialog.integer({"image", "height", picture}), 40);
    // Coordinates start at 0, so this is the last pixel of the 900 by 40 picture. The colour
    // #c0ffee is 192 255 238 in decimal, and finding it here shows that the far corner was loaded
    // too.
    EXPECT_EQ(dialog.text({picture, "get", 899, 39}), "192 255 238");
    // Tk works out window sizes when it handles its pending events. Before that, winfo width does
    // not give the real width.
    app.process_pending_events();
    // The label may add a border around the picture, so it can be wider than 900 but not narrower.
    EXPECT_GE(dialog.integer({"winfo", "width", children[0]}), 900);
}

// The IHDR chunk follows the 8-byte signature and the chunk's length and type.
int png_width(const fs::path& file) {
    const std::string bytes = support::read_file(file);
    int width = 0;
    // The width takes bytes 16 to 19, highest byte first: 0, 0, 0, 32 gives 32. The cast is needed
    // because char may be signed, and a byte above 127 would then count as negative. at() throws
    // on a file that is too short, so this is for valid files.
    for (int i = 16; i < 20; ++i) width = width * 256 + static_cast<unsigned char>(bytes.at(i));
    return width;
}

std::vector<fs::path> png_files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    // A directory is listed in no fixed order. Sorting keeps the order of the elements, and so of
    // any failures, the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Shows every picture of `files` in one dialog: those that `broken` names get the failure
// label, the others show at their own width.
void expect_shown_unless_broken(const std::vector<fs::path>& files,
                                const std::function<bool(const fs::path&)>& broken) {
    Json elements = Json::array();
    // The elements are in the order of `files`, which lets the loop below match the widget at an
    // index with the file at the same index.
    for (const fs::path& file : files)
        elements.push_back({{"type", "image"}, {"file", file.string()}});
    auto [dialog, children] = build_list(elements);
    ASSERT_EQ(children.size(), files.size());
    std::size_t shown = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        const std::string picture = dialog.cget(children[i], "-image");
        // A broken file gives a label without an image that names the full path, and the list goes
        // on with the next file.
        if (broken(files[i])) {
            EXPECT_EQ(picture, "");
            EXPECT_EQ(dialog.cget(children[i], "-text"),
                      "Unable to show image " + files[i].string());
        } else {
            ASSERT_NE(picture, "");
            EXPECT_EQ(dialog.integer({"image", "width", picture}), png_width(files[i]));
            ++shown;
        }
    }
    // The images kept must be exactly those on show, so a file that failed may not leave one
    // behind.
    EXPECT_EQ(dialog.app->row_images.size(), shown);
    // Broken files are told by their labels alone: a picture that cannot be decoded is not logged
    // as an ERROR.
    EXPECT_TRUE(errors(dialog).empty());
}

TEST(Image, ValidPictureShowsBrokenOnesSayWhy) {
    const std::vector<fs::path> files = png_files(PICTURES);
    // One of the seven is PICTURE and the other six are broken. A PNG added to the folder changes
    // this count, and it is taken for a broken one unless the condition below is changed too.
    ASSERT_EQ(files.size(), 7u);
    expect_shown_unless_broken(files, [](const fs::path& file) { return file != PICTURE; });
}

// PngSuite names its broken files x*.
TEST(Image, PngSuiteValidFilesShowBrokenOnesSayWhy) {
    const fs::path suite = support::conformance_corpus("png");
    // The corpus is not required: without it the test is skipped and names what is missing,
    // instead of failing.
    if (suite.empty()) GTEST_SKIP() << support::missing_corpus("png");
    const std::vector<fs::path> files = png_files(suite);
    // Guards against a corpus that is there but incomplete, which would otherwise pass with few
    // files or none.
    ASSERT_GT(files.size(), 150u);
    expect_shown_unless_broken(
        files, [](const fs::path& file) { return file.filename().string().starts_with("x"); });
}

// ---- Rows ----

TEST(Row, ColumnZeroTakesTheSpareWidth) {
    // The wide text below the row sets the width of the content panel. The row then has more room
    // than its two short texts need, and the test can see where the spare width goes.
    auto [dialog, children] = build_list(Json::parse(R"([
        {"type": "horizontal_layout", "elements": [{"type": "text", "text": "left"},
                                                   {"type": "text", "text": "right"}]},
        {"type": "text", "text": "a text much wider than the two short texts of the row"}])"));
    ASSERT_EQ(children.size(), 2u);
    const std::string& row = children[0];
    EXPECT_EQ(dialog.cget(row, "-style"), "");
    // A grid gives spare width to its columns by weight. With 1 for column 0 and 0 for column 1,
    // the first column takes all of it and pushes the second to the right edge.
    EXPECT_EQ(dialog.text({"grid", "columnconfigure", row, 0, "-weight"}), "1");
    EXPECT_EQ(dialog.text({"grid", "columnconfigure", row, 1, "-weight"}), "0");
    dialog.app->process_pending_events();
    std::vector<std::string> texts = dialog.grid_children(row);
    ASSERT_EQ(texts.size(), 2u);
    const long long row_width = dialog.integer({"winfo", "width", row});
    // The row frame is stretched to the width of its grid column, which is that of the wide text.
    EXPECT_EQ(row_width, dialog.integer({"winfo", "width", children[1]}));
    EXPECT_EQ(dialog.integer({"winfo", "x", texts[0]}), 0);
    // Left edge plus width is the right edge of the second text, and it has to meet the right edge
    // of the row.
    EXPECT_EQ(
        dialog.integer({"winfo", "x", texts[1]}) + dialog.integer({"winfo", "width", texts[1]}),
        row_width);
}

// A missing or empty list is a valid empty row and logs nothing. A null or an object in its place
// is logged, so four rows give two error lines. All four frames are still built and keep their
// grid rows, so the elements after them do not move up.
TEST(Row, EmptyOrBrokenElementsGiveAnEmptyRowFrame) {
    auto [dialog, rows] = build_list(Json::parse(R"([
        {"type": "horizontal_layout"},
        {"type": "horizontal_layout", "elements": []},
        {"type": "horizontal_layout", "elements": null},
        {"type": "horizontal_layout", "elements": {"type": "text"}}])"));
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(dialog.text({"winfo", "class", rows[i]}), "TFrame");
        EXPECT_EQ(dialog.grid_option(rows[i], "-row"), std::to_string(i));
        EXPECT_TRUE(dialog.grid_children(rows[i]).empty());
    }
    EXPECT_EQ(errors(dialog),
              (std::vector<std::string>{
                  "ERROR:root:Invalid elements None: expected an array",
                  R"(ERROR:root:Invalid elements {"type": "text"}: expected an array)"}));
}

// `levels` rows, each the only element of the one around it, holding a text.
Json nested_rows(int levels) {
    Json element = {{"type", "text"}, {"text", "deep"}};
    // Built from the inside out: each round puts what exists so far into a new row. Moving it
    // avoids copying the whole nest at every level, which would add up at 5000 levels.
    for (int i = 0; i < levels; ++i) {
        Json row = {{"type", "horizontal_layout"}, {"elements", Json::array()}};
        row["elements"].push_back(std::move(element));
        element = std::move(row);
    }
    return element;
}

struct DepthCase {
    int levels;
    // Never more than 100 in the cases below. Beyond that the innermost frame holds the failure
    // label in place of the next row.
    int frames;             // row frames built
    const char* innermost;  // the innermost label's text
};

void PrintTo(const DepthCase& c, std::ostream* out) {
    *out << c.levels << " levels";
}

class RowDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(RowDepth, CappedWithAFailureLabel) {
    const DepthCase& c = GetParam();
    const std::string failure = "Unable to show a row nested deeper than 100 levels";
    // The text after the nest proves that hitting the limit does not stop the rest of the outer
    // list.
    Json elements = Json::array({nested_rows(c.levels), Json{{"type", "text"}, {"text", "after"}}});
    auto [dialog, top] = build_list(elements);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(dialog.cget(top[1], "-text"), "after");
    std::string widget = top[0];
    int frames = 0;
    // Walks down from the outermost frame through its only child until the widget is no frame any
    // more, which is the text or the failure label.
    while (dialog.text({"winfo", "class", widget}) == "TFrame") {
        std::vector<std::string> children = dialog.grid_children(widget);
        ASSERT_EQ(children.size(), 1u);
        widget = children[0];
        ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(dialog.cget(widget, "-text"), c.innermost);
    // One side is a std::string, so this compares the characters and not the pointers.
    const bool capped = c.innermost == failure;
    EXPECT_EQ(dialog.cget(widget, "-style"), capped ? "Small.TLabel" : "TLabel");
    // The limit is logged once, however many levels lie below it, because nothing inside the
    // refused row is looked at.
    EXPECT_EQ(errors(dialog), capped ? std::vector<std::string>{"ERROR:root:" + failure}
                                     : std::vector<std::string>{});
}

// 100 is the last depth shown in full and 101 the first one cut. At 5000 levels the result is the
// same as at 101.
INSTANTIATE_TEST_SUITE_P(Levels, RowDepth,
                         testing::Values(DepthCase{100, 100, "deep"},
                                         DepthCase{101, 100,
                                                   "Unable to show a row nested deeper than 100 "
                                                   "levels"},
                                         DepthCase{5000, 100,
                                                   "Unable to show a row nested deeper than 100 "
                                                   "levels"}));

// ---- Lists beyond the toolkit's grid ----

struct LongListCase {
    int count;
    bool in_a_row;  // texts side by side in one row frame, else separators one below the other
    // An empty text stands for no error line. Otherwise it is the line without its "ERROR:root:"
    // start.
    const char* error;
};

void PrintTo(const LongListCase& c, std::ostream* out) {
    *out << c.count << (c.in_a_row ? " texts in a row" : " separators");
}

class LongList : public testing::TestWithParam<LongListCase> {};

// Tk's grid takes rows and columns up to 9998: the elements beyond are left out, once logged,
// and the dialog is built all the same.
TEST_P(LongList, ShowsWhatTheGridTakes) {
    const LongListCase& c = GetParam();
    Json list = Json::array();
    for (int i = 0; i < c.count; ++i) {
        list.push_back(c.in_a_row ? Json{{"type", "text"}, {"text", "x"}}
                                  : Json{{"type", "horizontal"}});
    }
    // The text above the row makes the row the second widget of the panel, which is why it is read
    // with top.at(1) below. For separators this list is replaced as a whole.
    Json elements = Json::array({{{"type", "text"}, {"text", "first"}}});
    if (c.in_a_row) {
        elements.push_back({{"type", "horizontal_layout"}, {"elements", std::move(list)}});
    } else {
        elements = std::move(list);
    }
    auto [dialog, top] = build_list(elements);
    std::vector<std::string> shown = c.in_a_row ? dialog.grid_children(top.at(1)) : top;
    // Grid positions run from 0 to 9998, which makes room for 9999 elements. A longer list shows
    // its first 9999.
    ASSERT_EQ(shown.size(), std::min(c.count, 9999));
    // The last one shown must be at the position of its index, 9998 for a full grid, which rules
    // out elements piled up in one place.
    EXPECT_EQ(dialog.grid_option(shown.back(), c.in_a_row ? "-column" : "-row"),
              std::to_string(shown.size() - 1));
    std::vector<std::string> expected;
    if (*c.error) expected.push_back(std::string("ERROR:root:") + c.error);
    std::vector<std::string> logged;
    // Content this tall or wide is beyond X's 16-bit sizes too, which is logged on its own.
    for (const std::string& line : errors(dialog)) {
        // Whether this line appears depends on the size of the content and not on the grid limit,
        // so it is dropped before the comparison.
        if (line != "ERROR:root:X error") logged.push_back(line);
    }
    EXPECT_EQ(logged, expected);
}

// 9999 just fits, and 10000 leaves out one. The row with 10002 texts leaves out three and tests
// the limit for columns, where the separators test it for rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongList,
    testing::Values(LongListCase{9999, false, ""},
                    LongListCase{10000, false,
                                 "Unable to show elements beyond the first 9999 of a list, the "
                                 "toolkit's grid limit: 1 left out"},
                    LongListCase{10002, true,
                                 "Unable to show elements beyond the first 9999 of a list, the "
                                 "toolkit's grid limit: 3 left out"}));

// ---- Inputs ----

// As the description reader gives it: an integer beyond 64 bits keeps its digits.
Json parsed(std::string_view text) {
    std::string error;
    return parse_json(text, error).value();
}

struct ValueCase {
    Json value;  // discarded: the element has no `value`
    const char* text;
    const char* error;
};

// A discarded value stands for a missing key and has no text of its own, so it is named here
// instead of being converted.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << (c.value.is_discarded() ? "no value" : to_answer_text(c.value));
}

class InputValue : public testing::TestWithParam<ValueCase> {};

TEST_P(InputValue, InitialText) {
    const ValueCase& c = GetParam();
    Json element = {{"type", "input"}, {"name", "n"}};
    // The key is left out altogether for a discarded value, which is not the same description as
    // one with a null.
    if (!c.value.is_discarded()) element["value"] = deep_copy(c.value);
    auto [dialog, children] = build_list(Json::array({std::move(element)}));
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(dialog.text({children[0], "get"}), c.text);
    const auto* text = dialog.app->text_vars.find("n");
    ASSERT_NE(text, nullptr);
    // The text is read once from the entry and once from the variable stored under its name, so
    // the two must be linked.
    EXPECT_EQ((*text)->get(), c.text);
    EXPECT_EQ(errors(dialog),
              c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
}

// Zero, false, null and an empty array count as no value and give an empty entry without a word,
// while true and [1] are logged. 30.0 keeps its decimal place and the long integer all its digits.
// The brackets and the dollar sign would run a command and read a variable if the text were ever
// evaluated as Tcl.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputValue,
    testing::Values(ValueCase{Json(Json::value_t::discarded), "", nullptr},
                    ValueCase{"preset [text] $x", "preset [text] $x", nullptr},
                    ValueCase{42, "42", nullptr}, ValueCase{-7, "-7", nullptr},
                    ValueCase{2.5, "2.5", nullptr}, ValueCase{30.0, "30.0", nullptr},
                    ValueCase{parsed("123456789012345678901234567890"),
                              "123456789012345678901234567890", nullptr},
                    ValueCase{0, "", nullptr}, ValueCase{false, "", nullptr},
                    ValueCase{nullptr, "", nullptr}, ValueCase{Json::array(), "", nullptr},
                    ValueCase{true, "",
                              "ERROR:root:Invalid value true: expected a string or a number"},
                    ValueCase{Json::array({1}), "",
                              "ERROR:root:Invalid value [1]: expected a string or a number"}));

struct NameCase {
    Json name;  // discarded: the element has no `name`
    // A Json value and not a string, because a name that is a number or a boolean stays one.
    Json key;
    const char* error;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << (c.name.is_discarded() ? "no name" : to_answer_text(c.name));
}

class InputName : public testing::TestWithParam<NameCase> {};

TEST_P(InputName, KeyOfTheText) {
    const NameCase& c = GetParam();
    Json element = {{"type", "input"}, {"value", "typed"}};
    if (!c.name.is_discarded()) element["name"] = deep_copy(c.name);
    auto [dialog, children] = build_list(Json::array({std::move(element)}));
    const auto& entries = dialog.app->text_vars.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, c.key);
    // JSON numbers of different types can compare equal, as 7 and 7.0 do, so equality alone would
    // not prove that the key kept its type.
    EXPECT_EQ(entries[0].first.type(), c.key.type());
    EXPECT_EQ(entries[0].second->get(), "typed");
    EXPECT_EQ(errors(dialog),
              c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
}

// A missing name and a null one both give the null key, while an empty string is a key of its own.
// 7 and false are taken as they are. An array or an object is logged and the text is filed under
// null, so what the user typed is not lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputName,
    testing::Values(NameCase{"user", "user", nullptr}, NameCase{"", "", nullptr},
                    NameCase{Json(Json::value_t::discarded), nullptr, nullptr},
                    NameCase{nullptr, nullptr, nullptr}, NameCase{7, 7, nullptr},
                    NameCase{false, false, nullptr},
                    NameCase{Json::array({"a"}), nullptr,
                             R"(ERROR:root:Invalid name ["a"]: expected a string)"},
                    NameCase{Json::object(), nullptr,
                             "ERROR:root:Invalid name {}: expected a string"}));

TEST(Input, SameNameKeepsItsPlaceAndTakesTheLaterText) {
    auto [dialog, entries] = build_list(Json::parse(R"([
        {"type": "input", "name": "a", "value": "first"},
        {"type": "input", "name": "b"},
        {"type": "input", "name": "a", "value": "third"}])"));
    ASSERT_EQ(entries.size(), 3u);
    const auto& texts = dialog.app->text_vars.entries();
    // Three entries give two texts: the third input takes over the slot of the first, so "a" still
    // comes before "b".
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].first, "a");
    EXPECT_EQ(texts[1].first, "b");
    // The slot of "a" is now bound to the third entry's variable, so typing in the first entry no
    // longer reaches it.
    EXPECT_EQ(dialog.cget(entries[2], "-textvariable"), texts[0].second->name());
    EXPECT_EQ(dialog.cget(entries[1], "-textvariable"), texts[1].second->name());
    // The earlier entry stays on screen with its own text.
    EXPECT_EQ(dialog.text({entries[0], "get"}), "first");
    EXPECT_EQ(texts[0].second->get(), "third");
}

TEST(Input, EditingTheEntryChangesItsLiveText) {
    auto [dialog, entries] = build_list(Json::parse(R"([{"type": "input", "name": "a",
                                                        "value": "old"}])"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(dialog.cget(entries[0], "-style"), "");
    // Clears the entry first, since the insert at position 0 would otherwise leave "old" after the
    // new text.
    dialog.text({entries[0], "delete", 0, "end"});
    // The two characters take two and four bytes in UTF-8, and the second lies outside the Basic
    // Multilingual Plane. Both have to come back from Tcl byte for byte.
    dialog.text({entries[0], "insert", 0, "new \xC3\xA9 \xF0\x9F\x98\x80"});
    // Nothing is called between the edit and this read: the entry's text variable follows each
    // change by itself.
    EXPECT_EQ((*dialog.app->text_vars.find("a"))->get(), "new \xC3\xA9 \xF0\x9F\x98\x80");
}

}  // namespace
