// What NVDA finds in the dialog, read from outside its process as a screen reader reads it:
// the window's MSAA tree (roles, names, values, states), the focus events that Tab brings, and
// the answering button pressed through accDoDefaultAction.
//
//   msaa_client.exe TITLE    exit status 0 when everything is as expected; what differs on
//                            standard error
#include <oleacc.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// {618736E0-3C3D-11CF-810C-00AA00389B71}: the import library's constant comes out wrong in a
// statically linked program.
constexpr IID ACCESSIBLE_IID = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
// Each poll starts this limit afresh, so it bounds one wait and not the whole run.
constexpr auto LIMIT = std::chrono::seconds(120);

// Counts every mismatch. wmain compares it with an earlier reading to decide whether to go on, and
// takes the exit status from it.
int failures = 0;

void fail(const std::wstring& what) {
    std::fwprintf(stderr, L"FAIL: %ls\n", what.c_str());
    ++failures;
}

// Names the object itself rather than one of its children in an IAccessible call. It holds a plain
// number, so nobody has to clear it.
VARIANT self() {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

// Takes ownership of the string and frees it, so the caller must not use it again. Null gives an
// empty string, and SysFreeString accepts null as well.
std::wstring take(BSTR text) {
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return out;
}

// A snapshot of one accessible object. The pointer is borrowed: copying a Read adds no reference,
// so whoever obtained the object releases it exactly once.
struct Read {
    IAccessible* object = nullptr;
    long role = 0;
    std::wstring name;
    std::wstring value;
    // Tells an object without a value from one whose value is empty; the text alone is the same
    // for both.
    bool has_value = false;
    std::wstring description;
    long state = 0;
};

// Reads each property on its own: one that the object doesn't supply keeps its default, so a
// missing role stays 0 and shows up as a mismatch later.
Read read(IAccessible* object) {
    Read r;
    r.object = object;
    BSTR text = nullptr;
    if (object->get_accName(self(), &text) == S_OK) r.name = take(text);
    // take has freed the string this pointed to. Without the reset, a call that leaves it
    // untouched would have the same string freed twice.
    text = nullptr;
    r.has_value = object->get_accValue(self(), &text) == S_OK;
    r.value = take(text);
    text = nullptr;
    if (object->get_accDescription(self(), &text) == S_OK) r.description = take(text);
    VARIANT v;
    VariantInit(&v);
    // MSAA allows a role to be a string too; only the numeric form can be compared with the
    // ROLE_SYSTEM constants.
    if (object->get_accRole(self(), &v) == S_OK && v.vt == VT_I4) r.role = v.lVal;
    VariantInit(&v);
    if (object->get_accState(self(), &v) == S_OK && v.vt == VT_I4) r.state = v.lVal;
    return r;
}

// Child ids count from 1, as 0 is the object itself. Each Read returned carries a reference that
// the caller must release. A child without an object of its own is reported and left out, so later
// ones move up in the result.
std::vector<Read> children(IAccessible* object) {
    std::vector<Read> out;
    long count = 0;
    object->get_accChildCount(&count);
    for (long i = 1; i <= count; ++i) {
        VARIANT child;
        child.vt = VT_I4;
        child.lVal = i;
        IDispatch* dispatch = nullptr;
        if (object->get_accChild(child, &dispatch) != S_OK || dispatch == nullptr) {
            fail(L"child " + std::to_wstring(i) + L" is no object");
            continue;
        }
        IAccessible* accessible = nullptr;
        // The query adds a reference of its own, which is why the dispatch pointer can be released
        // straight after it.
        dispatch->QueryInterface(ACCESSIBLE_IID, reinterpret_cast<void**>(&accessible));
        dispatch->Release();
        if (accessible) out.push_back(read(accessible));
    }
    return out;
}

// What one child must show. All bits of has must be set and no bit of lacks may be; other state
// bits are ignored. A null name is not compared.
struct Expected {
    long role;
    const wchar_t* name;
    const wchar_t* value;  // null: none
    long has;
    long lacks;
};

// dialog.json in reading order, its ticket given a value by the test.
const Expected EXPECTED[] = {
    {ROLE_SYSTEM_STATICTEXT, L"Restart your computer", nullptr, 0, STATE_SYSTEM_FOCUSABLE},
    {ROLE_SYSTEM_STATICTEXT, L"User name", nullptr, 0, 0},
    {ROLE_SYSTEM_TEXT, L"User name", L"alice", STATE_SYSTEM_FOCUSABLE, STATE_SYSTEM_PROTECTED},
    {ROLE_SYSTEM_TEXT, L"PIN", nullptr, STATE_SYSTEM_PROTECTED, 0},
    {ROLE_SYSTEM_TEXT, L"Ticket", L"T-42", STATE_SYSTEM_FOCUSABLE, 0},
    {ROLE_SYSTEM_CHECKBUTTON, L"Remind me later", nullptr, STATE_SYSTEM_CHECKED, 0},
    {ROLE_SYSTEM_GROUPING, L"When", nullptr, 0, 0},
    {ROLE_SYSTEM_COMBOBOX, L"Office", L"Paris", STATE_SYSTEM_FOCUSABLE, 0},
    {ROLE_SYSTEM_TEXT, L"Note", L"Two\nlines", 0, 0},
    {ROLE_SYSTEM_GRAPHIC, L"Company logo", nullptr, 0, 0},
    {ROLE_SYSTEM_PUSHBUTTON, L"Restart now", nullptr, STATE_SYSTEM_FOCUSABLE,
     STATE_SYSTEM_UNAVAILABLE},
    {ROLE_SYSTEM_PUSHBUTTON, L"Close", nullptr, STATE_SYSTEM_FOCUSABLE, 0},
    {ROLE_SYSTEM_PROGRESSBAR, L"Copying files", L"40%", STATE_SYSTEM_READONLY, STATE_SYSTEM_BUSY},
    {ROLE_SYSTEM_PROGRESSBAR, L"Waiting", nullptr, STATE_SYSTEM_BUSY, 0},
    {ROLE_SYSTEM_STATUSBAR, nullptr, nullptr, 0, 0},
};

void check_tree(const Read& dialog, const std::vector<Read>& nodes) {
    if (dialog.role != ROLE_SYSTEM_DIALOG || dialog.name != L"Restart needed") {
        fail(L"the dialog: role " + std::to_wstring(dialog.role) + L", name " + dialog.name);
    }
    // The checks below go by position, including fixed indexes, so a list of another length ends
    // the comparison here.
    if (nodes.size() != std::size(EXPECTED)) {
        fail(std::to_wstring(nodes.size()) + L" children");
        return;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Read& n = nodes[i];
        const Expected& e = EXPECTED[i];
        const std::wstring where = L"child " + std::to_wstring(i + 1) + L" '" + n.name + L"'";
        if (n.role != e.role) fail(where + L": role " + std::to_wstring(n.role));
        if (e.name && n.name != e.name) fail(where + L": name");
        if (e.value && (!n.has_value || n.value != e.value)) fail(where + L": value " + n.value);
        if (!e.value && n.has_value) fail(where + L": a value " + n.value);
        // Masking first lets extra bits pass: a focusable field that also has the focus still
        // equals has after the mask.
        if ((n.state & e.has) != e.has) fail(where + L": state " + std::to_wstring(n.state));
        if (n.state & e.lacks) fail(where + L": state " + std::to_wstring(n.state));
    }
    if (nodes[4].description != L"A ticket number is needed") {
        fail(L"the ticket's description: " + nodes[4].description);
    }
    // rfind with position 0 matches only at the very start, so this tests the prefix and leaves
    // the rest of the text free. The table has a null name for this child for that reason.
    if (nodes.back().name.rfind(L"Restarting in ", 0) != 0) fail(L"status: " + nodes.back().name);
    // Child 6 is the group "When". Its buttons are its own children and not the dialog's, so they
    // are fetched, and released below, separately.
    const std::vector<Read> radios = children(nodes[6].object);
    if (radios.size() != 2 || radios[0].name != L"Tonight" || radios[1].name != L"Tomorrow" ||
        radios[0].role != ROLE_SYSTEM_RADIOBUTTON || (radios[0].state & STATE_SYSTEM_CHECKED) ||
        !(radios[1].state & STATE_SYSTEM_CHECKED)) {
        fail(L"the radio buttons");
    }
    for (const Read& radio : radios) radio.object->Release();
}

// The names that gained the focus, from the system's focus events.
std::vector<std::wstring> focused_names;

// Runs on the thread that set the hook, while poll dispatches its messages. The list is therefore
// filled and read on one thread and needs no lock.
void CALLBACK on_focus(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    IAccessible* accessible = nullptr;
    VARIANT id;
    VariantInit(&id);
    if (AccessibleObjectFromEvent(window, object, child, &accessible, &id) != S_OK) return;
    BSTR name = nullptr;
    // The id from the event says which element inside the object got the focus, so it is passed on
    // here instead of self().
    if (accessible->get_accName(id, &name) == S_OK) focused_names.push_back(take(name));
    VariantClear(&id);
    accessible->Release();
}

// Tries the check at once, then about every 20 ms until it holds or the limit has passed. Pumping
// messages in between is essential: out-of-context focus events reach on_focus only through this
// thread's message queue.
template <typename Check>
bool poll(Check check) {
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    while (!check()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Sends key down and key up in one call, so no other input falls between them. The keys go to
// whichever window is in the foreground.
void press_tab() {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_TAB;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

void check_focus_follows_tab(HWND window) {
    // The hook is in place before the first Tab so that its event isn't missed. It covers all
    // other processes, so names from other windows can enter the list too.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, on_focus,
                                         0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    SetForegroundWindow(window);
    for (const wchar_t* expected : {L"User name", L"PIN", L"Ticket"}) {
        press_tab();
        if (!poll([&] { return !focused_names.empty() && focused_names.back() == expected; })) {
            fail(std::wstring(L"no focus event for ") + expected + L" after Tab; last: " +
                 (focused_names.empty() ? L"none" : focused_names.back()));
            // After a missed step, further Tabs would no longer line up with the expected names.
            break;
        }
    }
    UnhookWinEvent(hook);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWND window = nullptr;
    if (!poll([&] { return (window = FindWindowW(nullptr, argv[1])) != nullptr; })) {
        fail(L"no window");
        return 1;
    }
    IAccessible* client = nullptr;
    std::vector<Read> nodes;
    // The dialog answers once its content has been built; until then the system's own client
    // object does.
    poll([&] {
        // Each try drops the object of the one before. With the pointer reset, a failed last try
        // leaves null, which is tested after the poll; an object with another role goes on to
        // check_tree, which reports it.
        if (client) client->Release();
        client = nullptr;
        if (AccessibleObjectFromWindow(window, OBJID_CLIENT, ACCESSIBLE_IID,
                                       reinterpret_cast<void**>(&client)) != S_OK) {
            return false;
        }
        return read(client).role == ROLE_SYSTEM_DIALOG;
    });
    if (!client) {
        fail(L"no accessible object");
        return 1;
    }
    const int before = failures;
    nodes = children(client);
    check_tree(read(client), nodes);
    // Child 10 is "Restart now". A shorter list gives null, but it has also counted a failure by
    // then, so the press below is not reached.
    IAccessible* restart = nodes.size() > 10 ? nodes[10].object : nullptr;
    for (const Read& node : nodes) {
        if (node.object != restart) node.object->Release();
    }
    client->Release();
    // Only a tree without any mismatch gets the keys and the press, which also guarantees that
    // restart is not null. A focus failure doesn't hold back the press.
    if (failures == before) {
        check_focus_follows_tab(window);
        // The press ends the dialog, and its process with it: the button's proxy is left as it is.
        if (restart->accDoDefaultAction(self()) != S_OK) fail(L"the press");
    }
    // The success text has no placeholder; the spare argument is then ignored.
    std::fwprintf(stderr, failures ? L"%d failures\n" : L"the tree, the focus and the press\n",
                  failures);
    return failures ? 1 : 0;
}
