// The update channel in the window: the lines of standard input or of a followed file, read
// from the event loop without blocking it, and applied to the dialog one by one
// (core/updates.hpp splits and reads them).
#include "core/updates.hpp"

#include <memory>
#include <optional>
#include <string>

#include "core/log.hpp"
#include "core/readings.hpp"
#include "platform/platform.hpp"
#include "window/app.hpp"

namespace {

// How often a followed file is looked at. A line waits half of it on average; each look
// costs one open and one status read of the file.
constexpr int FILE_POLL_MS = 100;

}  // namespace

class UpdateChannel : public UpdateTarget {
  public:
    UpdateChannel(App& app, UpdatesSource source)
        : app_(app),
          source_(std::move(source)),
          splitter_([this](long long number, std::string_view line) { take_line(number, line); },
                    [this](long long number) {
                        if (!ending()) refuse_long_update_line(number);
                    }) {
        if (!source_.standard_input) {
            file_.emplace(platform::join_path(platform::current_directory(), source_.file));
        }
    }

    void start() {
        if (source_.standard_input) {
            logger::info("updates: reading standard input");
            app_.interp->watch_standard_input([this](std::string_view bytes) { take(bytes); },
                                              [this] { end_of_channel(); });
            return;
        }
        logger::info("updates: reading " + source_.file + " from byte " +
                     std::to_string(file_->offset()));
        app_.interp->repeat(FILE_POLL_MS, [this] { return poll_file(); });
    }

    void set_title(const std::string& title) override {
        app_.tcl({"wm", "title", app_.root, title});
    }

    void set_status(const std::string& status) override {
        // Only the text variable changes: the label redraws itself from the loop.
        app_.status_label_text->set(status);
        if (app_.status_node_) app_.access_tree->announce(*app_.status_node_);
    }

    std::optional<std::string> update_element(const std::string& id, const Json& command) override {
        return app_.update_element(id, command);
    }

    std::optional<std::string> update_progress(const std::string& id,
                                               const Json& command) override {
        return app_.update_progress(id, command);
    }

    std::optional<std::string> add_elements_after(
        const Json& elements, const std::optional<std::string>& after) override {
        return app_.add_elements_after(elements, after);
    }

    std::optional<std::string> press(const std::string& id) override { return app_.press(id); }

    // As the window manager's close, with its own ending.
    void end() override {
        app_.record_ending(ENDING_AGENT);
        app_.close_window();
    }

  private:
    // Once the dialog is ending, the lines that follow in the same read do nothing.
    bool ending() const { return app_.quit_requested_ || app_.is_closed(); }

    void take(std::string_view bytes) { splitter_.feed(bytes); }

    void take_line(long long number, std::string_view line) {
        if (!ending()) apply_update_line(line, number, *this);
    }

    void end_of_channel() {
        splitter_.finish();
        logger::info("updates: the channel has ended");
    }

    bool poll_file() {
        FileFollower::Poll poll = file_->poll();
        switch (poll.event) {
            case FileFollower::Event::appeared:
                logger::info("updates: " + source_.file + " has appeared");
                break;
            case FileFollower::Event::truncated:
                splitter_.drop_partial();
                logger::info("updates: " + source_.file + " was truncated, read from its start");
                break;
            case FileFollower::Event::removed:
                end_of_channel();
                return false;
            case FileFollower::Event::none:
                break;
        }
        if (!poll.bytes.empty()) take(poll.bytes);
        return true;
    }

    App& app_;
    UpdatesSource source_;
    LineSplitter splitter_;
    std::optional<FileFollower> file_;
};

void App::open_updates() {
    if (std::optional<UpdatesSource> source = read_updates_source(data)) {
        updates_ = std::make_shared<UpdateChannel>(*this, std::move(*source));
    }
}

void App::start_updates() {
    if (updates_) updates_->start();
}
