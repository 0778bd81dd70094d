// Content many times the size of its window, as a person sees it: its background wherever the
// window shows it, at the start, after scrolling with the page keys and the wheel, and once
// the window manager has made the window bigger than the content was ever shown.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/desktop.hpp"
#include "support/files.hpp"
#include "support/pictures.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "support/x_tools.hpp"

namespace {

using namespace std::chrono_literals;
using support::Rgb;

constexpr const char* TITLE = "Big content";
// The content's background. Its texts and the status line are blanks that show nothing else,
// so that every pixel of the window's content area has this colour.
constexpr const char* COLOUR = "#fafad2";
constexpr Rgb BACKGROUND = {0xfa, 0xfa, 0xd2};

std::string description() {
    const std::string blank = R"({"type": "text", "text": " ", "options": {"padding": 40}})";
    std::string row = R"({"type": "horizontal_layout", "elements": [)";
    for (int i = 0; i < 10; ++i) row.append(i ? ", " : "").append(blank);
    row.append("]}");
    std::string elements;
    for (int i = 0; i < 30; ++i) elements.append(i ? ", " : "").append(row);
    return std::string(R"({"title": ")") + TITLE +
           R"(", "window_width": 400, "window_height": 400, "status_label": " ",)" +
           R"( "options": {"keyboard": true, "background": ")" + COLOUR + R"("}, "elements": [)" +
           elements + "]}";
}

class BigContent : public support::Desktop<> {
  protected:
    // Waits until the window's content area, at least `width` by `height`, is all background:
    // the smallest rectangle that holds every pixel of its colour holds no other.
    ::testing::AssertionResult all_background(int width, int height) {
        std::optional<support::ColourBox> box;
        const auto others = [&box] {
            return static_cast<long long>(box->width()) * box->height() - box->pixels;
        };
        const bool settled = support::wait_until(
            [&] {
                const std::optional<support::Picture> picture =
                    support::screen_picture(shots_.path() / "screen.ppm", server_->display());
                box = picture ? support::find_colour(*picture, BACKGROUND) : std::nullopt;
                return box && others() == 0 && box->width() >= width && box->height() >= height;
            },
            10s, 100ms);
        if (settled) return ::testing::AssertionSuccess();
        if (!box) return ::testing::AssertionFailure() << "no background on the screen";
        return ::testing::AssertionFailure()
               << "background from " << box->left << ", " << box->top << " to " << box->right
               << ", " << box->bottom << " with " << others() << " of its "
               << box->width() * box->height() << " pixels in other colours";
    }

    support::TempDir dir_;
    support::TempDir shots_;
};

TEST_F(BigContent, ShowsItsBackgroundWhereverItIsScrolledAndWhenTheWindowGrows) {
    dir_.write("user_context_data.json", description());
    support::Program program(
        support::ProgramOptions{.working_dir = dir_.path(), .display = server_->display()});
    ASSERT_TRUE(program.wait_for_log_line("INFO:root:canvas: "));
    const std::optional<std::string> window = support::wait_for_window(TITLE, server_->display());
    ASSERT_TRUE(window);
    const std::optional<support::Geometry> start =
        support::window_geometry(*window, server_->display());
    ASSERT_TRUE(start);
    // The content area is the window's but for the edges that the window manager may draw
    // over.
    const int width = start->width - 10;
    const int height = start->height - 10;
    EXPECT_TRUE(all_background(width, height)) << "at the start";

    ASSERT_TRUE(
        support::xdotool({"mousemove", "--window", *window, "100", "100"}, server_->display())
            .ok());
    for (const std::vector<std::string>& scroll :
         {std::vector<std::string>{"key", "Next", "Next", "Next"},
          std::vector<std::string>{"click", "--repeat", "7", "5"},
          std::vector<std::string>{"key", "Next", "Next", "Next", "Next", "Next"}}) {
        ASSERT_TRUE(support::xdotool(scroll, server_->display()).ok());
        program.wait_until_idle();
        EXPECT_TRUE(all_background(width, height)) << "after " << scroll[1];
    }

    ASSERT_TRUE(support::xdotool({"windowsize", *window, "750", "700"}, server_->display()).ok());
    EXPECT_TRUE(all_background(700, 650)) << "made bigger";
    ASSERT_TRUE(support::xdotool({"key", "Prior", "Prior"}, server_->display()).ok());
    program.wait_until_idle();
    EXPECT_TRUE(all_background(700, 650)) << "made bigger and scrolled back";
    EXPECT_EQ(support::close_window(program, TITLE, server_->display()), 0);
}

}  // namespace
