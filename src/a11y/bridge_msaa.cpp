// The accessible tree through MSAA, which NVDA reads and Windows bridges to UI Automation for
// Narrator: the dialog's top-level window answers WM_GETOBJECT for its client area with an
// IAccessible of our own, one COM object per node, and tells the system of focus, name, value
// and state changes with NotifyWinEvent.
#include <oleacc.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "a11y/tree.hpp"
#include "tk/tk.hpp"

namespace a11y {

namespace {

// {618736E0-3C3D-11CF-810C-00AA00389B71}: spelled out, since the import library's constant
// has been seen to come out wrong in a statically linked program.
constexpr IID ACCESSIBLE_IID = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The caller owns the result and frees it with SysFreeString, or passes it on to a client that
// does. It is null only when the allocation fails; an empty string gives an empty BSTR.
BSTR to_bstr(const std::string& utf8) {
    // The first call only counts UTF-16 units, which may be fewer than the bytes: "é" is 2 bytes
    // and 1 unit. As the size is passed, no terminator is counted; SysAllocStringLen adds its own.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (text && length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text, length);
    }
    return text;
}

// Entries, password fields and text areas share one MSAA role; get_accState tells a password field
// apart with STATE_SYSTEM_PROTECTED.
long role_of(Role role) {
    switch (role) {
        case Role::dialog:
            return ROLE_SYSTEM_DIALOG;
        case Role::label:
            return ROLE_SYSTEM_STATICTEXT;
        case Role::push_button:
            return ROLE_SYSTEM_PUSHBUTTON;
        case Role::entry:
            return ROLE_SYSTEM_TEXT;
        case Role::password_text:
            return ROLE_SYSTEM_TEXT;
        case Role::check_box:
            return ROLE_SYSTEM_CHECKBUTTON;
        case Role::radio_group:
            return ROLE_SYSTEM_GROUPING;
        case Role::radio_button:
            return ROLE_SYSTEM_RADIOBUTTON;
        case Role::combo_box:
            return ROLE_SYSTEM_COMBOBOX;
        case Role::text_area:
            return ROLE_SYSTEM_TEXT;
        case Role::image:
            return ROLE_SYSTEM_GRAPHIC;
        case Role::status_bar:
            return ROLE_SYSTEM_STATUSBAR;
        case Role::progress_bar:
            return ROLE_SYSTEM_PROGRESSBAR;
    }
    return ROLE_SYSTEM_CLIENT;
}

class MsaaBridge;
// The one live bridge, set by its constructor and null again once it is destroyed. Objects can
// outlive it in a client's hands, so they check it before they reach for the tree.
MsaaBridge* current = nullptr;

// One node's IAccessible. Its child ids are the MSAA convention's (0 itself, 1 to n its
// children) and, for events, each node's own negative id.
class Object final : public IAccessible {
  public:
    explicit Object(const Node* node) : node_(node) {}
    // Cuts the object off from the tree. From then on resolve() finds nothing, and the methods
    // that need a node answer with an error.
    void forget() { node_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // IUnknown and IDispatch are bases of IAccessible in a single line of inheritance, so one
        // pointer serves all three. The reference added here belongs to the caller.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == ACCESSIBLE_IID) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local, for the object may be gone by the time it is returned.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: no type information; clients call IAccessible's methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!node_) return E_FAIL;
        *count = static_cast<long>(node_->children.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        const Node* node = resolve(child);
        if (!node) return E_INVALIDARG;
        *name = to_bstr(node->name_now());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        *value = nullptr;
        const Node* node = resolve(child);
        if (!node) return E_INVALIDARG;
        // S_FALSE with a null string means that there is no value to tell. A password field
        // answers so whatever it holds, so its text is not given to clients.
        if (node->role == Role::password_text || !node->value) return S_FALSE;
        const std::optional<std::string> now = node->value_now();
        // A progress bar that moves tells no value; a field without one is empty.
        if (!now && node->amount) return S_FALSE;
        *value = to_bstr(now.value_or(""));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        *description = nullptr;
        const Node* node = resolve(child);
        if (!node) return E_INVALIDARG;
        if (!node->description) return S_FALSE;
        *description = to_bstr(node->description_now());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        const Node* node = resolve(child);
        if (!node) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = role_of(node->role);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override {
        *help = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        *file = nullptr;
        *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* shortcut) override {
        *shortcut = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        selection->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        *action = nullptr;
        const Node* node = resolve(child);
        if (!node) return E_INVALIDARG;
        if (!node->action) return S_FALSE;
        *action = to_bstr(node->action_name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* width, long* height,
                                          VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* found) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    // Clients can't write names or values through this interface.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  private:
    // The node that `child` names from this object; null for none, or once the dialog is gone.
    const Node* resolve(const VARIANT& child) const;
    // `node` as a VARIANT: this object's CHILDID_SELF, or another's IDispatch.
    void put(const Node* node, VARIANT* out);

    // Starts at 1 for the bridge's own reference, which ~MsaaBridge releases. What a client adds
    // comes on top and may keep the object alive longer.
    LONG references_ = 1;
    const Node* node_;
};

// Owns the objects, hooks the window's procedure so that clients can reach them, and turns the
// tree's notifications into system events. It keeps references to the tree and its nodes without
// owning them, so the tree must outlive it.
class MsaaBridge : public Bridge {
  public:
    MsaaBridge(Tree& tree, HWND window) : tree_(tree), window_(window) {
        current = this;
        // The objects are made before the window procedure is replaced, so that the first
        // WM_GETOBJECT to reach answer() finds a root object.
        make(tree_.root());
        original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MsaaBridge::answer)));
    }
    ~MsaaBridge() override {
        // The old procedure goes back only if ours is still the one installed. If something else
        // has hooked the window since, writing original_ would cut that hook out of the chain.
        if (IsWindow(window_) &&
            GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&answer)) {
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        }
        // Clients may still hold the objects: they stay, answering that the dialog is gone.
        for (auto& [node, object] : objects_) {
            // Before Release, which deletes the object when no client holds it.
            object->forget();
            object->Release();
        }
        current = nullptr;
    }

    Tree& tree() { return tree_; }
    HWND window() const { return window_; }
    Object* object_of(const Node* node) const {
        auto found = objects_.find(node);
        return found == objects_.end() ? nullptr : found->second;
    }
    const Node* node_of_id(long id) const {
        auto found = nodes_.find(id);
        return found == nodes_.end() ? nullptr : found->second;
    }
    // Throws std::out_of_range for a node that make() has not registered.
    long id_of(const Node* node) const { return ids_.at(node); }

    void focused(const Node& node) override { notify(EVENT_OBJECT_FOCUS, node); }
    // Compares the node with what was last seen, so a call without a real difference raises
    // nothing. Several state bits that change together raise one event, after which a client asks
    // for the whole state again.
    void changed(const Node& node) override {
        const unsigned now = node.states_now();
        unsigned& seen = states_[&node];
        if (now != seen) notify(EVENT_OBJECT_STATECHANGE, node);
        seen = now;
        std::optional<std::string> value = node.value_now();
        std::optional<std::string>& old = values_[&node];
        // A password field's change raises no value event.
        if (value != old && node.role != Role::password_text) {
            notify(EVENT_OBJECT_VALUECHANGE, node);
        }
        old = std::move(value);
    }
    void renamed(const Node& node) override { notify(EVENT_OBJECT_NAMECHANGE, node); }
    // Every node that a notification or a client names needs its object and id.
    void added(const Node& node) override {
        // make() registers a node's children too, so a child announced after its parent may
        // already be known.
        if (objects_.contains(&node)) return;
        // Must come before notify(), which looks up the node's id.
        make(node);
        notify(EVENT_OBJECT_CREATE, node);
    }

  private:
    void make(const Node& node) {
        objects_[&node] = new Object(&node);
        // The ids count down from -1 in the order of registration, parents before children. A root
        // with children A and B, where A has a child C, gives root -1, A -2, C -3 and B -4.
        // Nothing is erased from ids_ while the bridge lives, so no id is used twice.
        const long id = -static_cast<long>(ids_.size() + 1);
        ids_[&node] = id;
        nodes_[id] = &node;
        // The starting point for changed(): only differences from this moment on are announced.
        states_[&node] = node.states_now();
        values_[&node] = node.value_now();
        for (const Node* child : node.children) make(*child);
    }
    void notify(DWORD event, const Node& node) {
        // A client that gets the event asks the window for its client object, which is the root's,
        // and passes the id to it. The root is therefore CHILDID_SELF, and other nodes use their
        // negative id, which Object::resolve looks up in the whole tree.
        NotifyWinEvent(event, window_, OBJID_CLIENT, node.parent ? id_of(&node) : CHILDID_SELF);
    }

    static LRESULT CALLBACK answer(HWND window, UINT message, WPARAM w, LPARAM l) {
        // The object id is compared as a 32-bit long, since OBJID_CLIENT is negative and the upper
        // half of a 64-bit LPARAM need not be its sign extension.
        if (message == WM_GETOBJECT && static_cast<long>(l) == OBJID_CLIENT && current) {
            Object* root = current->object_of(&current->tree().root());
            // The reply carries its own reference to the object, so the bridge's reference stays
            // as it was.
            return LresultFromObject(ACCESSIBLE_IID, w, static_cast<IAccessible*>(root));
        }
        // CallWindowProcW rather than a direct call, because the value from SetWindowLongPtrW may
        // be a handle that only this function understands.
        return CallWindowProcW(current ? current->original_ : DefWindowProcW, window, message, w,
                               l);
    }

    Tree& tree_;
    HWND window_;
    WNDPROC original_ = nullptr;
    // Holds one reference to each object, from make() until the destructor.
    std::unordered_map<const Node*, Object*> objects_;
    std::unordered_map<const Node*, long> ids_;
    // The reverse of ids_, filled together with it in make().
    std::unordered_map<long, const Node*> nodes_;
    std::unordered_map<const Node*, unsigned> states_;
    std::unordered_map<const Node*, std::optional<std::string>> values_;
};

// A non-null result also means that current is set, which callers rely on when they go on to the
// tree.
const Node* Object::resolve(const VARIANT& child) const {
    if (!node_ || !current || child.vt != VT_I4) return nullptr;
    if (child.lVal == CHILDID_SELF) return node_;
    if (child.lVal > 0) {
        // Positive ids count this object's children from 1: with two children, 2 gives children[1]
        // and 3 gives null.
        const auto index = static_cast<std::size_t>(child.lVal - 1);
        return index < node_->children.size() ? node_->children[index] : nullptr;
    }
    // Negative ids name a node anywhere in the tree, not just below this object; an unknown one
    // gives null.
    return current->node_of_id(child.lVal);
}

// Needs a live bridge, and a node that has its object, unless `node` is null or this object's own.
// An object put into `out` carries a reference that the client releases.
void Object::put(const Node* node, VARIANT* out) {
    if (node == nullptr) {
        out->vt = VT_EMPTY;
    } else if (node == node_) {
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
    } else {
        Object* object = current->object_of(node);
        object->AddRef();
        out->vt = VT_DISPATCH;
        out->pdispVal = object;
    }
}

HRESULT Object::get_accParent(IDispatch** parent) {
    *parent = nullptr;
    if (!node_ || !current) return E_FAIL;
    if (node_->parent) {
        Object* object = current->object_of(node_->parent);
        object->AddRef();
        *parent = object;
        return S_OK;
    }
    // The client area's parent is the window itself, as the system describes it.
    return CreateStdAccessibleObject(current->window(), OBJID_WINDOW, IID_IDispatch,
                                     reinterpret_cast<void**>(parent));
}

HRESULT Object::get_accChild(VARIANT child, IDispatch** out) {
    *out = nullptr;
    const Node* node = resolve(child);
    if (!node) return E_INVALIDARG;
    // CHILDID_SELF, or this node's own negative id, names no child: `out` stays null.
    if (node == node_) return S_FALSE;
    Object* object = current->object_of(node);
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT Object::get_accState(VARIANT child, VARIANT* state) {
    const Node* node = resolve(child);
    if (!node) return E_INVALIDARG;
    const unsigned states = node->states_now();
    long bits = 0;
    if (states & State::focusable) bits |= STATE_SYSTEM_FOCUSABLE;
    if (states & State::unavailable) bits |= STATE_SYSTEM_UNAVAILABLE;
    if (states & State::checked) bits |= STATE_SYSTEM_CHECKED;
    if (node->role == Role::password_text) bits |= STATE_SYSTEM_PROTECTED;
    if (states & State::busy) bits |= STATE_SYSTEM_BUSY;
    if (node->role == Role::label || node->role == Role::status_bar ||
        node->role == Role::progress_bar) {
        bits |= STATE_SYSTEM_READONLY;
    }
    // A node without width counts as not shown.
    if (current->tree().bounds(*node).width == 0) bits |= STATE_SYSTEM_INVISIBLE;
    if (node->focusable && current->tree().focused() == node) bits |= STATE_SYSTEM_FOCUSED;
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
}

HRESULT Object::get_accFocus(VARIANT* focus) {
    focus->vt = VT_EMPTY;
    if (!node_ || !current) return E_FAIL;
    // The focus is looked up in the whole dialog, whichever object is asked, so the answer may be
    // a node outside this one's children.
    const Node* focused = current->tree().focused();
    if (focused == nullptr) return S_FALSE;
    put(focused, focus);
    return S_OK;
}

HRESULT Object::accSelect(long flags, VARIANT child) {
    const Node* node = resolve(child);
    if (!node) return E_INVALIDARG;
    // Moving the focus is the only request served. Selection flags that come with
    // SELFLAG_TAKEFOCUS are ignored, and without it nothing happens.
    if ((flags & SELFLAG_TAKEFOCUS) == 0 || !node->focusable) return S_FALSE;
    current->tree().focus(*node);
    return S_OK;
}

HRESULT Object::accLocation(long* x, long* y, long* width, long* height, VARIANT child) {
    const Node* node = resolve(child);
    if (!node) return E_INVALIDARG;
    // The bounds are passed on unconverted, and MSAA expects screen coordinates.
    const Rect at = current->tree().bounds(*node);
    *x = static_cast<long>(at.x);
    *y = static_cast<long>(at.y);
    *width = static_cast<long>(at.width);
    *height = static_cast<long>(at.height);
    return S_OK;
}

// Follows the order of the tree's children, not positions on screen: directions such as NAVDIR_UP
// find nothing and give S_FALSE.
HRESULT Object::accNavigate(long direction, VARIANT start, VARIANT* end) {
    end->vt = VT_EMPTY;
    const Node* node = resolve(start);
    if (!node) return E_INVALIDARG;
    const Node* found = nullptr;
    if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
        if (!node->children.empty()) {
            found = direction == NAVDIR_FIRSTCHILD ? node->children.front() : node->children.back();
        }
    } else if (node->parent && (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS)) {
        const auto& siblings = node->parent->children;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i] != node) continue;
            // With siblings a, b and c and a start at b, i is 1: next gives c and previous gives
            // a. At either end `found` stays null, with no wrapping around.
            if (direction == NAVDIR_NEXT && i + 1 < siblings.size()) found = siblings[i + 1];
            if (direction == NAVDIR_PREVIOUS && i > 0) found = siblings[i - 1];
        }
    }
    if (found == nullptr) return S_FALSE;
    put(found, end);
    return S_OK;
}

HRESULT Object::accHitTest(long x, long y, VARIANT* found) {
    found->vt = VT_EMPTY;
    if (!node_ || !current) return E_FAIL;
    // Searches the whole dialog, so the hit may be a node that is not below this object; put()
    // then hands out that node's own object.
    const Node* node = current->tree().at_point(x, y);
    if (node == nullptr) return S_FALSE;
    put(node, found);
    return S_OK;
}

HRESULT Object::accDoDefaultAction(VARIANT child) {
    const Node* node = resolve(child);
    if (!node) return E_INVALIDARG;
    // The error that MSAA defines for an object without a default action; get_accDefaultAction
    // answers S_FALSE for the same node.
    if (!node->action) return DISP_E_MEMBERNOTFOUND;
    // After the client's call has returned: the press may end the dialog.
    current->tree().later(node->action);
    return S_OK;
}

// Tk's top-level window: the frame that the system decorates, which `wm frame` names.
HWND top_level_window(Tree& tree) {
    // Tk gives the handle as a hexadecimal string such as "0x2043a". Base 0 lets strtoull read the
    // prefix, and text that is no number becomes 0, a null window.
    const std::string frame = tree.interp().text({"wm", "frame", "."});
    return reinterpret_cast<HWND>(std::strtoull(frame.c_str(), nullptr, 0));
}

}  // namespace

std::unique_ptr<Bridge> start_bridge(Tree& tree) {
    HWND window = top_level_window(tree);
    // Without a window there is nothing to hook, and the caller gets no bridge.
    if (window == nullptr) return nullptr;
    return std::make_unique<MsaaBridge>(tree, window);
}

}  // namespace a11y
