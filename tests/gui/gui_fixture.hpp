// Building a dialog in process, on the test's own X server, as the program's run would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

struct BuiltDialog {
    std::unique_ptr<App> app;
    std::vector<std::string> log;

    std::string text(const tk::Words& words) { return app->interp->text(words); }
    long long integer(const tk::Words& words) { return app->interp->integer(words); }
    bool logged(const std::string& line) const {
        for (const std::string& l : log) {
            if (l == line) return true;
        }
        return false;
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
