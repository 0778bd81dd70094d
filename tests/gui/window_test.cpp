// The window's construction, scrollbars, status line, styles and end, against a real Tk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "gui/gui_fixture.hpp"
#include "support/files.hpp"
#include "support/log_lines.hpp"
#include "support/wait.hpp"

namespace {

using support::lines_starting;
using namespace std::chrono_literals;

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
    EXPECT_EQ(dialog.cget(dialog.app->status_label, "-style"), "Small.TLabel");
    EXPECT_FALSE(dialog.app->vertical_scrollbar);
    EXPECT_FALSE(dialog.app->horizontal_scrollbar);
    EXPECT_EQ(support::errors_besides_icon(dialog.log), std::vector<std::string>{});
    // init_data_panel and the scrollbar check both report the content frame's size.
    EXPECT_EQ(lines_starting(dialog.log, "INFO:root:topframe: ").size(), 2u);
    EXPECT_EQ(lines_starting(dialog.log, "INFO:root:canvas: ").size(), 1u);
    EXPECT_EQ(dialog.text({"ttk::style", "theme", "use"}), "clam");
}

struct SizeCase {
    const char* description;
    long long width;
    long long height;
    const char* invalid;  // the key and value of the one Invalid line, if any
};

class WindowSize : public testing::TestWithParam<SizeCase> {};

// A size beyond what X and Windows show is kept for the wrap lengths and cut for the window.
TEST_P(WindowSize, FollowsTheUnsetRuleAndRefusesNonsense) {
    const SizeCase& c = GetParam();
    // The program's reader, which keeps an integer beyond 64 bits as one.
    std::string error;
    Json description = parse_json(c.description, error).value_or(Json());
    ASSERT_TRUE(description.is_object()) << error;
    description["elements"] = Json::parse(R"([{"type": "text", "text": "Hello"}])");
    BuiltDialog dialog = build_dialog(description);
    EXPECT_EQ(dialog.app->window_width, c.width);
    EXPECT_EQ(dialog.app->window_height, c.height);
    EXPECT_EQ(dialog.text({"wm", "geometry", "."})
                  .substr(0, dialog.text({"wm", "geometry", "."}).find('+')),
              std::to_string(std::min(c.width, 32767LL)) + "x" +
                  std::to_string(std::min(c.height, 32767LL)));
    // Tk takes wrap lengths up to 100000 pixels: nothing wider shows anyway.
    const std::vector<std::string> texts = dialog.grid_children(dialog.app->data_panel);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(dialog.cget(texts[0], "-wraplength"),
              std::to_string(std::min(c.width - 100, 100000LL)));
    // (A window 32767 pixels wide or tall is as large as X goes, and X refuses some of the
    // drawing requests for it: those are logged as X errors.)
    EXPECT_EQ(lines_starting(dialog.log, "ERROR:root:Invalid "),
              c.invalid ? std::vector<std::string>{std::string("ERROR:root:Invalid ") + c.invalid +
                                                   ": expected a positive whole number"}
                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowSize,
    testing::Values(
        SizeCase{R"({"window_width": 500})", 500, 850, nullptr},
        SizeCase{R"({"window_width": 0, "window_height": null})", 720, 850, nullptr},
        SizeCase{R"({"window_width": false, "window_height": ""})", 720, 850, nullptr},
        SizeCase{R"({"window_width": 640, "window_height": 480})", 640, 480, nullptr},
        SizeCase{R"({"window_width": 1, "window_height": 32767})", 1, 32767, nullptr},
        SizeCase{R"({"window_width": 32767, "window_height": 1})", 32767, 1, nullptr},
        SizeCase{R"({"window_width": -5})", 720, 850, "window_width -5"},
        SizeCase{R"({"window_width": 600.5})", 720, 850, "window_width 600.5"},
        SizeCase{R"({"window_width": 32768})", 32768, 850, nullptr},
        SizeCase{R"({"window_width": 40000, "window_height": 32768})", 40000, 32768, nullptr},
        SizeCase{R"({"window_height": "400"})", 720, 850, R"(window_height "400")"},
        SizeCase{R"({"window_height": 99999999})", 720, 99999999, nullptr},
        SizeCase{R"({"window_width": 1000000000000})", 1000000000000, 850, nullptr},
        // Beyond 64 bits: as wide as 64 bits go.
        SizeCase{R"({"window_width": 18446744073709551615})", LLONG_MAX, 850, nullptr},
        SizeCase{R"({"window_width": 100000000000000000000000})", LLONG_MAX, 850, nullptr},
        SizeCase{R"({"window_width": -100000000000000000000000})", 720, 850,
                 "window_width -100000000000000000000000"}));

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
    EXPECT_EQ(dialog.cget(dialog.app->status_label, "-textvariable"),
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
    std::string region = dialog.cget(dialog.app->canvas, "-scrollregion");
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

struct FitCase {
    const char* scrollbar;  // the option that asks for it
    int extra;              // pixels of scroll area beyond the content's size
    bool removed;
};

void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.scrollbar << " " << c.extra;
}

class ScrollbarFit : public testing::TestWithParam<FitCase> {};

// The window sized to the content frame, give or take a pixel: a scrollbar goes only when the
// content is strictly smaller than the scroll area.
TEST_P(ScrollbarFit, RemovedOnlyWhenTheContentIsSmaller) {
    const FitCase& c = GetParam();
    const bool vertical = std::string(c.scrollbar) == "v_scrollbar";
    const char* size = vertical ? "height" : "width";
    // The texts' wrap length is their own, so that the window's width doesn't change their size.
    Json description = {{"options", {{c.scrollbar, true}}},
                        {"elements", Json::array({{{"type", "text"},
                                                   {"text", "a text of a few words"},
                                                   {"options", {{"wraplength", 1000}}}},
                                                  {{"type", "text"}, {"text", "another"}}})}};
    long long content = 0;
    {
        BuiltDialog probe = build_dialog(description);
        content = probe.integer({"winfo", size, probe.app->topframe});
    }
    description[vertical ? "window_height" : "window_width"] = content + c.extra;
    BuiltDialog dialog = build_dialog(description);
    // The scrollbar runs along the other side: the scroll area takes the window's whole size.
    EXPECT_EQ(dialog.integer({"winfo", size, dialog.app->topframe}), content);
    EXPECT_EQ(dialog.integer({"winfo", size, dialog.app->canvas}), content + c.extra);
    EXPECT_EQ(dialog.logged(std::string("INFO:root:") + (vertical ? "vertical" : "horizontal") +
                            "_scrollbar forget"),
              c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollbarFit,
    testing::Values(FitCase{"v_scrollbar", -1, false}, FitCase{"v_scrollbar", 0, false},
                    FitCase{"v_scrollbar", 1, true}, FitCase{"h_scrollbar", -1, false},
                    FitCase{"h_scrollbar", 0, false}, FitCase{"h_scrollbar", 1, true}));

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
    EXPECT_EQ(dialog.style_value("TButton", "-background", "active"), "#005287");
    EXPECT_EQ(dialog.style_value("TButton", "-background", "disabled"), "#696969");
    EXPECT_EQ(dialog.style_value("TButton", "-foreground"), "white");
    EXPECT_EQ(dialog.style_value("TButton", "-foreground", "active"), "white");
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
    EXPECT_EQ(dialog.style_value("TButton", "-background", "active"), "#005287");
    EXPECT_EQ(dialog.style_value("TButton", "-background", "disabled"), "black");
    EXPECT_EQ(dialog.cget(dialog.app->canvas, "-background"), "white");
    EXPECT_EQ(dialog.cget(".", "-background"), "white");
    // The content's frames show the frames' style.
    for (const std::string& frame : {dialog.app->topframe, dialog.app->data_panel}) {
        EXPECT_EQ(dialog.cget(frame, "-background"), "#eeeeee") << frame;
    }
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
        // The press comes from the event loop: a pipe that the loop watches becomes readable
        // once the run has logged its scroll area, its last line before the loop. It stays
        // readable: the press takes the watch away first.
        std::string readable;
        std::string press = app->interp->command([&] {
            app->tcl({"fileevent", readable, "readable", ""});
            app->quit();
        });
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        readable = app->interp->text({"open", "/proc/self/fd/" + std::to_string(ends[0]), "r"});
        app->tcl({"fileevent", readable, "readable", press});
        std::thread built([write_end = ends[1]] {
            EXPECT_TRUE(support::wait_until(
                [] {
                    return support::read_file("/proc/self/fd/1").find("INFO:root:canvas: ") !=
                           std::string::npos;
                },
                10s));
            EXPECT_EQ(::write(write_end, "x", 1), 1);
        });
        app->run();
        built.join();
        app->tcl({"close", readable});
        ::close(ends[0]);
        ::close(ends[1]);
    });
    std::vector<std::string> tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"INFO:root:calling quit", "INFO:root:Quit called",
                                              "INFO:root:quit from thread finished",
                                              "INFO:root:mainloop finished"}));
    // quit leaves the window in place.
    EXPECT_TRUE(app->interp->main_window_exists());
}

// The session's end writes the answer before the handler returns, since Windows may end the
// process then, and ends the loop. Only Tk on Windows hands it to the program, as the
// WM_SAVE_YOURSELF protocol; under X that protocol is left to Tk.
TEST(Lifecycle, SessionEndWritesTheAnswerAtOnceAndEndsTheLoop) {
    InFolder folder;
    std::unique_ptr<App> app;
    std::vector<std::string> log = captured_log([&] {
        app = std::make_unique<App>(
            Json::parse(R"({"elements": [{"type": "input", "name": "office", "value": "4"}]})"));
        std::string end = app->interp->command([&] {
            app->text_vars.find(Json("office"))->get()->set("Room 4");
            app->end_session();
            EXPECT_EQ(folder.dir().read("answer.json"), R"({"office": "Room 4"})");
        });
        app->tcl({"after", 300, end});
        app->run();
    });
    std::vector<std::string> tail(log.end() - 3, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"INFO:root:session end",
                                              R"(INFO:root:{"office": "Room 4"})",
                                              "INFO:root:mainloop finished"}));
    EXPECT_EQ(app->interp->text({"wm", "protocol", ".", "WM_SAVE_YOURSELF"}), "");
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

struct CloseCase {
    const char* name;
    const char* description;
    bool at_idle;  // destroyed among the idle tasks of that processing, else just before it
    // Through the window manager's close protocol, which takes the window off the screen;
    // else the window is destroyed, as by anything else that ends it.
    bool by_window_manager = false;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosedWhileBuilt : public testing::TestWithParam<CloseCase> {
  protected:
    void TearDown() override { App::before_processing_events = nullptr; }
};

// A close through the window manager destroys the main window while Tk processes events. At
// each processing of the construction and the build in turn, the run ends as after any close.
TEST_P(ClosedWhileBuilt, EveryMomentEndsTheRunNormally) {
    const CloseCase& c = GetParam();
    const Json description = Json::parse(c.description);
    int steps = 0;
    App::before_processing_events = [&](App&) { ++steps; };
    build_dialog(description);
    ASSERT_GT(steps, 3);

    for (int close_at = 1; close_at <= steps; ++close_at) {
        int step = 0;
        App::before_processing_events = [&](App& app) {
            if (++step != close_at) return;
            const std::string close =
                c.by_window_manager ? "eval [wm protocol . WM_DELETE_WINDOW]" : "destroy .";
            if (c.at_idle) {
                app.tcl({"after", "idle", close});
            } else {
                app.tcl({"eval", close});
            }
        };
        std::unique_ptr<App> app;
        std::vector<std::string> log = captured_log([&] {
            try {
                app = std::make_unique<App>(deep_copy(description));
                app->run();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "closed at step " << close_at << ": " << error.what();
            }
        });
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "INFO:root:mainloop finished") << "closed at step " << close_at;
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i].starts_with("ERROR:root:icon ")) continue;
            EXPECT_FALSE(log[i].starts_with("ERROR"))
                << "closed at step " << close_at << ": " << log[i]
                << (i + 1 < log.size() ? "\n" + log[i + 1] : "");
        }
        if (app && c.by_window_manager) {
            EXPECT_EQ(app->interp->text({"wm", "state", "."}), "withdrawn")
                << "closed at step " << close_at;
        } else if (app) {
            EXPECT_FALSE(app->interp->main_window_exists()) << "closed at step " << close_at;
        }
    }
}

constexpr const char* SCROLLBARS_FIT =
    R"({"options": {"v_scrollbar": true, "h_scrollbar": true}, "elements": [
        {"type": "text", "text": "Hello"}, {"type": "input", "name": "office"}]})";
// Taller than the test's screen: the vertical correction moves it and processes events.
constexpr const char* OUT_OF_SCREEN =
    R"({"window_height": 2000, "options": {"v_scrollbar": true, "h_scrollbar": true},
        "elements": [{"type": "horizontal_layout", "elements": [{"type": "text", "text": "a"}]}]})";

INSTANTIATE_TEST_SUITE_P(
    Moments, ClosedWhileBuilt,
    testing::Values(CloseCase{"scrollbars_fit", SCROLLBARS_FIT, false},
                    CloseCase{"scrollbars_fit_at_idle", SCROLLBARS_FIT, true},
                    CloseCase{"out_of_screen", OUT_OF_SCREEN, false},
                    CloseCase{"out_of_screen_at_idle", OUT_OF_SCREEN, true},
                    CloseCase{"by_the_window_manager", SCROLLBARS_FIT, false, true},
                    CloseCase{"by_the_window_manager_at_idle", OUT_OF_SCREEN, true, true}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
