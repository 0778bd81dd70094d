/*
 * Keeps the accessible nodes in one deque, linked into a tree by plain pointers, and passes focus
 * and value changes from Tk to the bridge. Nodes can be added before or after start(): it hooks up
 * those already there, and add() does the same for later ones. Tk then calls on_focus and
 * on_change through a binding and traces, and these look the node up by widget or variable. In the
 * other direction, later() queues actions until the event loop is idle.
 */
#include "a11y/tree.hpp"

#include <algorithm>
#include <string_view>

#include "tk/tk.hpp"

namespace a11y {

namespace {

// The bind tag through which the tree sees focus changes: one of its own, so that no binding of
// the dialog's widgets or classes is touched, and nothing is bound to a key.
constexpr const char* FOCUS_TAG = "UserContextAccess";

// Whether `widget` is `ancestor` or lies inside it (".w3.w5" inside ".w3").
bool is_inside(std::string_view widget, std::string_view ancestor) {
    if (widget == ancestor) return true;
    // The root needs its own case: after the ancestor "." the rule below would look for a second
    // dot, and ".w3" has a "w" there.
    if (ancestor == ".") return !widget.empty() && widget.front() == '.';
    // The dot after the prefix keeps siblings apart: ".w30" begins with ".w3" but has "0" at that
    // position, so it is not inside.
    return widget.size() > ancestor.size() && widget.substr(0, ancestor.size()) == ancestor &&
           widget[ancestor.size()] == '.';
}

}  // namespace

Text fixed(std::string text) {
    return [text = std::move(text)] { return text; };
}

unsigned Node::states_now() const {
    unsigned now = states ? states() : 0;
    if (focusable) now |= State::focusable;
    return now;
}

Tree::Tree(tk::Interp& interp) : interp_(&interp) {
    nodes_.push_back(Node{.role = Role::dialog, .widget = "."});
}

Tree::~Tree() = default;

Node& Tree::add(Node node, Node* parent, Node* before) {
    if (parent == nullptr) parent = &root();
    node.parent = parent;
    // push_back on a deque leaves references to its elements valid, which the parent and children
    // pointers rely on; a vector could move the nodes.
    nodes_.push_back(std::move(node));
    Node& added = nodes_.back();
    if (before == nullptr) {
        parent->children.push_back(&added);
    } else {
        auto at = std::find(parent->children.begin(), parent->children.end(), before);
        parent->children.insert(at, &added);
    }
    if (bridge_) {
        watch(added);
        bridge_->added(added);
    }
    return added;
}

void Tree::start() {
    if (bridge_) return;
    bridge_ = start_bridge(*this);
    if (!bridge_) return;
    run_pending_ = interp_->command([this] { run_pending(); });
    focus_tag_ = interp_->command_with_words([this](const std::vector<std::string>& words) {
        if (!words.empty()) on_focus(words[0]);
    });
    interp_->call({"bind", FOCUS_TAG, "<FocusIn>", tk::Obj::text_list({focus_tag_, "%W"})});
    for (Node& node : nodes_) watch(node);
}

void Tree::watch(Node& node) {
    if (node.focusable) {
        tk::Obj tags = interp_->call({"bindtags", node.widget});
        std::vector<tk::Obj> words = interp_->list_of(tags);
        // The tag goes first because a binding that ends in "break" stops the tags after it, and
        // the focus change would then be missed.
        words.insert(words.begin(), tk::Obj::text(FOCUS_TAG));
        interp_->call({"bindtags", node.widget, tk::Obj::list(words)});
    }
    if (!node.variable.empty()) {
        const std::string variable = node.variable;
        interp_->call({"trace", "add", "variable", variable, "write",
                       interp_->command([this, variable] { on_change(variable); })});
    }
}

void Tree::on_focus(const std::string& widget) {
    for (Node& node : nodes_) {
        if (node.focusable && node.widget == widget) {
            bridge_->focused(node);
            return;
        }
    }
}

void Tree::on_change(const std::string& variable) {
    for (Node& node : nodes_) {
        // Several nodes can share a variable, so the loop goes on after a match, unlike the one in
        // on_focus.
        if (node.variable == variable) bridge_->changed(node);
    }
}

void Tree::announce(const Node& node) {
    if (bridge_) bridge_->renamed(node);
}

void Tree::refresh() {
    if (!bridge_) return;
    for (Node& node : nodes_) bridge_->changed(node);
}

void Tree::changed(const Node& node) {
    if (bridge_) bridge_->changed(node);
}

Rect Tree::bounds(const Node& node) const {
    auto ask = [&](const char* what) { return interp_->integer({"winfo", what, node.widget}); };
    try {
        if (ask("ismapped") == 0) return {};
        return {ask("rootx"), ask("rooty"), ask("width"), ask("height")};
    } catch (const tk::Error&) {
        return {};  // the window is being destroyed
    }
}

void Tree::focus(const Node& node) {
    const std::string widget = node.widget;
    later([this, widget] { interp_->call({"focus", widget}); });
}

Node* Tree::focused() {
    std::string widget;
    try {
        widget = interp_->text({"focus"});
    } catch (const tk::Error&) {
        return nullptr;
    }
    for (Node& node : nodes_) {
        if (node.focusable && node.widget == widget) return &node;
    }
    return nullptr;
}

Node* Tree::at_point(long long x, long long y) {
    std::string widget;
    try {
        widget = interp_->text({"winfo", "containing", x, y});
    } catch (const tk::Error&) {
        return nullptr;
    }
    if (widget.empty()) return nullptr;
    Node* best = nullptr;
    for (Node& node : nodes_) {
        // The widgets that contain the one found lie on a single path, so a longer name is a
        // deeper one: ".w3.w5" wins over ".w3". Between nodes of the same widget the first stays.
        const bool deeper = best == nullptr || node.widget.size() > best->widget.size();
        if (deeper && is_inside(widget, node.widget)) best = &node;
    }
    return best;
}

void Tree::later(std::function<void()> action) {
    pending_.push_back(std::move(action));
    if (pending_.size() == 1) interp_->call({"after", "idle", run_pending_});
}

void Tree::run_pending() {
    // Taken out before the run, so that an action that calls later() finds an empty queue and
    // schedules a new idle call.
    std::vector<std::function<void()>> now = std::move(pending_);
    pending_.clear();
    for (const auto& action : now) action();
}

}  // namespace a11y
