// With the system's high-contrast mode on, the dialog's colours are the user's system colours,
// in place of the description's and the theme's; off, nothing changes.
#include <gtest/gtest.h>

#include <string>

#include "core/json.hpp"
#include "gui/gui_fixture.hpp"

namespace {

// Each role has a colour of its own, and none of them appears in DESCRIPTION, so a widget that
// takes the wrong role fails its check: a button painted with window would read #000000 where
// #101010 is expected.
const platform::HighContrastColours SYSTEM{.window = "#000000",
                                           .window_text = "#ffff00",
                                           .button_face = "#101010",
                                           .button_text = "#00ff00",
                                           .highlight = "#00ffff",
                                           .highlight_text = "#202020",
                                           .gray_text = "#808080"};

// Replaces the static hook App::ask_high_contrast while the object lives. Declare it before the
// dialog: the answer must be in place when build_dialog runs, and it then outlasts the dialog, as
// locals are destroyed in reverse order.
struct AskedSystem {
    explicit AskedSystem(std::optional<platform::HighContrastColours> colours) {
        App::ask_high_contrast = [colours] { return colours; };
    }
    // Sets the platform's own query, not the hook that was there before, so a nested object would
    // end the outer one's answer too. It also runs when an ASSERT leaves the test early.
    ~AskedSystem() { App::ask_high_contrast = platform::high_contrast_colours; }
};

// Sets colours for the dialog as a whole and for single elements, as the two levels have to give
// way separately.
const Json DESCRIPTION = {
    {"options", {{"background", "#fafad2"}, {"foreground", "#123456"}, {"keyboard", true}}},
    {"elements",
     Json::array({{{"type", "text"}, {"text", "t"}, {"options", {{"foreground", "red"}}}},
                  {{"type", "button"},
                   {"text", "b"},
                   {"options", {{"background", "#ff00ff"}, {"foreground", "#ffffff"}}}}})}};

TEST(HighContrast, TheSystemsColoursReplaceTheDescriptionsAndTheThemes) {
    AskedSystem on(SYSTEM);
    BuiltDialog dialog = build_dialog(DESCRIPTION);
    const std::vector<std::string> widgets = dialog.grid_children(dialog.app->data_panel);
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(dialog.cget(".", "-background"), "#000000");
    EXPECT_EQ(dialog.cget(dialog.app->canvas, "-background"), "#000000");
    EXPECT_EQ(dialog.style_value("TLabel", "-foreground"), "#ffff00");
    EXPECT_EQ(dialog.style_value("TLabel", "-background"), "#000000");
    EXPECT_EQ(dialog.style_value("Heading.TLabel", "-foreground"), "#ffff00");
    // An empty option leaves the colour to the label's style, which was just seen to give #ffff00.
    EXPECT_EQ(dialog.cget(widgets[0], "-foreground"), "");  // the text's own red is left out
    EXPECT_EQ(dialog.style_value("TButton", "-background"), "#101010");
    EXPECT_EQ(dialog.style_value("TButton", "-foreground"), "#00ff00");
    EXPECT_EQ(dialog.style_value("TButton", "-background", "active"), "#00ffff");
    // The style's name is read from the widget, so the test doesn't depend on how the dialog names
    // it.
    const std::string custom = dialog.cget(widgets[1], "-style");
    EXPECT_EQ(dialog.style_value(custom, "-background"), "#101010");
    EXPECT_EQ(dialog.style_value(custom, "-foreground"), "#00ff00");
    EXPECT_EQ(dialog.style_value(custom, "-focuscolor"), "#00ff00");
    EXPECT_EQ(dialog.style_value("TEntry", "-fieldbackground"), "#000000");
}

TEST(HighContrast, OffTheDescriptionKeepsItsColours) {
    // Answering with nothing means the mode is off, whatever the desktop running the test has set.
    AskedSystem off(std::nullopt);
    BuiltDialog dialog = build_dialog(DESCRIPTION);
    const std::vector<std::string> widgets = dialog.grid_children(dialog.app->data_panel);
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(dialog.cget(".", "-background"), "white");
    EXPECT_EQ(dialog.style_value("TLabel", "-background"), "#fafad2");
    EXPECT_EQ(dialog.cget(widgets[0], "-foreground"), "red");
    EXPECT_EQ(dialog.style_value(dialog.cget(widgets[1], "-style"), "-background"), "#ff00ff");
}

TEST(HighContrast, AProgressBarTakesTheHighlightOnTheWindowColour) {
    AskedSystem on(SYSTEM);
    BuiltDialog dialog =
        build_dialog({{"elements", Json::array({{{"type", "progress"}, {"value", 30}}})}});
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-background"), "#00ffff");
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-troughcolor"), "#000000");
    // The trough has the window's colour here, so the border in the text colour is what outlines
    // the unfilled part.
    EXPECT_EQ(dialog.style_value(content::ProgressBar::STYLE, "-bordercolor"), "#ffff00");
}

}  // namespace
