// The dialog on a screen of more than 96 DPI: every pixel amount grows with the fonts, so the
// dialog keeps its line breaks and its layout, only larger in pixels. Each case builds the same
// dialog on an X server of 96 DPI and on one of its own resolution, and compares the two.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_fixture.hpp"
#include "support/resolutions.hpp"
#include "support/x_server.hpp"

namespace {

// The texts of a notice, long enough to wrap over several lines, a heading, an input and a
// button, in a window that has room for all of them at every resolution.
Json notice(long long window_width = 720) {
    Json elements = Json::array({
        {{"type", "text"},
         {"text", "New sign-in from Monday"},
         {"options", {{"style", "Heading"}}}},
        {{"type", "text"},
         {"text",
          "From Monday, 4 January, every computer of the company signs in with the new single "
          "sign-on service. This notice tells you what changes for you and what you need to do "
          "before then."}},
        {{"type", "text"},
         {"text",
          "What you need to do: install the authenticator app on your phone and link it with "
          "your account on the self-service page before Monday. It takes about five minutes."},
         {"options", {{"padding", 10}}}},
        {{"type", "text"},
         {"text", "Reference: change CHG-2027-0104-SSO-ROLLOUT-ALL-OFFICES-WAVE-3, all offices."},
         {"options", {{"style", "Small"}, {"wraplength", 300}}}},
        {{"type", "input"}, {"name", "office"}, {"value", "Berlin"}},
        {{"type", "button"}, {"text", "I have read this"}, {"action", "close"}},
    });
    return {{"title", "Scaled"},
            {"window_width", window_width},
            {"window_height", 800},
            {"elements", elements}};
}

// What the comparison reads from a built dialog.
struct Measures {
    double scale = 0;
    long long window_width = 0;
    long long window_height = 0;
    std::vector<long long> lines;  // per text element: its height in lines of its font
    std::vector<std::string> wrap_lengths;
    std::vector<std::string> pady;
    long long status_top = 0;      // the status line's top, on the screen
    long long content_bottom = 0;  // the last element's bottom, on the screen
    std::string status_padx, status_ipady, panel_padx;
    std::string button_padding, entry_padding;  // the theme's
};

Measures measure(BuiltDialog& dialog) {
    dialog.app->process_pending_events();
    Measures m;
    m.scale = dialog.app->scale;
    m.window_width = dialog.integer({"winfo", "width", "."});
    m.window_height = dialog.integer({"winfo", "height", "."});
    std::string last;
    for (const std::string& widget : dialog.grid_children(dialog.app->data_panel)) {
        last = widget;
        m.pady.push_back(dialog.grid_option(widget, "-pady"));
        if (dialog.text({"winfo", "class", widget}) != "TLabel") continue;
        std::string font = dialog.cget(widget, "-font");
        if (font.empty()) font = dialog.style_value(dialog.cget(widget, "-style"), "-font");
        const long long linespace = dialog.integer({"font", "metrics", font, "-linespace"});
        // The label's height holds its lines and its padding, which is less than a line.
        m.lines.push_back(dialog.integer({"winfo", "reqheight", widget}) / linespace);
        m.wrap_lengths.push_back(dialog.cget(widget, "-wraplength"));
    }
    m.status_top = dialog.integer({"winfo", "rooty", dialog.app->status_label});
    m.content_bottom =
        dialog.integer({"winfo", "rooty", last}) + dialog.integer({"winfo", "height", last});
    const std::string pack = dialog.text({"pack", "info", dialog.app->status_label});
    m.status_padx = dialog.text({"dict", "get", pack, "-padx"});
    m.status_ipady = dialog.text({"dict", "get", pack, "-ipady"});
    m.panel_padx = dialog.text(
        {"dict", "get", dialog.text({"pack", "info", dialog.app->data_panel}), "-padx"});
    m.button_padding = dialog.style_value("TButton", "-padding");
    m.entry_padding = dialog.style_value("TEntry", "-padding");
    return m;
}

// An X server of `dpi`, started at the first call. It stays until the test process ends: Tk
// keeps its connection to a display after the interpreter is gone, and a server stopped under
// it would end the process at Tk's next look at its connections.
const support::XServer& server_at(int dpi) {
    static auto* servers = new std::map<int, std::unique_ptr<support::XServer>>();
    auto& server = (*servers)[dpi];
    if (!server) {
        server = std::make_unique<support::XServer>(
            support::XServerOptions{.width = 2880, .height = 2160, .dpi = dpi});
    }
    return *server;
}

// Builds `description` on the X server of `dpi`, with DISPLAY pointing there meanwhile, and
// reads it with `read`.
template <typename Read>
auto read_at(int dpi, const Json& description, Read read) {
    const std::string previous = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", server_at(dpi).display().c_str(), 1);
    BuiltDialog dialog = build_dialog(description);
    auto seen = read(dialog);
    dialog.app.reset();
    ::setenv("DISPLAY", previous.c_str(), 1);
    return seen;
}

Measures measure_at(int dpi, const Json& description) {
    return read_at(dpi, description, measure);
}

std::string times(double scale, long long amount) {
    return std::to_string(std::llround(scale * static_cast<double>(amount)));
}

Measures measure_notice(int dpi) {
    return measure_at(dpi, notice());
}

using ScaledDisplay = support::AgainstReference<Measures, measure_notice>;

TEST_P(ScaledDisplay, GrowsEveryPixelAmountAndKeepsTheLineBreaks) {
    const support::Resolution& c = GetParam();
    const Measures& at96 = this->at96();
    ASSERT_EQ(at96.scale, 1);
    EXPECT_EQ(at96.window_width, 720);
    EXPECT_EQ(at96.wrap_lengths, (std::vector<std::string>{"620", "620", "610", "300"}));

    const Measures m = measure_at(c.dpi, notice());
    EXPECT_EQ(m.scale, c.scale);
    EXPECT_EQ(m.window_width, std::llround(720 * c.scale));
    EXPECT_EQ(m.window_height, std::llround(800 * c.scale));
    EXPECT_EQ(m.lines, at96.lines) << "the texts wrap at other words";
    EXPECT_EQ(m.wrap_lengths, (std::vector<std::string>{times(c.scale, 620), times(c.scale, 620),
                                                        times(c.scale, 610), times(c.scale, 300)}));
    EXPECT_EQ(m.pady, std::vector<std::string>(at96.pady.size(), times(c.scale, 10)));
    EXPECT_EQ(m.status_padx, times(c.scale, 20));
    EXPECT_EQ(m.status_ipady, times(c.scale, 5));
    EXPECT_EQ(m.panel_padx, times(c.scale, 50));  // the same on both sides
    EXPECT_EQ(at96.button_padding, "5");
    EXPECT_EQ(m.button_padding, times(c.scale, 5));
    EXPECT_EQ(m.entry_padding, times(c.scale, 1));
    // The dialog fits its window: the status line lies below the button, as at 96 DPI.
    EXPECT_GT(at96.status_top, at96.content_bottom);
    EXPECT_GT(m.status_top, m.content_bottom);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ScaledDisplay, support::RESOLUTIONS,
                         support::resolution_name);

// X carries window sizes in 16 bits: a size that the description may give is cut there once
// it is scaled.
TEST(ScaledDisplayLimit, CutsTheWindowAtTheLargestSizeX11Carries) {
    const Measures m = measure_at(144, notice(30000));
    EXPECT_EQ(m.scale, 1.5);
    EXPECT_EQ(m.window_width, 32767);
}

// A progress bar's thickness grows with the rest; its length is the panel's.
TEST(ScaledDisplayProgress, ThickensTheBarByTheFactor) {
    const Json description = {
        {"elements", Json::array({{{"type", "progress"}, {"value", 50}, {"text", "Copying"}}})}};
    struct Bar {
        std::string thickness;
        long long height = 0;
        long long width = 0;
    };
    auto bar_of = [](BuiltDialog& dialog) {
        dialog.app->process_pending_events();
        const std::string bar = progress_bars(*dialog.app).at(0)->bar();
        return Bar{dialog.style_value(content::ProgressBar::STYLE, "-arrowsize"),
                   dialog.integer({"winfo", "height", bar}),
                   dialog.integer({"winfo", "width", bar})};
    };
    const Bar at96 = read_at(96, description, bar_of);
    const Bar at144 = read_at(144, description, bar_of);
    EXPECT_EQ(at96.thickness, "16");
    EXPECT_EQ(at144.thickness, "24");
    // The trough's edge, drawn by the theme, stays as it is.
    EXPECT_EQ(at144.height - at96.height, 8);
    EXPECT_EQ(at96.width, 620);
    EXPECT_EQ(at144.width, 930);
}

}  // namespace
