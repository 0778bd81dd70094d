// Building a dialog in process, on the test's own X server, as the program's run would.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/progress.hpp"
#include "support/files.hpp"
#include "window/app.hpp"

// Runs the test in a folder of its own, where relative image paths, download files and the
// answer file lie.
class InFolder {
  public:
    InFolder() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    ~InFolder() { std::filesystem::current_path(previous_); }
    const support::TempDir& dir() const { return dir_; }

  private:
    support::TempDir dir_;
    std::filesystem::path previous_;
};

// Runs `step`, returning what it logged, line by line.
template <typename Step>
std::vector<std::string> captured_log(Step&& step) {
    testing::internal::CaptureStdout();
    step();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Where a widget sits on its master's grid: the options of `grid info` that the layout rules
// decide, read one by one (the sticky sides in the order n, s, e, w whatever Tk's order).
struct GridPlace {
    std::string in;
    long long column = 0;
    long long row = 0;
    long long columnspan = 1;
    std::string pady;
    std::string sticky;
    bool operator==(const GridPlace&) const = default;
};

inline void PrintTo(const GridPlace& p, std::ostream* out) {
    *out << "{in " << p.in << ", column " << p.column << ", row " << p.row << ", columnspan "
         << p.columnspan << ", pady " << p.pady << ", sticky " << p.sticky << "}";
}

// The sides in a fixed order, for comparing "ew" with "we".
inline std::string sides(std::string sticky) {
    const std::string order = "nsew";
    std::sort(sticky.begin(), sticky.end(),
              [&](char a, char b) { return order.find(a) < order.find(b); });
    return sticky;
}

struct BuiltDialog {
    std::unique_ptr<App> app;
    std::vector<std::string> log;

    std::string text(const tk::Words& words) { return app->interp->text(words); }
    long long integer(const tk::Words& words) { return app->interp->integer(words); }
    // A widget's option as the widget reports it.
    std::string cget(const std::string& widget, const char* option) {
        return text({widget, "cget", option});
    }
    // One option of the widget's place on its grid.
    std::string grid_option(const std::string& widget, const char* option) {
        return text({"dict", "get", text({"grid", "info", widget}), option});
    }
    GridPlace grid_place(const std::string& widget) {
        return {.in = grid_option(widget, "-in"),
                .column = std::stoll(grid_option(widget, "-column")),
                .row = std::stoll(grid_option(widget, "-row")),
                .columnspan = std::stoll(grid_option(widget, "-columnspan")),
                .pady = grid_option(widget, "-pady"),
                .sticky = sides(grid_option(widget, "-sticky"))};
    }
    // What a style gives `option` in `state` (a list of state words; empty: the normal state),
    // its map and its parents' taken into account as Tk draws it.
    std::string style_value(const std::string& style, const char* option,
                            const std::string& state = "") {
        return text({"ttk::style", "lookup", style, option, state});
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : log) {
            if (l == line) return true;
        }
        return false;
    }
    // The font that Tk shows for the description `font`: "family size weight slant", with
    // the family of Tk's default font written as "TkDefaultFont", since the fonts installed
    // decide which family that is.
    std::string resolved_font(const std::string& font) {
        auto actual = [&](const std::string& of, const char* option) {
            return text({"font", "actual", of, option});
        };
        std::string family = actual(font, "-family");
        if (family == actual("TkDefaultFont", "-family")) family = "TkDefaultFont";
        return family + " " + actual(font, "-size") + " " + actual(font, "-weight") + " " +
               actual(font, "-slant");
    }
    // The widgets that the content panel (or another frame) holds on its grid, in build order.
    std::vector<std::string> grid_children(const std::string& frame) {
        std::vector<std::string> children;
        for (const tk::Obj& child :
             app->interp->list_of(app->interp->call({"grid", "slaves", frame}))) {
            children.insert(children.begin(), app->interp->text_of(child));
        }
        return children;
    }
};

// Constructs the window and builds its content as run() does before the event loop.
inline BuiltDialog build_dialog(const Json& description) {
    BuiltDialog dialog;
    dialog.log = captured_log([&] {
        dialog.app = std::make_unique<App>(deep_copy(description));
        dialog.app->init_data_panel();
        dialog.app->hide_scrollbar_if_not_required();
    });
    return dialog;
}

// The dialog's progress elements, in building order.
inline std::vector<const content::ProgressBar*> progress_bars(const App& app) {
    std::vector<const content::ProgressBar*> bars;
    content::visit(app.elements(), [&](content::Element& element) {
        if (auto* bar = dynamic_cast<const content::ProgressBar*>(&element)) bars.push_back(bar);
    });
    return bars;
}
