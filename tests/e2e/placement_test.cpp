// Where the window opens, its icon and its attributes, seen from outside: the log, the
// window's place on the screen and what the window manager holds about it.
//
// Without a window manager Tk's window opens at y = 0, so only the out-of-screen move and
// staying put can happen there. Openbox centres a new window's frame on an empty screen; its
// title bar puts the window's own area a little below the middle, which makes the lower-half
// move happen whenever the window is not out of screen. Openbox also shows a window taller
// than the screen shorter than configured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;
using support::Program;
using support::TempDir;
using support::XServer;

constexpr const char* ICON_DEBUG = "DEBUG:root:vorq_icon_filename ";

bool starts_with(const std::string& line, std::string_view prefix) {
    return line.rfind(prefix, 0) == 0;
}

// The lines that `first` starts and `last` ends, both excluded: the part of the log that one
// step of the construction wrote.
std::vector<std::string> lines_between(const std::vector<std::string>& lines,
                                       std::string_view first, std::string_view last) {
    auto begin = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return starts_with(line, first); });
    if (begin == lines.end()) return {"(no line " + std::string(first) + ")"};
    auto end = std::find_if(begin + 1, lines.end(),
                            [&](const std::string& line) { return starts_with(line, last); });
    return {begin + 1, end};
}

// The vertical placement correction's lines: between "main" and the icon's DEBUG line.
std::vector<std::string> placement_lines(const Program& program) {
    return lines_between(program.log_lines(), "INFO:root:main", ICON_DEBUG);
}

// The window attributes' lines: after the icon's lines, before the content is built.
std::vector<std::string> attribute_lines(const Program& program) {
    std::vector<std::string> lines =
        lines_between(program.log_lines(), ICON_DEBUG, "INFO:root:topframe: ");
    if (!lines.empty() && starts_with(lines.front(), "ERROR:root:icon "))
        lines.erase(lines.begin());
    return lines;
}

// The width of the window manager's frame around the window: left, right, top, bottom.
std::vector<int> frame_extents(const std::string& window, const std::string& display) {
    const std::string out = support::xprop({"-id", window, "_NET_FRAME_EXTENTS"}, display).out;
    const std::size_t equals = out.find('=');
    if (equals == std::string::npos) return {0, 0, 0, 0};
    std::vector<int> extents;
    std::istringstream values(out.substr(equals + 1));
    for (std::string value; std::getline(values, value, ',');) extents.push_back(std::stoi(value));
    return extents;
}

std::string window_info(const std::string& window, const std::string& display) {
    return support::run_tool({"xwininfo", "-id", window}, display).out;
}

struct Dialog {
    TempDir dir;
    std::optional<Program> program;
    std::string window;

    // Starts the program on `server` with `description` and waits until its content is built.
    Dialog(const XServer& server, const std::string& description) {
        dir.write("user_context_data.json", description);
        program.emplace(
            support::ProgramOptions{.working_dir = dir.path(), .display = server.display()});
        EXPECT_TRUE(program->wait_for_log_line("INFO:root:canvas: "));
        window = support::wait_for_window("Placement", server.display()).value_or("");
        EXPECT_FALSE(window.empty()) << program->log_text();
    }
};

std::string description(int window_height, const std::string& options = "{}") {
    return R"({"title": "Placement", "window_height": )" + std::to_string(window_height) +
           R"(, "options": )" + options + "}";
}

struct BranchCase {
    const char* name;
    int screen_height;
    bool window_manager;
    int window_height;
    std::vector<std::string> lines;  // regular expressions, one per line
    // Where the top edge lies after the correction: the frame's (title bar included) after the
    // out-of-screen move and where nothing moves, the window's own after the lower-half move.
    int top;
    bool own_top;
};

void PrintTo(const BranchCase& c, std::ostream* out) {
    *out << c.name;
}

class VerticalPlacement : public testing::TestWithParam<BranchCase> {};

TEST_P(VerticalPlacement, LogsItsBranchAndMovesTheWindow) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "Wine takes the screen's size from the prefix's desktop, not from the "
                        "test's display, and places a new window itself";
    }
    const BranchCase& c = GetParam();
    XServer server(
        support::XServerOptions{.height = c.screen_height, .window_manager = c.window_manager});
    Dialog dialog(server, description(c.window_height));
    ASSERT_FALSE(dialog.window.empty());

    const std::vector<std::string> lines = placement_lines(*dialog.program);
    ASSERT_EQ(lines.size(), c.lines.size()) << dialog.program->log_text();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i])))
            << lines[i] << " should match " << c.lines[i];
    }
    const auto geometry = support::window_geometry(dialog.window, server.display());
    ASSERT_TRUE(geometry);
    // The frame as the window manager drew it: left, right, top, bottom.
    const std::vector<int> frame = frame_extents(dialog.window, server.display());
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_EQ(geometry->y - (c.own_top ? 0 : frame[2]), c.top);
    EXPECT_EQ(geometry->height, c.window_height);
    // The move keeps the frame where the window manager put it across: centred on the screen
    // by openbox, at the left edge without a window manager.
    const int frame_width = geometry->width + frame[0] + frame[1];
    EXPECT_EQ(geometry->x - frame[0], c.window_manager ? (1920 - frame_width) / 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, VerticalPlacement,
    testing::Values(
        // No window manager: the window opens at the top.
        BranchCase{"bare_out_of_screen_without_room",
                   900,
                   false,
                   850,
                   {"INFO:root:out of screen 850", "INFO:root:set to y=0"},
                   0,
                   false},
        BranchCase{"bare_out_of_screen_with_room",
                   1000,
                   false,
                   920,
                   {"INFO:root:out of screen 920", "INFO:root:set to y=50"},
                   50,
                   false},
        BranchCase{"bare_stays",
                   1080,
                   false,
                   400,
                   {"INFO:root:screenheight 1080 window height 400 cury 0"},
                   0,
                   false},
        // Openbox centres the frame; the move centres the window's own area: 450 - 150.
        BranchCase{"openbox_lower_half",
                   900,
                   true,
                   300,
                   {"INFO:root:window in lower half", "INFO:root:set to y=300"},
                   300,
                   true},
        BranchCase{"openbox_out_of_screen_with_room",
                   1000,
                   true,
                   850,
                   {"INFO:root:out of screen 9[0-9][0-9]", "INFO:root:set to y=50"},
                   50,
                   false}),
    [](const testing::TestParamInfo<BranchCase>& info) { return std::string(info.param.name); });

// Openbox shows a window taller than the screen shorter, at the top: the out-of-screen line
// names the shown bottom edge, and the configured height leaves no room for the offset.
TEST(VerticalPlacementShownShorter, UsesTheShownHeightForTheBottomEdge) {
    if (support::on_windows_launcher()) {
        GTEST_SKIP() << "Wine takes the screen's size from the prefix's desktop, not from the "
                        "test's display, and places a new window itself";
    }
    XServer server(support::XServerOptions{.height = 900, .window_manager = true});
    Dialog dialog(server, description(1000));
    ASSERT_FALSE(dialog.window.empty());
    const auto geometry = support::window_geometry(dialog.window, server.display());
    ASSERT_TRUE(geometry);
    ASSERT_LT(geometry->height, 1000);
    EXPECT_EQ(placement_lines(*dialog.program),
              (std::vector<std::string>{
                  "INFO:root:out of screen " + std::to_string(geometry->y + geometry->height),
                  "INFO:root:set to y=0"}));
}

// The icon is looked up next to the folder that holds the program, so the program runs from
// a copy in a folder of the test's own.
class WindowIcon : public testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new XServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // The program's copy: on Windows the bundle's bin/ and lib/, which Tcl and Tk need beside
    // each other.
    std::filesystem::path copy_program() {
        if (!support::on_windows_launcher()) {
            const std::filesystem::path program =
                layout_.copy_in(PROGRAM_PATH, "bin/user_context_ui");
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
            return program;
        }
        const std::filesystem::path bundle =
            support::program_under_test().parent_path().parent_path();
        for (const char* folder : {"bin", "lib"}) {
            std::filesystem::copy(bundle / folder, layout_ / folder,
                                  std::filesystem::copy_options::recursive);
        }
        return layout_ / "bin" / support::program_under_test().filename();
    }

    std::vector<std::string> icon_lines() {
        const std::filesystem::path program = copy_program();
        layout_.write("work/user_context_data.json", description(400));
        Program run(support::ProgramOptions{
            .working_dir = layout_ / "work", .display = server_->display(), .program = program});
        EXPECT_TRUE(run.wait_for_log_line("INFO:root:canvas: "));
        std::vector<std::string> lines = run.log_lines();
        auto debug = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return starts_with(line, ICON_DEBUG);
        });
        if (debug == lines.end() || debug + 1 == lines.end()) return {run.log_text()};
        return {debug, debug + 2};
    }

    std::string icon_path() const {
        return support::program_path(std::filesystem::canonical(layout_.path()) / "vorq.ico");
    }

    static XServer* server_;
    TempDir layout_;
};

XServer* WindowIcon::server_ = nullptr;

TEST_F(WindowIcon, PresentFileIsNotSupportedOutsideWindows) {
    if (support::on_windows_launcher()) GTEST_SKIP() << "Windows supports the icon";
    layout_.write("vorq.ico", "not really an icon");
    EXPECT_EQ(icon_lines(),
              (std::vector<std::string>{ICON_DEBUG + icon_path(),
                                        "ERROR:root:icon not supported on your platform posix"}));
}

constexpr std::uint32_t SOLID_ICON_ARGB = 0xFF5D11C9;

// An icon of one colour, 16 by 16 pixels, as a bitmap with 32 bits a pixel: the ICO header,
// its one directory entry, then the bitmap's header, pixels and transparency mask.
std::string solid_icon() {
    auto put = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const int size = 16;
    std::string bitmap;
    put(bitmap, 40, 4);        // header size
    put(bitmap, size, 4);      // width
    put(bitmap, 2 * size, 4);  // height: the pixels and the mask
    put(bitmap, 1, 2);         // planes
    put(bitmap, 32, 2);        // bits a pixel
    for (int i = 0; i < 6; ++i) put(bitmap, 0, 4);
    for (int i = 0; i < size * size; ++i) put(bitmap, SOLID_ICON_ARGB, 4);
    bitmap.append(size * 4, '\0');  // mask rows: all shown
    std::string icon;
    put(icon, 0, 2);  // reserved
    put(icon, 1, 2);  // an icon
    put(icon, 1, 2);  // one image
    icon += static_cast<char>(size);
    icon += static_cast<char>(size);
    put(icon, 0, 2);  // no palette, reserved
    put(icon, 1, 2);  // planes
    put(icon, 32, 2);
    put(icon, static_cast<std::uint32_t>(bitmap.size()), 4);
    put(icon, 6 + 16, 4);  // where the bitmap begins
    return icon + bitmap;
}

// Tk hands the icon to the system, and Wine hands it on to the X window manager: the window's
// icon property holds the file's pixels.
TEST_F(WindowIcon, IconFileIsUsedOnWindows) {
    if (!support::on_windows_launcher()) GTEST_SKIP() << "only Windows sets the icon";
    layout_.write("vorq.ico", solid_icon());
    layout_.write("work/user_context_data.json", description(400));
    Program run(support::ProgramOptions{
        .working_dir = layout_ / "work", .display = server_->display(), .program = copy_program()});
    ASSERT_TRUE(run.wait_for_log_line("INFO:root:canvas: "));
    EXPECT_FALSE(run.log_text().find("ERROR:root:") != std::string::npos) << run.log_text();
    const auto window = support::wait_for_window("Placement", server_->display());
    ASSERT_TRUE(window);
    EXPECT_TRUE(support::wait_until(
        [&] {
            const std::string icon =
                support::xprop({"-id", *window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"},
                               server_->display())
                    .out;
            return icon.find("16, 16, " + std::to_string(SOLID_ICON_ARGB)) != std::string::npos;
        },
        5s));
}

TEST_F(WindowIcon, MissingFileIsReported) {
    EXPECT_EQ(icon_lines(),
              (std::vector<std::string>{ICON_DEBUG + icon_path(),
                                        "ERROR:root:icon file not found " + icon_path()}));
}

TEST_F(WindowIcon, FileInTheProgramsOwnFolderDoesNotCount) {
    layout_.write("bin/vorq.ico", "not really an icon");
    EXPECT_EQ(icon_lines().back(), "ERROR:root:icon file not found " + icon_path());
}

struct AttributeCase {
    const char* name;
    const char* options;
    std::vector<std::string> lines;
    bool above;
    bool decorated;
};

void PrintTo(const AttributeCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowAttributes : public support::Desktop<testing::TestWithParam<AttributeCase>> {};
class WindowAttributesKeyboard : public support::Desktop<> {};

bool is_above(const std::string& window, const std::string& display) {
    return support::xprop({"-id", window, "_NET_WM_STATE"}, display)
               .out.find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

// A window that openbox manages sits in openbox's frame; one that it doesn't is a child of the
// root window, and openbox doesn't list it.
bool is_managed(const std::string& window, const std::string& display) {
    const std::string tree = support::run_tool({"xwininfo", "-tree", "-id", window}, display).out;
    const std::size_t parent = tree.find("Parent window id:");
    return parent != std::string::npos &&
           tree.substr(parent, tree.find('\n', parent) - parent).find("(the root window)") ==
               std::string::npos &&
           support::wmctrl({"-l"}, display).out.find("Placement") != std::string::npos;
}

bool is_frameless(const std::string& window, const std::string& display) {
    return frame_extents(window, display) == std::vector<int>{0, 0, 0, 0};
}

// A window without decorations stays managed: openbox draws no frame around it, and it can
// still be raised, focused and closed through the window manager.
TEST_P(WindowAttributes, AreSeenByTheWindowManager) {
    const AttributeCase& c = GetParam();
    const std::string& display = server_->display();
    Dialog dialog(*server_, description(400, c.options));
    ASSERT_FALSE(dialog.window.empty());
    EXPECT_EQ(attribute_lines(*dialog.program), c.lines);

    const std::string& window = dialog.window;
    if (!c.decorated && support::on_windows_launcher()) {
        // Wine shows Tk's popup window as an X window that no window manager manages (nor
        // keeps above others); Wine itself gives it the keyboard when it is clicked
        // (WindowAttributesKeyboard).
        EXPECT_TRUE(support::wait_until([&] { return !is_managed(window, display); }, 5s));
        EXPECT_NE(window_info(window, display).find("Map State: IsViewable"), std::string::npos);
        return;  // the window manager can't close a window it doesn't manage
    }
    if (c.above) {
        EXPECT_TRUE(support::wait_until([&] { return is_above(window, display); }, 5s));
    }
    if (!c.decorated) {
        EXPECT_TRUE(support::wait_until([&] { return is_frameless(window, display); }, 5s));
    } else {
        EXPECT_FALSE(is_frameless(window, display));
    }
    EXPECT_NE(window_info(window, display).find("Override Redirect State: no"), std::string::npos);
    EXPECT_TRUE(is_managed(window, display));
    EXPECT_EQ(is_above(window, display), c.above);
    EXPECT_EQ(support::close_window(*dialog.program, "Placement", display), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Options, WindowAttributes,
    testing::Values(
        AttributeCase{"none", "{}", {}, false, true},
        AttributeCase{
            "topmost", R"({"window_topmost": true})", {"INFO:root:window_topmost"}, true, true},
        AttributeCase{"no_decorator", R"({"no_window_decorator": 1})", {}, false, false},
        AttributeCase{"both",
                      R"({"window_topmost": "yes", "no_window_decorator": true})",
                      {"INFO:root:window_topmost"},
                      true,
                      false},
        AttributeCase{
            "unset_values", R"({"window_topmost": 0, "no_window_decorator": ""})", {}, false, true},
        // Only Windows places the window by `position`.
        AttributeCase{"position_outside_windows", R"({"position": "center"})", {}, false, true}),
    [](const testing::TestParamInfo<AttributeCase>& info) { return std::string(info.param.name); });

// The person at the screen clicks into the entry of a window without decorations, types, moves
// on to the button with Tab and presses it with space.
TEST_F(WindowAttributesKeyboard, ReachesAWindowWithoutDecorations) {
    const std::string& display = server_->display();
    Dialog dialog(*server_, R"({"title": "Placement", "options": {"no_window_decorator": true},
        "elements": [{"type": "input", "name": "office"},
                     {"type": "button", "text": "Send", "action": "answer_to_server",
                      "name": "choice", "value": "sent"}]})");
    ASSERT_FALSE(dialog.window.empty());
    ASSERT_TRUE(support::wait_until([&] { return is_frameless(dialog.window, display); }, 5s));
    // The entry lies in the first row of the content, 50 pixels in from the left edge, below
    // its outer padding of 10.
    EXPECT_TRUE(
        support::xdotool({"mousemove", "--window", dialog.window, "100", "25"}, display).ok());
    EXPECT_TRUE(support::xdotool({"click", "1"}, display).ok());
    EXPECT_TRUE(support::xdotool({"type", "B2 typed"}, display).ok());
    EXPECT_TRUE(support::xdotool({"key", "Tab", "space"}, display).ok());
    EXPECT_EQ(dialog.program->wait_exit(), 0) << dialog.program->log_text();
    EXPECT_EQ(dialog.dir.read("answer.json"), R"({"choice": "sent", "office": "B2 typed"})");
}

struct PositionCase {
    const char* position;
    // Where the centre of the 720 x 400 window lies on the 1920 x 1080 screen.
    int centre_x;
    int centre_y;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
    *out << c.position;
}

class WindowPosition : public support::Desktop<testing::TestWithParam<PositionCase>> {};

// The placement layer moves the window to the screen's bottom-right corner or its centre.
TEST_P(WindowPosition, PlacementLayerMovesTheWindowOnWindows) {
    if (!support::on_windows_launcher()) GTEST_SKIP() << "only Windows places the window";
    const PositionCase& c = GetParam();
    Dialog dialog(*server_,
                  description(400, std::string(R"({"position": ")") + c.position + R"("})"));
    ASSERT_FALSE(dialog.window.empty());
    std::optional<support::Geometry> at;
    auto near = [&] {
        at = support::window_geometry(dialog.window, server_->display());
        if (!at) return false;
        const int x = at->x + at->width / 2 - c.centre_x;
        const int y = at->y + at->height / 2 - c.centre_y;
        // The window's own area lies inside the window manager's frame, which is what moves.
        return std::abs(x) <= 40 && std::abs(y) <= 40;
    };
    EXPECT_TRUE(support::wait_until(near, 5s))
        << "window at " << (at ? std::to_string(at->x) + "," + std::to_string(at->y) : "?");
    EXPECT_EQ(support::close_window(*dialog.program, "Placement", server_->display()), 0);
}

INSTANTIATE_TEST_SUITE_P(Operations, WindowPosition,
                         testing::Values(PositionCase{"bottom_right", 1920 - 360, 1080 - 200},
                                         PositionCase{"center", 960, 540}),
                         [](const testing::TestParamInfo<PositionCase>& info) {
                             return std::string(info.param.position);
                         });

struct FrameCase {
    const char* name;
    int window_height;
    const char* options;
    bool decorated;
    // Where the frame's edges must lie on the 1920 x 1080 screen, which is the work area here.
    int right;   // -1: anywhere on the screen
    int bottom;  // -1: anywhere on the screen
    bool cut;    // shown shorter than configured, to fit the screen
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowFrame : public testing::TestWithParam<FrameCase> {};

// The placement keeps the whole frame on the screen: a window taller than the work area is
// made shorter, with its title bar at the top, and a window without decorations touches the
// corner itself. Wine gives X the window's client area and leaves the frame to the window
// manager, whose frame would differ from the one that Windows places by a few pixels: without
// one, the frame is the client area with Wine's window metrics around it, a border of 4
// pixels and a title bar of 19 above the client area.
TEST_P(WindowFrame, LiesInsideTheWorkArea) {
    if (!support::on_windows_launcher()) GTEST_SKIP() << "only Windows places the window";
    const FrameCase& c = GetParam();
    XServer server;
    Dialog dialog(server, description(c.window_height, c.options));
    ASSERT_FALSE(dialog.window.empty());
    // An edge at `expected`, or anywhere up to `limit` when nothing is expected.
    auto at_edge = [](int edge, int expected, int limit) {
        return expected < 0 ? edge <= limit : edge == expected;
    };
    const int border = c.decorated ? 4 : 0;
    const int title_bar = c.decorated ? 19 : 0;
    std::optional<support::Geometry> at;
    auto placed = [&] {
        at = support::window_geometry(dialog.window, server.display());
        return at && at->x - border >= 0 && at->y - title_bar - border >= 0 &&
               at_edge(at->x + at->width + border, c.right, 1920) &&
               at_edge(at->y + at->height + border, c.bottom, 1080) &&
               (at->height < c.window_height) == c.cut;
    };
    EXPECT_TRUE(support::wait_until(placed, 5s))
        << "client area at "
        << (at ? std::to_string(at->x) + "," + std::to_string(at->y) + " " +
                     std::to_string(at->width) + "x" + std::to_string(at->height)
               : "?");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFrame,
    testing::Values(FrameCase{"corner_without_decorations", 400,
                              R"({"position": "bottom_right", "no_window_decorator": true})", false,
                              1920, 1080, false},
                    FrameCase{"corner_taller_than_screen", 1300, R"({"position": "bottom_right"})",
                              true, 1920, 1080, true},
                    FrameCase{"centre_taller_than_screen", 1300, R"({"position": "center"})", true,
                              -1, -1, true}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

// Without a window manager nobody draws decorations: the request changes nothing, and the
// window keeps its place.
TEST(WindowAttributesBare, NoDecoratorWithoutWindowManager) {
    XServer server;
    Dialog dialog(server, description(400, R"({"no_window_decorator": true})"));
    ASSERT_FALSE(dialog.window.empty());
    const std::string info = window_info(dialog.window, server.display());
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
    EXPECT_NE(info.find("Absolute upper-left Y:  0"), std::string::npos) << info;
}

}  // namespace
