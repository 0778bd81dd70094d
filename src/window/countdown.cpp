// The countdown: the status line shows the time left, and when it has run out the dialog does
// what the countdown's `then` says, through the same action as a button with those keys.
#include <chrono>

#include "content/actions.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

void App::show_countdown() {
    countdown_ = read_countdown(data);
    if (!countdown_) return;
    countdown_options_ = &read_object(*countdown_->then, "options", Default::where_absent);
    status_before_countdown_ = status_label_text->get();
    status_label_text->set(countdown_text(countdown_->text, countdown_->seconds));
}

void App::start_countdown() {
    if (!countdown_) return;
    countdown_end_ = Clock::now() + std::chrono::seconds(countdown_->seconds);
    countdown_command_ = interp->command([this] { countdown_tick(); });
    tcl({"after", 1000, countdown_command_});
    if (status_node_) access_tree->announce(*status_node_);
}

void App::countdown_tick() {
    // The dialog is ending in another way, or its window is gone.
    if (quit_requested_ || is_closed()) return;
    // Measured against the clock, not counted in ticks: a tick that comes late (the event loop
    // was busy) shows the right time all the same.
    const long long left =
        std::chrono::duration_cast<std::chrono::milliseconds>(countdown_end_ - Clock::now())
            .count();
    const long long shown = left > 0 ? (left + 999) / 1000 : 0;
    // Only the text variable changes: the label redraws itself, nothing is rebuilt.
    status_label_text->set(countdown_text(countdown_->text, shown));
    // Screen readers say the time left at its last minute and last ten seconds, not at every
    // tick.
    if ((shown == 60 || shown == 10) && status_node_) access_tree->announce(*status_node_);
    if (shown == 0) {
        countdown_elapsed();
        return;
    }
    // The next tick when the second shown changes.
    tcl({"after", left - (shown - 1) * 1000, countdown_command_});
}

void App::countdown_elapsed() {
    logger::info("countdown elapsed");
    struct Presser {
        App& app;
        explicit Presser(App& a) : app(a) { app.presser_ = ENDING_COUNTDOWN; }
        ~Presser() { app.presser_ = ENDING_BUTTON; }
    } presser(*this);
    const Refusal refusal =
        action_for(*countdown_->then)(*this, *countdown_->then, *countdown_options_);
    if (!refusal) return;
    // Nothing happened: no tick follows, and the status line stops showing a time that has run
    // out as if something were still to come.
    logger::error(countdown_refusal_message(*refusal));
    status_label_text->set(status_before_countdown_);
}
