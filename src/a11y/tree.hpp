// What a screen reader is told of the dialog: a tree of accessible nodes that the element
// builders fill as they build, one per element that a person reads or operates, in reading
// order. Each system's bridge (bridge_atk.cpp, bridge_msaa.cpp) answers its accessibility API
// from these nodes; nothing here touches the toolkit until a bridge is started.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {
class Interp;
}

namespace a11y {

enum class Role {
    dialog,
    label,
    push_button,
    entry,
    password_text,
    check_box,
    radio_group,
    radio_button,
    combo_box,
    text_area,
    image,
    status_bar,
    progress_bar,
};

// States that a node has at a moment, as bits.
enum State : unsigned {
    focusable = 1u << 0,
    focused = 1u << 1,
    unavailable = 1u << 2,
    checked = 1u << 3,
    required = 1u << 4,
    invalid = 1u << 5,
    multi_line = 1u << 6,
    read_only = 1u << 7,
    busy = 1u << 8,  // a progress bar that moves without telling how far the work is
};

// A node's texts and states are asked at the moment a client asks for them, so that they follow
// what the user and the program change.
using Text = std::function<std::string()>;
Text fixed(std::string text);

struct Node {
    Role role = Role::label;
    std::string widget{};  // the Tk window that shows it: its place on screen and its focus
    Text name{};
    Text description{};                                   // empty function: none
    std::function<std::optional<std::string>()> value{};  // empty function: none
    std::function<unsigned()> states{};                   // empty function: none but focusable
    bool focusable = false;
    // What the accessibility API's default action does ("press", "toggle", ...): empty when
    // the node has none. It runs from the toolkit's event loop, never from inside a client's
    // request.
    std::string action_name{};
    std::function<void()> action{};
    // A Tcl variable whose writes change the node's value or states.
    std::string variable{};
    // A progress bar's value as a number from 0 to `maximum`, beside its text in `value`:
    // nothing while it can't tell how far the work is.
    std::function<std::optional<double>()> amount{};
    double maximum = 0;

    Node* parent = nullptr;
    std::vector<Node*> children{};

    std::string name_now() const { return name ? name() : std::string(); }
    std::string description_now() const { return description ? description() : std::string(); }
    std::optional<std::string> value_now() const { return value ? value() : std::nullopt; }
    unsigned states_now() const;
};

struct Rect {
    long long x = 0, y = 0, width = 0, height = 0;  // screen pixels
};

class Bridge;

// The dialog's nodes. The root is the dialog itself; nodes never move once added.
class Tree {
  public:
    explicit Tree(tk::Interp& interp);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    Node& root() { return nodes_.front(); }
    // Adds `node` as a child of `parent` (the root where null): before `before`, one of its
    // children, or as the last where null. Once started, the bridge hears of its changes too.
    Node& add(Node node, Node* parent = nullptr, Node* before = nullptr);

    // Starts the system's bridge where a screen reader can listen, and from then on tells it
    // of focus, value and state changes. Without a listener nothing is bound or traced.
    void start();
    bool started() const { return bridge_ != nullptr; }
    // A change of `node`'s name that a screen reader should announce (the countdown's text
    // at its chosen moments).
    void announce(const Node& node);
    // States that no variable's write shows may have changed (the fields' invalid states).
    void refresh();
    // `node`'s value or states changed where no variable shows it (a progress bar's value).
    void changed(const Node& node);

    // What a bridge asks of the toolkit.
    Rect bounds(const Node& node) const;
    void focus(const Node& node);
    // The node whose widget holds the focus, or null.
    Node* focused();
    // The deepest node whose widget is under the screen point, or null.
    Node* at_point(long long x, long long y);
    // Runs `action` from the event loop, after the client's request has been answered.
    void later(std::function<void()> action);

    tk::Interp& interp() { return *interp_; }

  private:
    void watch(Node& node);
    void on_focus(const std::string& widget);
    void on_change(const std::string& variable);
    void run_pending();

    tk::Interp* interp_;
    std::deque<Node> nodes_;
    std::unique_ptr<Bridge> bridge_;
    std::string focus_tag_;
    std::string run_pending_;
    std::vector<std::function<void()>> pending_;
};

// What each system's file implements: the accessibility API's objects over the tree, and the
// events it sends to listening clients.
class Bridge {
  public:
    virtual ~Bridge() = default;
    virtual void focused(const Node& node) = 0;
    // The node's value or states may have changed.
    virtual void changed(const Node& node) = 0;
    virtual void renamed(const Node& node) = 0;
    // `node` joined the tree after the bridge started (an element built while the dialog is
    // shown).
    virtual void added(const Node& node) = 0;
};

// The system's bridge over `tree`, or null where no screen reader can listen (no accessibility
// bus, the libraries absent): then the dialog runs as it would without one.
std::unique_ptr<Bridge> start_bridge(Tree& tree);

}  // namespace a11y
