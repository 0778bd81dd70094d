// The program on a display of more than 96 DPI, seen from outside: an X server started at that
// resolution, or on Wine the prefix's DPI setting. The window grows by the display's factor,
// and its picture keeps the rows of the one at 96 DPI: the same text lines, the entry, the
// button and the status line below it, each apart from the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/pictures.hpp"
#include "support/program.hpp"
#include "support/resolutions.hpp"
#include "support/wait.hpp"
#include "support/x_server.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;
using support::Program;

constexpr int WIDTH = 600;
constexpr int HEIGHT = 460;

// Short enough for its window at 2 times on a 1920 by 1080 screen, with paragraphs that wrap.
const std::string DESCRIPTION = R"({
  "title": "Scaled", "window_width": 600, "window_height": 460,
  "elements": [
    {"type": "text", "text": "New sign-in from Monday", "options": {"style": "Heading"}},
    {"type": "text", "text": "From Monday, every computer of the company signs in with the new single sign-on service. This notice tells you what changes for you."},
    {"type": "text", "text": "Install the authenticator app on your phone before Monday.", "options": {"padding": 10}},
    {"type": "input", "name": "office", "value": "Berlin"},
    {"type": "button", "text": "I have read this", "action": "close"}
  ]
})";

// The prefix's DPI setting while the object lives, read by each Windows program at its start,
// then the setting as it was. The tests of the prefix run one at a time.
class PrefixResolution {
  public:
    explicit PrefixResolution(int dpi) {
        const support::ToolResult query = reg({"query", KEY, "/v", VALUE});
        if (query.ok()) previous_ = query.out.substr(query.out.rfind(' ') + 1);
        set(std::to_string(dpi));
    }
    ~PrefixResolution() {
        if (previous_) {
            set(*previous_);
        } else {
            reg({"delete", KEY, "/v", VALUE, "/f"});
        }
    }

  private:
    static constexpr const char* KEY = "HKCU\\Control Panel\\Desktop";
    static constexpr const char* VALUE = "LogPixels";

    static support::ToolResult reg(std::vector<std::string> args) {
        args.insert(args.begin(), {std::getenv("USER_CONTEXT_TEST_LAUNCHER"), "reg"});
        return support::run_tool(args, {}, 30s);
    }
    // A number as reg takes it: decimal, or hexadecimal as reg query writes it ("0x90").
    void set(const std::string& number) {
        const std::string decimal = std::to_string(std::stoll(number, nullptr, 0));
        EXPECT_TRUE(reg({"add", KEY, "/v", VALUE, "/t", "REG_DWORD", "/d", decimal, "/f"}).ok());
    }

    std::optional<std::string> previous_;
};

// The rows of the window's picture that show something other than its white background, as
// bands of consecutive rows: each line of text, the entry, the button, the status line.
struct Band {
    int top;
    int bottom;  // the first row below the band
};

std::vector<Band> bands(const support::Picture& picture) {
    std::vector<Band> found;
    for (int y = 0; y < picture.height; ++y) {
        bool ink = false;
        for (int x = 0; x < picture.width && !ink; ++x) {
            const support::Rgb& pixel = picture.at(x, y);
            ink = pixel[0] < 200 || pixel[1] < 200 || pixel[2] < 200;
        }
        if (!ink) continue;
        if (!found.empty() && found.back().bottom == y) {
            found.back().bottom = y + 1;
        } else {
            found.push_back({y, y + 1});
        }
    }
    return found;
}

struct Seen {
    support::Geometry geometry;
    std::vector<Band> rows;
    std::vector<std::string> canvas_lines;
};

// Runs the dialog at `dpi` and reads its window once it is drawn: two pictures in a row alike.
Seen run_at(int dpi) {
    std::optional<PrefixResolution> prefix;
    if (support::on_windows_launcher()) prefix.emplace(dpi);
    // Wine draws on the test's display whatever its resolution: the prefix's setting decides.
    support::XServer server(support::XServerOptions{
        .window_manager = true, .dpi = support::on_windows_launcher() ? 0 : dpi});
    support::TempDir dir;
    support::TempDir shots;
    dir.write("user_context_data.json", DESCRIPTION);
    Program program(
        support::ProgramOptions{.working_dir = dir.path(), .display = server.display()});
    Seen seen;
    EXPECT_TRUE(program.wait_for_log_line("INFO:root:canvas: ", 30s));
    const std::string window = support::wait_for_window("Scaled", server.display()).value_or("");
    EXPECT_FALSE(window.empty()) << program.log_text();
    if (window.empty()) return seen;
    seen.geometry =
        support::window_geometry(window, server.display()).value_or(support::Geometry{});
    std::vector<Band> previous;
    support::wait_until(
        [&] {
            const std::string shot = (shots / "window.ppm").string();
            if (!support::run_tool({"import", "-window", window, "ppm:" + shot}, server.display(),
                                   30s)
                     .ok())
                return false;
            std::optional<support::Picture> picture = support::read_ppm(support::read_file(shot));
            if (!picture) return false;
            std::vector<Band> rows = bands(*picture);
            const bool settled = !rows.empty() && rows.size() == previous.size();
            previous = rows;
            seen.rows = std::move(rows);
            return settled;
        },
        20s, 200ms);
    seen.canvas_lines = support::lines_starting(program.log_lines(), "INFO:root:canvas: ");
    EXPECT_EQ(support::close_window(program, "Scaled", server.display()), 0);
    return seen;
}

std::string describe(const std::vector<Band>& rows) {
    std::string text;
    for (const Band& band : rows)
        text += std::to_string(band.top) + "-" + std::to_string(band.bottom) + " ";
    return text;
}

using ScaledDisplay = support::AgainstReference<Seen, run_at>;

TEST_P(ScaledDisplay, WindowGrowsAndKeepsItsRows) {
    const support::Resolution& c = GetParam();
    const Seen& reference = this->at96();
    ASSERT_EQ(reference.geometry.width, WIDTH);
    ASSERT_EQ(reference.geometry.height, HEIGHT);
    // Heading, two lines, one line, entry, button, status line: the texts wrap at 96 DPI.
    ASSERT_GE(reference.rows.size(), 7u) << describe(reference.rows);

    const Seen seen = run_at(c.dpi);
    const long long width = std::llround(WIDTH * c.scale);
    const long long height = std::llround(HEIGHT * c.scale);
    EXPECT_EQ(seen.geometry.width, width);
    EXPECT_EQ(seen.geometry.height, height);
    // The logged sizes are the display's pixels: the canvas fills the window.
    EXPECT_EQ(seen.canvas_lines,
              std::vector<std::string>{"INFO:root:canvas: " + std::to_string(height) + ", " +
                                       std::to_string(width)});
    // The same rows: no text wraps at another word, and the status line stays apart from the
    // button above it.
    EXPECT_EQ(seen.rows.size(), reference.rows.size())
        << "at " << c.dpi << " DPI: " << describe(seen.rows)
        << "\nat 96 DPI: " << describe(reference.rows);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ScaledDisplay, support::RESOLUTIONS,
                         support::resolution_name);

}  // namespace
