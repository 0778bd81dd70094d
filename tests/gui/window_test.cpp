// The window's construction, scrollbars, status line, styles and end, against a real Tk.
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/gui_fixture.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"

namespace {

using support::lines_starting;

Json many_texts(int count) {
    Json elements = Json::array();
    for (int i = 0; i < count; ++i) elements.push_back({{"type", "text"}, {"text", "line"}});
    return elements;
}

bool is_packed(BuiltDialog& dialog, const std::optional<std::string>& widget) {
    if (!widget) return false;
    std::string slaves = dialog.text({"pack", "slaves", "."});
    return (" " + slaves + " ").find(" " + *widget + " ") != std::string::npos;
}

TEST(Window, EmptyDescriptionTakesEveryDefault) {
    BuiltDialog dialog = build_dialog(Json::object());
    dialog.app->process_pending_events();
    EXPECT_EQ(dialog.text({"wm", "title", "."}), "VORQ");
    EXPECT_EQ(dialog.integer({"winfo", "width", "."}), 720);
    EXPECT_EQ(dialog.integer({"winfo", "height", "."}), 850);
    EXPECT_EQ(dialog.app->status_label_text->get(), "VORQ UI Dialog");
    EXPECT_EQ(dialog.text({dialog.app->status_label, "cget", "-style"}), "Small.TLabel");
    EXPECT_FALSE(dialog.app->vertical_scrollbar);
    EXPECT_FALSE(dialog.app->horizontal_scrollbar);
    // The only error is the icon's, which every system but Windows reports.
    EXPECT_EQ(lines_starting(dialog.log, "ERROR").size(),
              lines_starting(dialog.log, "ERROR:root:icon ").size());
    // init_data_panel and the scrollbar check both report the content frame's size.
    EXPECT_EQ(lines_starting(dialog.log, "INFO:root:topframe: ").size(), 2u);
    EXPECT_EQ(lines_starting(dialog.log, "INFO:root:canvas: ").size(), 1u);
    EXPECT_EQ(dialog.text({"ttk::style", "theme", "use"}), "clam");
}

struct SizeCase {
    const char* description;
    long long width;
    long long height;
    bool error;
};

class WindowSize : public testing::TestWithParam<SizeCase> {};

TEST_P(WindowSize, FollowsTheUnsetRuleAndRefusesNonsense) {
    const SizeCase& c = GetParam();
    BuiltDialog dialog = build_dialog(Json::parse(c.description));
    EXPECT_EQ(dialog.app->window_width, c.width);
    EXPECT_EQ(dialog.app->window_height, c.height);
    EXPECT_EQ(dialog.text({"wm", "geometry", "."})
                  .substr(0, dialog.text({"wm", "geometry", "."}).find('+')),
              std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(!lines_starting(dialog.log, "ERROR:root:Invalid window_").empty(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSize,
    testing::Values(SizeCase{R"({"window_width": 500})", 500, 850, false},
                    SizeCase{R"({"window_width": 0, "window_height": null})", 720, 850, false},
                    SizeCase{R"({"window_width": false, "window_height": ""})", 720, 850, false},
                    SizeCase{R"({"window_width": 640, "window_height": 480})", 640, 480, false},
                    SizeCase{R"({"window_width": -5})", 720, 850, true},
                    SizeCase{R"({"window_width": 600.5})", 720, 850, true},
                    SizeCase{R"({"window_height": "400"})", 720, 850, true},
                    SizeCase{R"({"window_height": 99999999})", 720, 850, true}));

TEST(Window, PresentEmptyTitleAndStatusAreKept) {
    BuiltDialog dialog = build_dialog(Json::parse(R"({"title": "", "status_label": ""})"));
    EXPECT_EQ(dialog.text({"wm", "title", "."}), "");
    EXPECT_EQ(dialog.app->status_label_text->get(), "");
}

TEST(Window, TitleOfTheWrongTypeTakesTheDefault) {
    BuiltDialog dialog = build_dialog(Json::parse(R"({"title": 12, "options": []})"));
    EXPECT_EQ(dialog.text({"wm", "title", "."}), "VORQ");
    EXPECT_TRUE(dialog.logged(R"(ERROR:root:Invalid title 12: expected a string)"));
    EXPECT_TRUE(dialog.logged(R"(ERROR:root:Invalid options []: expected an object)"));
}

TEST(Window, StatusLabelCanBeReplaced) {
    BuiltDialog dialog = build_dialog(Json::object());
    dialog.app->update_status_label("Downloading \xF0\x9F\x98\x80");
    EXPECT_EQ(dialog.text({dialog.app->status_label, "cget", "-textvariable"}),
              dialog.app->status_label_text->name());
    EXPECT_EQ(dialog.app->status_label_text->get(), "Downloading \xF0\x9F\x98\x80");
}

TEST(Scrollbars, ShortContentLosesBothInOrder) {
    BuiltDialog dialog =
        build_dialog(Json::parse(R"({"options": {"v_scrollbar": true, "h_scrollbar": 1},
                                    "elements": [{"type": "text", "text": "short"}]})"));
    auto forgets = lines_starting(dialog.log, "INFO:root:");
    auto v = std::find(forgets.begin(), forgets.end(), "INFO:root:vertical_scrollbar forget");
    auto h = std::find(forgets.begin(), forgets.end(), "INFO:root:horizontal_scrollbar forget");
    ASSERT_NE(v, forgets.end());
    ASSERT_NE(h, forgets.end());
    EXPECT_LT(v, h);
    EXPECT_FALSE(is_packed(dialog, dialog.app->vertical_scrollbar));
    EXPECT_FALSE(is_packed(dialog, dialog.app->horizontal_scrollbar));
    // Removed from the layout, not destroyed.
    EXPECT_EQ(dialog.integer({"winfo", "exists", *dialog.app->vertical_scrollbar}), 1);
}

TEST(Scrollbars, TallNarrowContentKeepsOnlyTheVerticalOne) {
    Json description = {{"options", {{"v_scrollbar", true}, {"h_scrollbar", true}}},
                        {"elements", many_texts(40)}};
    BuiltDialog dialog = build_dialog(description);
    EXPECT_FALSE(dialog.logged("INFO:root:vertical_scrollbar forget"));
    EXPECT_TRUE(dialog.logged("INFO:root:horizontal_scrollbar forget"));
    EXPECT_TRUE(is_packed(dialog, dialog.app->vertical_scrollbar));
    // The scroll region follows the content frame, and the scrollbar moves the view.
    std::string region = dialog.text({dialog.app->canvas, "cget", "-scrollregion"});
    EXPECT_EQ(region, "0 0 " + dialog.text({"winfo", "width", dialog.app->topframe}) + " " +
                          dialog.text({"winfo", "height", dialog.app->topframe}));
    dialog.text({dialog.app->canvas, "yview", "moveto", 0.5});
    EXPECT_NE(dialog.text({dialog.app->canvas, "canvasy", 0}), "0.0");
}

// Widths are compared after the vertical scrollbar has gone: content a little wider than the
// narrowed scroll area, but narrower than the whole window, loses the horizontal one too.
TEST(Scrollbars, WidthsAreComparedAfterTheVerticalOneHasGone) {
    support::TempDir dir;
    const std::string picture = (dir / "wide.png").string();
    {
        BuiltDialog maker = build_dialog(Json::object());
        std::string image = maker.text({"image", "create", "photo", "-width", 1, "-height", 1});
        for (auto [width, kept] : {std::pair{612, false}, std::pair{630, true}}) {
            maker.text({image, "configure", "-width", width, "-height", 4});
            maker.text({image, "put", "red", "-to", 0, 0, width, 4});
            maker.text({image, "write", picture, "-format", "png"});
            BuiltDialog dialog =
                build_dialog({{"options", {{"v_scrollbar", true}, {"h_scrollbar", true}}},
                              {"elements", Json::array({{{"type", "image"}, {"file", picture}}})}});
            long long content = dialog.integer({"winfo", "width", dialog.app->topframe});
            EXPECT_EQ(content, width + 2 * App::SPACE_LEFT);
            // Wider than the scroll area beside the vertical scrollbar, as logged before.
            auto canvas = lines_starting(dialog.log, "INFO:root:canvas: ");
            ASSERT_EQ(canvas.size(), 1u);
            EXPECT_GT(content, std::stoll(canvas[0].substr(canvas[0].rfind(' ') + 1)));
            EXPECT_TRUE(dialog.logged("INFO:root:vertical_scrollbar forget"));
            EXPECT_EQ(dialog.logged("INFO:root:horizontal_scrollbar forget"), !kept) << width;
        }
    }
}

TEST(Scrollbars, WithoutOptionsNoneExists) {
    BuiltDialog dialog = build_dialog({{"elements", many_texts(40)}});
    EXPECT_EQ(dialog.text({"pack", "slaves", "."}), dialog.app->canvas);
}

TEST(Styles, TableWithDefaultColours) {
    BuiltDialog dialog = build_dialog(Json::object());
    auto lookup = [&](const char* style, const char* option) {
        return dialog.text({"ttk::style", "lookup", style, option});
    };
    EXPECT_EQ(lookup("TLabel", "-foreground"), "#696969");
    EXPECT_EQ(lookup("TLabel", "-background"), "white");
    EXPECT_EQ(lookup("TLabel", "-font"), "TkDefaultFont 14");
    EXPECT_EQ(lookup("Bold.TLabel", "-font"), "TkDefaultFont 14 bold");
    EXPECT_EQ(lookup("Small.TLabel", "-font"), "TkDefaultFont 8");
    EXPECT_EQ(lookup("Heading.TLabel", "-font"), "TkDefaultFont 24 bold");
    EXPECT_EQ(lookup("Heading.TLabel", "-foreground"), "#434343");
    EXPECT_EQ(lookup("TEntry", "-borderwidth"), "1");
    EXPECT_EQ(lookup("TFrame", "-background"), "white");
    EXPECT_EQ(lookup("TButton", "-font"), "TkDefaultFont 16 bold");
    EXPECT_EQ(lookup("TButton", "-background"), "#0271b9");
    EXPECT_EQ(dialog.text({"ttk::style", "map", "TButton", "-background"}),
              "active #005287 disabled #696969");
    EXPECT_EQ(dialog.text({"ttk::style", "map", "TButton", "-foreground"}),
              "{active !disabled} white");
    // A style word that names no style of the table looks like the plain label.
    EXPECT_EQ(lookup("Fancy.TLabel", "-font"), "TkDefaultFont 14");
}

TEST(Styles, DialogColoursReachLabelsEntriesFramesAndDisabledButtons) {
    BuiltDialog dialog = build_dialog(
        Json::parse(R"({"options": {"background": "#eeeeee", "foreground": "black"}})"));
    auto lookup = [&](const char* style, const char* option) {
        return dialog.text({"ttk::style", "lookup", style, option});
    };
    EXPECT_EQ(lookup("TLabel", "-background"), "#eeeeee");
    EXPECT_EQ(lookup("TFrame", "-background"), "#eeeeee");
    EXPECT_EQ(lookup("TEntry", "-foreground"), "black");
    EXPECT_EQ(lookup("Heading.TLabel", "-foreground"), "#434343");
    EXPECT_EQ(lookup("TButton", "-background"), "#0271b9");
    EXPECT_EQ(dialog.text({"ttk::style", "map", "TButton", "-background"}),
              "active #005287 disabled black");
    EXPECT_EQ(dialog.text({dialog.app->canvas, "cget", "-background"}), "white");
    EXPECT_EQ(dialog.text({".", "cget", "-background"}), "white");
}

// Under clam an entry is drawn as its field element, which takes its colour from
// -fieldbackground alone (white, the element's own default, where no style sets it): the
// dialog's background goes to the entries' style but never reaches their fields.
TEST(Styles, DialogBackgroundLeavesTheEntriesFieldsToTheTheme) {
    BuiltDialog dialog = build_dialog(
        Json::parse(R"({"options": {"background": "#eeeeee"}, "elements": [{"type": "input"}]})"));
    ASSERT_EQ(dialog.text({"ttk::style", "theme", "use"}), "clam");
    const std::vector<std::string> children = dialog.grid_children(dialog.app->data_panel);
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(dialog.text({"winfo", "class", children[0]}), "TEntry");
    EXPECT_EQ(dialog.text({children[0], "cget", "-style"}), "");
    EXPECT_EQ(dialog.text({"ttk::style", "lookup", "TEntry", "-background"}), "#eeeeee");

    EXPECT_EQ(dialog.text({"ttk::style", "layout", "TEntry"}).rfind("Entry.field ", 0), 0u);
    EXPECT_EQ(dialog.text({"ttk::style", "element", "options", "Entry.field"}),
              "-bordercolor -lightcolor -darkcolor -fieldbackground");
    EXPECT_EQ(dialog.text({"ttk::style", "lookup", "TEntry", "-fieldbackground"}), "");
    EXPECT_EQ(dialog.text({"ttk::style", "map", "TEntry", "-fieldbackground"}), "");
}

TEST(Styles, UnknownDialogColourTakesTheDefault) {
    BuiltDialog dialog = build_dialog(Json::parse(R"({"options": {"background": "nocolour"}})"));
    EXPECT_EQ(dialog.text({"ttk::style", "lookup", "TLabel", "-background"}), "white");
    EXPECT_TRUE(dialog.logged(R"(ERROR:root:Invalid background "nocolour": expected a colour)"));
}

TEST(Lifecycle, QuitLogsItsLinesThenTheLoopEnds) {
    std::unique_ptr<App> app;
    std::vector<std::string> log = captured_log([&] {
        app = std::make_unique<App>(Json::object());
        std::string press = app->interp->command([&] { app->quit(); });
        // Long enough for the content to be built: the press comes from the event loop.
        app->tcl({"after", 300, press});
        app->run();
    });
    std::vector<std::string> tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"INFO:root:calling quit", "INFO:root:Quit called",
                                              "INFO:root:quit from thread finished",
                                              "INFO:root:mainloop finished"}));
    // quit leaves the window in place.
    EXPECT_TRUE(app->interp->main_window_exists());
}

// The window manager's close can arrive while the content is being laid out.
TEST(Lifecycle, DestroyedWindowEndsTheLoopAndValuesStayReadable) {
    std::unique_ptr<App> app;
    std::vector<std::string> log = captured_log([&] {
        app = std::make_unique<App>(Json::object());
        app->tcl({"after", "idle", tk::Obj::list({tk::Obj::text("destroy"), tk::Obj::text(".")})});
        app->run();
    });
    EXPECT_EQ(log.back(), "INFO:root:mainloop finished");
    EXPECT_FALSE(app->interp->main_window_exists());
    EXPECT_EQ(app->status_label_text->get(), "VORQ UI Dialog");
}

}  // namespace
