// The accessible tree through ATK and its AT-SPI bridge, which Orca reads: one AtkObject per
// node, below an application object that our own AtkUtil hands the bridge as its root. No GTK
// is involved: the bridge's D-Bus connection is served by GLib's main context, which the Tk
// event loop iterates whenever it looks for events.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "a11y/atk_library.hpp"
#include "a11y/tree.hpp"
#include "tk/connection.hpp"
#include "tk/tk.hpp"

namespace a11y {

namespace {

// The longest that the event loop waits before GLib's main context is served again: a screen
// reader's request waits no longer than this for its answer.
constexpr int MOST_WAIT_MS = 20;
constexpr const char* APPLICATION_NAME = "user_context_ui";

const atk::Library* lib = nullptr;

// One AtkObject of ours: the application (no node), or a node of the dialog on screen. A node
// whose dialog has gone is null too, and the object answers as an empty one.
struct Object {
    AtkObject atk;
    const Node* node;
};

GType object_type = 0;
// The objects of nodes that have a number for their value (progress bars): AtkValue as well.
GType value_object_type = 0;
AtkObject* application = nullptr;
class AtkBridge* current = nullptr;

Object* self(void* object) {
    return reinterpret_cast<Object*>(object);
}

const Node* node_of(void* object) {
    return self(object)->node;
}

AtkRole role_of(Role role) {
    switch (role) {
        case Role::dialog:
            return ATK_ROLE_DIALOG;
        case Role::label:
            return ATK_ROLE_LABEL;
        case Role::push_button:
            return ATK_ROLE_PUSH_BUTTON;
        case Role::entry:
            return ATK_ROLE_ENTRY;
        case Role::password_text:
            return ATK_ROLE_PASSWORD_TEXT;
        case Role::check_box:
            return ATK_ROLE_CHECK_BOX;
        case Role::radio_group:
            return ATK_ROLE_GROUPING;
        case Role::radio_button:
            return ATK_ROLE_RADIO_BUTTON;
        case Role::combo_box:
            return ATK_ROLE_COMBO_BOX;
        case Role::text_area:
            return ATK_ROLE_ENTRY;
        case Role::image:
            return ATK_ROLE_IMAGE;
        case Role::status_bar:
            return ATK_ROLE_STATUSBAR;
        case Role::progress_bar:
            return ATK_ROLE_PROGRESS_BAR;
    }
    return ATK_ROLE_UNKNOWN;
}

bool is_editable(Role role) {
    return role == Role::entry || role == Role::password_text || role == Role::text_area;
}

// What the text interface holds: a field's value (never a secret's), else the node's name.
std::string text_of(const Node& node) {
    if (node.role == Role::password_text) return {};
    if (node.value) return node.value_now().value_or("");
    return node.name_now();
}

struct StateBit {
    unsigned bit;
    AtkStateType state;
};
constexpr StateBit STATE_BITS[] = {
    {State::checked, ATK_STATE_CHECKED},       {State::required, ATK_STATE_REQUIRED},
    {State::invalid, ATK_STATE_INVALID_ENTRY}, {State::multi_line, ATK_STATE_MULTI_LINE},
    {State::focusable, ATK_STATE_FOCUSABLE},   {State::busy, ATK_STATE_BUSY},
};

class AtkBridge : public Bridge {
  public:
    explicit AtkBridge(Tree& tree) : tree_(tree) {
        current = this;
        make(tree_.root());
    }
    ~AtkBridge() override {
        // The AT-SPI bridge may still hold the objects: they stay, answering as empty ones.
        for (auto& [node, object] : objects_) self(object)->node = nullptr;
        current = nullptr;
    }

    Tree& tree() { return tree_; }
    AtkObject* object_of(const Node* node) {
        auto found = objects_.find(node);
        return found == objects_.end() ? nullptr : found->second;
    }
    // Kept here, for the client reads them after the call has returned.
    const char* keep(std::string& place, std::string text) {
        place = std::move(text);
        return place.c_str();
    }
    std::string& name_place(const Node* node) { return names_[node]; }
    std::string& description_place(const Node* node) { return descriptions_[node]; }

    void focused(const Node& node) override {
        AtkObject* object = object_of(&node);
        if (object == nullptr || object == focus_) return;
        if (focus_) lib->object_notify_state_change(focus_, ATK_STATE_FOCUSED, FALSE);
        focus_ = object;
        lib->object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
    }

    void changed(const Node& node) override {
        AtkObject* object = object_of(&node);
        if (object == nullptr) return;
        const unsigned now = node.states_now();
        unsigned& seen = states_[&node];
        for (const StateBit& bit : STATE_BITS) {
            if ((now & bit.bit) != (seen & bit.bit)) {
                lib->object_notify_state_change(object, bit.state, (now & bit.bit) != 0);
            }
        }
        if ((now & State::unavailable) != (seen & State::unavailable)) {
            lib->object_notify_state_change(object, ATK_STATE_ENABLED,
                                            (now & State::unavailable) == 0);
        }
        seen = now;
        std::string text = text_of(node);
        std::string& old = texts_[&node];
        if (text == old) return;
        if (node.amount) {
            lib->signal_emit_by_name(object, "value-changed", node.amount().value_or(0.0),
                                     text.c_str());
        }
        lib->signal_emit_by_name(object, "text-remove", 0,
                                 static_cast<gint>(lib->utf8_strlen(old.c_str(), -1)), old.c_str());
        lib->signal_emit_by_name(object, "text-insert", 0,
                                 static_cast<gint>(lib->utf8_strlen(text.c_str(), -1)),
                                 text.c_str());
        old = std::move(text);
    }

    void renamed(const Node& node) override {
        if (AtkObject* object = object_of(&node)) {
            lib->object_notify(reinterpret_cast<GObject*>(object), "accessible-name");
        }
    }

    void added(const Node& node) override {
        if (object_of(&node) != nullptr || node.parent == nullptr) return;
        make(node);
        AtkObject* parent = object_of(node.parent);
        if (parent == nullptr) return;
        const auto& siblings = node.parent->children;
        const auto index = std::find(siblings.begin(), siblings.end(), &node) - siblings.begin();
        lib->signal_emit_by_name(parent, "children-changed::add", static_cast<guint>(index),
                                 object_of(&node));
    }

  private:
    void make(const Node& node) {
        auto* object = static_cast<Object*>(
            lib->object_new(node.amount ? value_object_type : object_type, nullptr));
        object->node = &node;
        objects_[&node] = &object->atk;
        states_[&node] = node.states_now();
        texts_[&node] = text_of(node);
        for (const Node* child : node.children) make(*child);
    }

    Tree& tree_;
    std::unordered_map<const Node*, AtkObject*> objects_;
    std::unordered_map<const Node*, unsigned> states_;
    std::unordered_map<const Node*, std::string> texts_;
    std::unordered_map<const Node*, std::string> names_;
    std::unordered_map<const Node*, std::string> descriptions_;
    AtkObject* focus_ = nullptr;
};

AtkObject* new_reference(AtkObject* object) {
    if (object) lib->object_ref(object);
    return object;
}

// AtkObject

const gchar* get_name(AtkObject* object) {
    if (object == application) return APPLICATION_NAME;
    const Node* node = node_of(object);
    if (!node || !current) return "";
    return current->keep(current->name_place(node), node->name_now());
}

const gchar* get_description(AtkObject* object) {
    const Node* node = node_of(object);
    if (!node || !current) return "";
    return current->keep(current->description_place(node), node->description_now());
}

AtkObject* get_parent(AtkObject* object) {
    const Node* node = node_of(object);
    if (!node || !current) return nullptr;
    return node->parent ? current->object_of(node->parent) : application;
}

gint get_n_children(AtkObject* object) {
    if (object == application) return current ? 1 : 0;
    const Node* node = node_of(object);
    return node ? static_cast<gint>(node->children.size()) : 0;
}

AtkObject* ref_child(AtkObject* object, gint index) {
    if (!current || index < 0) return nullptr;
    if (object == application) {
        return index == 0 ? new_reference(current->object_of(&current->tree().root())) : nullptr;
    }
    const Node* node = node_of(object);
    if (!node || static_cast<std::size_t>(index) >= node->children.size()) return nullptr;
    return new_reference(current->object_of(node->children[index]));
}

gint get_index_in_parent(AtkObject* object) {
    const Node* node = node_of(object);
    if (!node) return -1;
    if (!node->parent) return 0;
    const auto& siblings = node->parent->children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node) return static_cast<gint>(i);
    }
    return -1;
}

AtkRole get_role(AtkObject* object) {
    if (object == application) return ATK_ROLE_APPLICATION;
    const Node* node = node_of(object);
    return node ? role_of(node->role) : ATK_ROLE_INVALID;
}

AtkStateSet* ref_state_set(AtkObject* object) {
    AtkStateSet* set = lib->state_set_new();
    const Node* node = node_of(object);
    if (!node || !current) {
        if (object != application) lib->state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    const unsigned states = node->states_now();
    if ((states & State::unavailable) == 0) {
        lib->state_set_add_state(set, ATK_STATE_ENABLED);
        lib->state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    lib->state_set_add_state(set, ATK_STATE_VISIBLE);
    if (current->tree().bounds(*node).width > 0) lib->state_set_add_state(set, ATK_STATE_SHOWING);
    for (const StateBit& bit : STATE_BITS) {
        if (states & bit.bit) lib->state_set_add_state(set, bit.state);
    }
    if (is_editable(node->role)) {
        lib->state_set_add_state(set, ATK_STATE_EDITABLE);
        if ((states & State::multi_line) == 0) {
            lib->state_set_add_state(set, ATK_STATE_SINGLE_LINE);
        }
    }
    if (node->role == Role::dialog) lib->state_set_add_state(set, ATK_STATE_ACTIVE);
    if (node->focusable && current->tree().focused() == node) {
        lib->state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    return set;
}

void init_object_class(gpointer klass, gpointer) {
    auto* object = static_cast<AtkObjectClass*>(klass);
    object->get_name = get_name;
    object->get_description = get_description;
    object->get_parent = get_parent;
    object->get_n_children = get_n_children;
    object->ref_child = ref_child;
    object->get_index_in_parent = get_index_in_parent;
    object->get_role = get_role;
    object->ref_state_set = ref_state_set;
}

// AtkComponent: where the node is on screen, for the screen reader's highlight and a pointer
// that reads what is under it.

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coordinates) {
    *x = *y = *width = *height = 0;
    const Node* node = node_of(component);
    if (!node || !current) return;
    Rect at = current->tree().bounds(*node);
    if (coordinates == ATK_XY_WINDOW) {
        const Rect window = current->tree().bounds(current->tree().root());
        at.x -= window.x;
        at.y -= window.y;
    }
    *x = static_cast<gint>(at.x);
    *y = static_cast<gint>(at.y);
    *width = static_cast<gint>(at.width);
    *height = static_cast<gint>(at.height);
}

gboolean grab_focus(AtkComponent* component) {
    const Node* node = node_of(component);
    if (!node || !current || !node->focusable) return FALSE;
    current->tree().focus(*node);
    return TRUE;
}

AtkObject* ref_accessible_at_point(AtkComponent* component, gint x, gint y,
                                   AtkCoordType coordinates) {
    if (!node_of(component) || !current) return nullptr;
    if (coordinates == ATK_XY_WINDOW) {
        const Rect window = current->tree().bounds(current->tree().root());
        x += static_cast<gint>(window.x);
        y += static_cast<gint>(window.y);
    }
    const Node* found = current->tree().at_point(x, y);
    return found ? new_reference(current->object_of(found)) : nullptr;
}

void init_component(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = get_extents;
    component->grab_focus = grab_focus;
    component->ref_accessible_at_point = ref_accessible_at_point;
}

// AtkAction: a button's press, a checkbox's toggle, a radio button's selection.

gint get_n_actions(AtkAction* action) {
    const Node* node = node_of(action);
    return node && node->action ? 1 : 0;
}

gboolean do_action(AtkAction* action, gint index) {
    const Node* node = node_of(action);
    if (!node || !current || !node->action || index != 0) return FALSE;
    // After the request has been answered: the press may end the dialog.
    current->tree().later(node->action);
    return TRUE;
}

const gchar* get_action_name(AtkAction* action, gint index) {
    const Node* node = node_of(action);
    if (!node || !node->action || index != 0) return nullptr;
    return node->action_name.c_str();
}

void init_action(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = get_n_actions;
    action->do_action = do_action;
    action->get_name = get_action_name;
}

// AtkText: what a field holds; a text's and the status line's words.

gchar* get_text(AtkText* text, gint start, gint end) {
    const Node* node = node_of(text);
    const std::string all = node ? text_of(*node) : std::string();
    const glong length = lib->utf8_strlen(all.c_str(), -1);
    if (end < 0 || end > length) end = static_cast<gint>(length);
    if (start < 0 || start > end) start = end;
    return lib->utf8_substring(all.c_str(), start, end);
}

gint get_character_count(AtkText* text) {
    const Node* node = node_of(text);
    return node ? static_cast<gint>(lib->utf8_strlen(text_of(*node).c_str(), -1)) : 0;
}

gint get_caret_offset(AtkText*) {
    return 0;
}

void init_text(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = get_text;
    text->get_character_count = get_character_count;
    text->get_caret_offset = get_caret_offset;
}

// AtkValue: a progress bar's value, from 0 to its maximum. Its text ("40%") is the object's
// Text; none is given here, where the AT-SPI bridge keeps a copy that nothing frees.

void get_value_and_text(AtkValue* value, gdouble* number, gchar** text) {
    const Node* node = node_of(value);
    if (number) *number = node && node->amount ? node->amount().value_or(0.0) : 0.0;
    if (text) *text = nullptr;
}

AtkRange* get_range(AtkValue* value) {
    const Node* node = node_of(value);
    return lib->range_new(0.0, node ? node->maximum : 0.0, nullptr);
}

void init_value(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_value_and_text = get_value_and_text;
    value->get_range = get_range;
}

// AtkUtil: the root that the AT-SPI bridge serves, and the signals it listens to.

struct Hook {
    guint signal;
    gulong hook;
};
std::vector<Hook> hooks;

// "ATK:AtkObject:state-change": the emission hook of that signal of that type.
guint add_global_event_listener(GSignalEmissionHook listener, const gchar* event_type) {
    const std::string event = event_type;
    const std::size_t first = event.find(':');
    const std::size_t second = event.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return 0;
    const std::string type_name = event.substr(first + 1, second - first - 1);
    const std::string signal_name = event.substr(second + 1);
    const GType type = lib->type_from_name(type_name.c_str());
    if (type == 0) return 0;
    const guint signal = lib->signal_lookup(signal_name.c_str(), type);
    if (signal == 0) return 0;
    const gulong hook =
        lib->signal_add_emission_hook(signal, 0, listener, lib->strdup(event_type), lib->free);
    hooks.push_back({signal, hook});
    return static_cast<guint>(hooks.size());
}

void remove_global_event_listener(guint id) {
    if (id == 0 || id > hooks.size() || hooks[id - 1].hook == 0) return;
    lib->signal_remove_emission_hook(hooks[id - 1].signal, hooks[id - 1].hook);
    hooks[id - 1].hook = 0;
}

AtkObject* get_root() {
    return application;
}

const gchar* get_toolkit_name() {
    return "Tk";
}

const gchar* get_toolkit_version() {
    return "8.6";
}

void register_types() {
    GTypeInfo info{};
    info.class_size = sizeof(AtkObjectClass);
    info.class_init = init_object_class;
    info.instance_size = sizeof(Object);
    object_type = lib->type_register_static(lib->object_get_type(), "UserContextAccessible", &info,
                                            GTypeFlags(0));
    const GInterfaceInfo component{init_component, nullptr, nullptr};
    const GInterfaceInfo action{init_action, nullptr, nullptr};
    const GInterfaceInfo text{init_text, nullptr, nullptr};
    lib->type_add_interface_static(object_type, lib->component_get_type(), &component);
    lib->type_add_interface_static(object_type, lib->action_get_type(), &action);
    lib->type_add_interface_static(object_type, lib->text_get_type(), &text);
    GTypeInfo value_info{};
    value_info.class_size = sizeof(AtkObjectClass);
    value_info.instance_size = sizeof(Object);
    value_object_type = lib->type_register_static(object_type, "UserContextAccessibleValue",
                                                  &value_info, GTypeFlags(0));
    const GInterfaceInfo value{init_value, nullptr, nullptr};
    lib->type_add_interface_static(value_object_type, lib->value_get_type(), &value);

    auto* util = static_cast<AtkUtilClass*>(lib->type_class_ref(lib->util_get_type()));
    util->add_global_event_listener = add_global_event_listener;
    util->remove_global_event_listener = remove_global_event_listener;
    util->get_root = get_root;
    util->get_toolkit_name = get_toolkit_name;
    util->get_toolkit_version = get_toolkit_version;
}

// Once per process: the types, the application object and the AT-SPI bridge's connection.
bool start_atk() {
    static const bool started = [] {
        lib = atk::load();
        if (lib == nullptr) return false;
        register_types();
        auto* object = static_cast<Object*>(lib->object_new(object_type, nullptr));
        object->node = nullptr;
        application = &object->atk;
        return lib->bridge_adaptor_init(nullptr, nullptr) == 0;
    }();
    return started;
}

// Whether a screen reader may listen: an accessibility bus named to the program, or announced
// on the display by the session's AT-SPI bus launcher (which desktops start at log-in, and
// which a screen reader's start starts). Without one the libraries are never loaded: a session
// bus alone would cost every dialog their loading and a failed search for the bus.
bool may_have_listener(Tree& tree) {
    return std::getenv("AT_SPI_BUS_ADDRESS") != nullptr ||
           tk::connection::accessibility_bus_announced(tree.interp());
}

void serve_main_context() {
    static bool serving = false;
    // A press that a client's request started may process events itself: GLib's context is not
    // served again from inside its own dispatch.
    if (serving) return;
    serving = true;
    for (int i = 0; i < 100 && lib->main_context_iteration(nullptr, FALSE); ++i) {
    }
    serving = false;
}

}  // namespace

std::unique_ptr<Bridge> start_bridge(Tree& tree) {
    if (!may_have_listener(tree) || !start_atk()) return nullptr;
    auto bridge = std::make_unique<AtkBridge>(tree);
    tree.interp().add_event_poll(serve_main_context, MOST_WAIT_MS);
    return bridge;
}

}  // namespace a11y
