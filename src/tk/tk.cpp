#include "tk/tk.hpp"

#include <tcl.h>
#include <tk.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/log.hpp"
#include "tk/connection.hpp"

namespace tk {

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

void append_three_byte(std::string& out, unsigned code) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

std::string to_tcl_utf8(std::string_view utf8) {
    bool plain = true;
    for (unsigned char c : utf8) {
        if (c == 0 || c >= 0xF0 || c == 0xED) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(utf8);

    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c == 0) {
            out += "\xC0\x80";
        } else if (c == 0xED && i + 2 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0xA0 &&
                   is_continuation(utf8[i + 2])) {
            // A lone surrogate (a description's "\ud800" escape) shows as U+FFFD: Tcl would
            // take its three bytes for half of a character beyond U+FFFF.
            out += "\xEF\xBF\xBD";
            i += 2;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < utf8.size() && is_continuation(utf8[i + 1]) &&
                   is_continuation(utf8[i + 2]) && is_continuation(utf8[i + 3])) {
            unsigned code = ((c & 0x07u) << 18) |
                            ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 12) |
                            ((static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(utf8[i + 3]) & 0x3Fu);
            code -= 0x10000;
            append_three_byte(out, 0xD800 + (code >> 10));
            append_three_byte(out, 0xDC00 + (code & 0x3FF));
            i += 3;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string from_tcl_utf8(std::string_view tcl) {
    bool plain = true;
    for (unsigned char c : tcl) {
        if (c == 0xC0 || c == 0xED) {
            plain = false;
            break;
        }
    }
    if (plain) return std::string(tcl);

    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(tcl[i]); };
    std::string out;
    out.reserve(tcl.size());
    for (std::size_t i = 0; i < tcl.size(); ++i) {
        unsigned char c = byte(i);
        if (c == 0xC0 && i + 1 < tcl.size() && byte(i + 1) == 0x80) {
            out += '\0';
            ++i;
        } else if (c == 0xED && i + 5 < tcl.size() && byte(i + 1) >= 0xA0 && byte(i + 1) <= 0xAF &&
                   is_continuation(byte(i + 2)) && byte(i + 3) == 0xED && byte(i + 4) >= 0xB0 &&
                   byte(i + 4) <= 0xBF && is_continuation(byte(i + 5))) {
            unsigned high = 0xD000 | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            unsigned low = 0xD000 | ((byte(i + 4) & 0x3Fu) << 6) | (byte(i + 5) & 0x3Fu);
            unsigned code = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
            i += 5;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---- Obj ----

Obj::Obj(Tcl_Obj* obj) : obj_(obj) {
    if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(const Obj& other) : Obj(other.obj_) {}
Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) {
    other.obj_ = nullptr;
}
Obj& Obj::operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
}
Obj::~Obj() {
    if (obj_) Tcl_DecrRefCount(obj_);
}

Obj Obj::text(std::string_view utf8) {
    std::string tcl = to_tcl_utf8(utf8);
    return Obj(Tcl_NewStringObj(tcl.data(), static_cast<int>(tcl.size())));
}
Obj Obj::bytes(std::string_view data) {
    // Tcl 8.6 counts a byte array's length in an int.
    if (data.size() > static_cast<std::size_t>(INT_MAX)) throw Error("byte array too long");
    return Obj(Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size())));
}
Obj Obj::integer(long long value) {
    return Obj(Tcl_NewWideIntObj(value));
}
Obj Obj::real(double value) {
    return Obj(Tcl_NewDoubleObj(value));
}
Obj Obj::text_list(const std::vector<std::string>& words) {
    std::vector<Obj> items;
    items.reserve(words.size());
    for (const std::string& word : words) items.push_back(text(word));
    return list(items);
}

Obj Obj::list(const std::vector<Obj>& items) {
    Obj result(Tcl_NewListObj(0, nullptr));
    for (const Obj& item : items) Tcl_ListObjAppendElement(nullptr, result.get(), item.get());
    return result;
}

// ---- Interp ----

struct Interp::Command {
    WordsCallback callback;
    Function function;
};

namespace {

int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* callback = static_cast<WordsCallback*>(data);
    try {
        std::vector<std::string> words;
        for (int i = 1; i < objc; ++i) words.push_back(from_tcl_utf8(Tcl_GetString(objv[i])));
        (*callback)(words);
    } catch (const std::exception& error) {
        logger::error("Action failed", {error.what()});
    } catch (...) {
        logger::error("Action failed", {"unknown exception"});
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int run_function(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* function = static_cast<Function*>(data);
    std::string result;
    try {
        std::vector<std::string> args;
        for (int i = 1; i < objc; ++i) {
            int length = 0;
            const char* bytes = Tcl_GetStringFromObj(objv[i], &length);
            args.push_back(from_tcl_utf8(std::string_view(bytes, std::size_t(length))));
        }
        result = (*function)(args);
    } catch (const std::exception& error) {
        logger::error("Action failed", {error.what()});
    } catch (...) {
        logger::error("Action failed", {"unknown exception"});
    }
    Tcl_SetObjResult(interp, Obj::text(result).get());
    return TCL_OK;
}

// Tk calls this for errors raised from event handlers; it replaces Tk's error dialog.
int background_error(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    // Idle tasks that Tk and ttk queued for the windows (a theme change's event to every widget)
    // still run once the main window has been destroyed, and fail: that is the end of the
    // window, not an error.
    if (Tk_GetNumMainWindows() == 0) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    std::string message = objc > 1 ? from_tcl_utf8(Tcl_GetString(objv[1])) : "";
    logger::error("Background error", {message});
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// X errors that reach Xlib's default handler end the process. Tk draws a widget taller or wider
// than X's 16-bit sizes (a long dialog's content frame) with requests that X refuses; such a
// request draws nothing, and the dialog must go on. Each kind of error is logged once.
int x_error(ClientData, XErrorEvent* event) {
    static std::vector<std::pair<int, int>> seen;
    std::pair<int, int> kind{event->error_code, event->request_code};
    if (std::find(seen.begin(), seen.end(), kind) == seen.end()) {
        seen.push_back(kind);
        logger::error("X error", {"error code " + std::to_string(event->error_code) +
                                  " on request " + std::to_string(event->request_code)});
    }
    return 0;
}

Error error_of(Tcl_Interp* interp) {
    return Error(from_tcl_utf8(Tcl_GetStringResult(interp)));
}

// Variables that Tcl and Tk search before their own folders: for Tcl's and Tk's libraries
// (whose init.tcl and tk.tcl they run), for packages and for modules (TCL8_6_TM_PATH and its
// kin for each earlier minor version). They are emptied in the process's environment before
// Tcl reads it, which also keeps them from the programs that the dialog starts: Tcl skips an
// empty library or module path (the package path and Tk's library are set before Tcl would
// look at theirs), and on Windows an empty assignment removes the variable.
void clear_library_variables() {
    static std::vector<std::string> assignments = [] {
        std::vector<std::string> names{"TCL_LIBRARY", "TK_LIBRARY", "TCLLIBPATH"};
        for (int minor = 0; minor <= 6; ++minor) {
            names.push_back("TCL8_" + std::to_string(minor) + "_TM_PATH");
            names.push_back("TCL8." + std::to_string(minor) + "_TM_PATH");
        }
        for (std::string& name : names) name += '=';
        return names;
    }();
    // putenv keeps the strings, which live as long as the process.
    for (std::string& assignment : assignments) putenv(assignment.data());
}

// Tk gives a widget the options that the program leaves unset (scroll commands and validation
// scripts among them) from its option database, which it fills from the display's
// RESOURCE_MANAGER property or, where the display has none, from ~/.Xdefaults: a file that HOME
// chooses. The database is filled again with HOME hidden, which leaves only the display's
// resources in it.
void forget_home_resources(Interp& interp) {
    if (interp.integer({"info", "exists", "::env(HOME)"}) == 0) return;
    const Obj home = interp.call({"set", "::env(HOME)"});
    interp.call({"unset", "::env(HOME)"});
    interp.call({"option", "clear"});
    interp.call({"option", "get", ".", "any", "Any"});
    interp.call({"set", "::env(HOME)", home});
}

void prune_module_path(Interp& interp, const Obj& tcl_library) {
    const std::string scripts_root =
        interp.text({"file", "normalize", interp.call({"file", "dirname", tcl_library})}) + "/";
    for (const Obj& dir : interp.list_of(interp.call({"::tcl::tm::path", "list"}))) {
        if (!interp.text({"file", "normalize", dir}).starts_with(scripts_root)) {
            interp.call({"::tcl::tm::path", "remove", dir});
        }
    }
}

struct FirstSearch {
    Interp* interp;
    Obj handler;
    Obj tcl_library;
};

int first_package_search(ClientData data, Tcl_Interp* raw, int objc, Tcl_Obj* const objv[]) {
    auto* search = static_cast<FirstSearch*>(data);
    Obj command(Tcl_DuplicateObj(search->handler.get()));
    try {
        search->interp->call({"package", "unknown", search->handler});
        prune_module_path(*search->interp, search->tcl_library);
    } catch (const Error& e) {
        Tcl_SetObjResult(raw, Obj::text(e.what()).get());
        return TCL_ERROR;
    }
    if (Tcl_ListObjReplace(raw, command.get(), INT_MAX, 0, objc - 1, objv + 1) != TCL_OK) {
        return TCL_ERROR;
    }
    return Tcl_EvalObjEx(raw, command.get(), TCL_EVAL_GLOBAL);
}

// Tcl's module path holds folders outside the bundle (those beside the program's folder, which
// is the working folder when the program's path is unknown), and only the bundle's are kept.
// The path is made by tm.tcl, which loads with the first package search; that search, when
// there is one, prunes the path first and then runs Tcl's own. Setting the path up at every
// start instead (reading tm.tcl, normalizing its 16 folders and checking each) costs tens of
// milliseconds under Wine, where each file operation costs about one.
void prune_module_path_at_first_search(Interp& interp, const Obj& tcl_library) {
    auto* search = new FirstSearch{&interp, interp.call({"package", "unknown"}), tcl_library};
    const char* name = "::user_context_first_package_search";
    Tcl_CreateObjCommand(interp.raw(), name, first_package_search, search,
                         [](ClientData data) { delete static_cast<FirstSearch*>(data); });
    interp.call({"package", "unknown", name});
}

// The version in a module's file name ("msgcat-1.6.1.tm"), empty where it is none that Tcl's
// module search would take (digits and single dots).
std::string module_version(Interp& interp, const Obj& file) {
    const std::string name = interp.text({"file", "rootname", interp.call({"file", "tail", file})});
    const std::string version = name.substr(name.find('-') + 1);
    bool digit_before = false;
    for (char c : version) {
        if (c == '.' && digit_before) {
            digit_before = false;
        } else if (c >= '0' && c <= '9') {
            digit_before = true;
        } else {
            return "";
        }
    }
    return digit_before ? version : "";
}

// Tk asks for msgcat, a module, and Tcl's module search for it reads tm.tcl, then normalizes and
// globs every folder of the module path (2 ms on Linux; under Wine each of those file operations
// costs about a millisecond). Where the module lies where Tcl's own build puts it (beside Tcl's
// library, in tcl8/8.5) or where Debian's does (in Tcl's library, in tcl8), it is read from
// there at once; elsewhere the search finds it as before. msgcat takes
// its locale from LC_ALL, LC_MESSAGES or LANG, and where none is set on Windows asks for the
// "registry" package, which the bundle doesn't hold: that search reads every pkgIndex.tcl
// before msgcat settles on the "C" locale. LC_ALL=C, set only while msgcat starts, gives it the
// same locale without the search.
void load_message_catalog(Interp& interp, const Obj& tcl_library) {
    std::vector<Obj> found;
    for (const Obj& modules :
         {interp.call(
              {"file", "join", interp.call({"file", "dirname", tcl_library}), "tcl8", "8.5"}),
          interp.call({"file", "join", tcl_library, "tcl8"})}) {
        for (const Obj& file : interp.list_of(interp.call(
                 {"glob", "-nocomplain", "-types", "f", "-directory", modules, "msgcat-*.tm"}))) {
            if (!module_version(interp, file).empty()) found.push_back(file);
        }
    }
    if (found.empty()) return;
    // The highest version, as the module search would take it.
    std::sort(found.begin(), found.end(), [&](const Obj& a, const Obj& b) {
        return interp.integer({"package", "vcompare", module_version(interp, a),
                               module_version(interp, b)}) < 0;
    });
    bool locale_set = false;
    for (const char* name : {"::env(LC_ALL)", "::env(LC_MESSAGES)", "::env(LANG)"}) {
        if (interp.integer({"info", "exists", name}) != 0 && !interp.text({"set", name}).empty()) {
            locale_set = true;
        }
    }
    if (!locale_set) interp.call({"set", "::env(LC_ALL)", "C"});
    try {
        interp.call({"source", "-encoding", "utf-8", found.back()});
    } catch (...) {
        if (!locale_set) interp.call({"unset", "-nocomplain", "::env(LC_ALL)"});
        throw;
    }
    if (!locale_set) interp.call({"unset", "::env(LC_ALL)"});
}

// Tk's start (tk.tcl, and ttk/ttk.tcl from it) reads the class bindings of every classic and
// themed widget and the settings of every built-in theme. The dialog makes canvases, text
// widgets, classic scrollbars and themed frames, labels, buttons, check and radio buttons,
// entries, comboboxes (with a listbox and a themed scrollbar in their drop-down), separators and
// progress bars, and draws them with clam. The scripts below serve only other widgets and
// themes (and icons.tcl the images of Tk's message boxes). While Tk starts, `source` passes
// them over and reads every other script as before, so the widgets in use get the bindings and
// settings of a full start; the procedures of the scripts passed over stay in Tk's tclIndex,
// where Tcl's autoloader finds them should one ever be called. menu.tcl stays although the
// dialog has no menu: its Alt+key and F10 bindings are on "all", which every window has.
constexpr const char* UNUSED_TK_SCRIPTS[] = {"icons.tcl",       "button.tcl", "entry.tcl",
                                             "panedwindow.tcl", "scale.tcl",  "spinbox.tcl"};
constexpr const char* UNUSED_TTK_SCRIPTS[] = {
    "menubutton.tcl", "scale.tcl",      "notebook.tcl",     "panedwindow.tcl", "spinbox.tcl",
    "treeview.tcl",   "sizegrip.tcl",   "classicTheme.tcl", "altTheme.tcl",    "winTheme.tcl",
    "xpTheme.tcl",    "vistaTheme.tcl", "aquaTheme.tcl"};
const char* const REAL_SOURCE = "::user_context_tk_source";

struct ScriptFilter {
    // The scripts' paths as tk.tcl and ttk.tcl name them, in Tcl's form of UTF-8.
    std::vector<std::string> unused;
};

int filtered_source(ClientData data, Tcl_Interp* raw, int objc, Tcl_Obj* const objv[]) {
    const auto* filter = static_cast<const ScriptFilter*>(data);
    const std::string_view file = objc > 1 ? Tcl_GetString(objv[objc - 1]) : "";
    if (std::find(filter->unused.begin(), filter->unused.end(), file) != filter->unused.end()) {
        Tcl_ResetResult(raw);
        return TCL_OK;
    }
    // The real command runs in the caller's frame, as `source` itself would.
    std::vector<Tcl_Obj*> words(objv, objv + objc);
    Obj real = Obj::text(REAL_SOURCE);
    words[0] = real.get();
    return Tcl_EvalObjv(raw, objc, words.data(), 0);
}

}  // namespace

bool reads_used_scripts_only(std::string_view tk_version) {
    // The scripts named above hold, in every 8.6 release, the bindings and settings of the
    // widgets and themes that they are named after and nothing that another script needs.
    return tk_version == "8.6";
}

namespace {

// Tk_Init with `source` passing over the scripts the dialog doesn't use; with a Tk other than
// 8.6, or when asked for all, the plain Tk_Init.
void init_tk_with_used_scripts(Interp& interp, const Obj& tk_library, Scripts scripts) {
    if (scripts == Scripts::all || !reads_used_scripts_only(TK_VERSION)) {
        if (Tk_Init(interp.raw()) != TCL_OK) throw error_of(interp.raw());
        return;
    }
    auto filter = std::make_unique<ScriptFilter>();
    for (const char* name : UNUSED_TK_SCRIPTS) {
        filter->unused.emplace_back(
            Tcl_GetString(interp.call({"file", "join", tk_library, name}).get()));
    }
    for (const char* name : UNUSED_TTK_SCRIPTS) {
        filter->unused.emplace_back(
            Tcl_GetString(interp.call({"file", "join", tk_library, "ttk", name}).get()));
    }
    interp.call({"rename", "::source", REAL_SOURCE});
    Tcl_CreateObjCommand(interp.raw(), "::source", filtered_source, filter.get(), nullptr);
    const int status = Tk_Init(interp.raw());
    const Obj result(Tcl_GetObjResult(interp.raw()));
    Tcl_DeleteCommand(interp.raw(), "::source");
    interp.call({"rename", REAL_SOURCE, "::source"});
    if (status != TCL_OK) throw Error(from_tcl_utf8(Tcl_GetString(result.get())));
}

// Tcl and Tk get their script libraries from where the build put them (relative ones from the
// bundle's folder, the parent of the program's), and their package and module paths hold
// those folders only: left to themselves they also search "lib" beside the program's folder,
// which is the working folder when the program's path is unknown, as it is on Linux.
void init_tcl_tk(Interp& interp, Scripts scripts) {
    const Obj bundle =
        interp.call({"file", "dirname",
                     interp.call({"file", "dirname", interp.call({"info", "nameofexecutable"})})});
    const Obj tcl_library = interp.call({"file", "join", bundle, USER_CONTEXT_TCL_SCRIPTS});
    const Obj tk_library = interp.call({"file", "join", bundle, USER_CONTEXT_TK_SCRIPTS});
    const Obj library_path = Obj::list({tcl_library, tk_library});
    interp.call({"set", "tcl_library", tcl_library});
    interp.call({"set", "tk_library", tk_library});
    interp.call({"set", "auto_path", library_path});
    if (Tcl_Init(interp.raw()) != TCL_OK) throw error_of(interp.raw());
    interp.call({"set", "auto_path", library_path});
    prune_module_path_at_first_search(interp, tcl_library);
    load_message_catalog(interp, tcl_library);
    init_tk_with_used_scripts(interp, tk_library, scripts);
    forget_home_resources(interp);
}

}  // namespace

Interp::Interp(Scripts scripts) {
    static bool found = false;
    if (!found) {
        clear_library_variables();
        connection::prepare();
        Tcl_FindExecutable(nullptr);
        found = true;
    }
    interp_ = Tcl_CreateInterp();
    try {
        init_tcl_tk(*this, scripts);
    } catch (...) {
        Tcl_DeleteInterp(interp_);
        interp_ = nullptr;
        throw;
    }
    connection::opened();
    Tk_CreateErrorHandler(Tk_Display(Tk_MainWindow(interp_)), -1, -1, -1, x_error, nullptr);
    connection::watch();
    connection::limit_input_contexts();
    // On X11, `send` lets any client of the display run code in this process. Tk on Windows
    // has no `send`, which is why the command is deleted without asking for it by name.
    Tcl_DeleteCommand(interp_, "send");
    Tcl_CreateObjCommand(interp_, "::user_context_background_error", background_error, nullptr,
                         nullptr);
    call({"interp", "bgerror", "", "::user_context_background_error"});
}

struct Interp::EventPoll {
    Callback poll;
    int most_wait_ms;
};

namespace {

void limit_wait(ClientData data, int) {
    const auto* poll = static_cast<const Interp::EventPoll*>(data);
    Tcl_Time most{poll->most_wait_ms / 1000, (poll->most_wait_ms % 1000) * 1000};
    Tcl_SetMaxBlockTime(&most);
}

void run_poll(ClientData data, int) {
    try {
        static_cast<Interp::EventPoll*>(data)->poll();
    } catch (const std::exception& error) {
        logger::error("Action failed", {error.what()});
    }
}

}  // namespace

void Interp::add_event_poll(Callback poll, int most_wait_ms) {
    auto source = std::make_unique<EventPoll>(EventPoll{std::move(poll), most_wait_ms});
    Tcl_CreateEventSource(limit_wait, run_poll, source.get());
    polls_.push_back(std::move(source));
}

struct Interp::InputWatch {
    std::function<void(std::string_view)> bytes;
    Callback ended;
    Tcl_Channel channel = nullptr;
    bool reading = true;  // on Windows, until the reader thread has handed over the end
};

struct Interp::Repeat {
    std::function<bool()> tick;
    int interval_ms;
    Tcl_TimerToken token = nullptr;
};

namespace {

void end_input(Interp::InputWatch& watch);

// Reads what the channel has without waiting: at most 16 KiB a call (some 600 short commands,
// a few milliseconds of work), so that a writer that keeps the pipe full still leaves the loop
// its other events in between; Tcl calls again while bytes are left. bench/updates.py measured
// 64 KiB a call to keep the window from answering for 54 ms under 10,000 commands, 16 KiB for
// 14 ms, in the same total time.
void read_input(ClientData data, int) {
    auto& watch = *static_cast<Interp::InputWatch*>(data);
    char buffer[16384];
    const int count = Tcl_Read(watch.channel, buffer, sizeof buffer);
    try {
        if (count > 0) {
            watch.bytes(std::string_view(buffer, static_cast<std::size_t>(count)));
        } else if (count < 0 || Tcl_Eof(watch.channel)) {
            end_input(watch);
        }
    } catch (const std::exception& error) {
        logger::error("Action failed", {error.what()});
    }
}

void end_input(Interp::InputWatch& watch) {
    if (watch.channel) Tcl_DeleteChannelHandler(watch.channel, read_input, &watch);
    watch.channel = nullptr;
    watch.ended();
}

void run_repeat(ClientData data) {
    auto& repeat = *static_cast<Interp::Repeat*>(data);
    repeat.token = nullptr;
    bool again = false;
    try {
        again = repeat.tick();
    } catch (const std::exception& error) {
        logger::error("Action failed", {error.what()});
        again = true;
    }
    if (again) repeat.token = Tcl_CreateTimerHandler(repeat.interval_ms, run_repeat, &repeat);
}

}  // namespace

#ifdef _WIN32

namespace {

// Tcl's pipe channel finds out whether a pipe has bytes with PeekNamedPipe, which doesn't
// answer for the pipe that Wine makes of a Unix one: its readable handler never runs there.
// Instead a thread of its own waits in ReadFile and leaves each read for the event loop, which
// takes it as an event source: after the window's messages of that turn, so that a stream of
// commands never holds them up. The thread touches no interpreter and no Tk; it reads again
// only once the loop has taken the last read, so that a writer faster than the loop waits in
// its pipe instead of filling the memory.
constexpr std::size_t READ_BYTES = 16384;

struct InputReader {
    Interp::InputWatch* watch = nullptr;
    Tcl_ThreadId loop = nullptr;
    HANDLE handle = nullptr;
    // Windows' own lock and condition: Tcl's are no-ops unless TCL_THREADS is set where tcl.h
    // is read.
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE taken = CONDITION_VARIABLE_INIT;
    std::string bytes;   // read and not yet taken
    bool ended = false;  // the thread has read the end
};

bool has_input(InputReader& reader) {
    ::EnterCriticalSection(&reader.lock);
    const bool ready = !reader.bytes.empty() || reader.ended;
    ::LeaveCriticalSection(&reader.lock);
    return ready;
}

// Once the end has been handed over, the reader's end stays set and nothing is left to take:
// the loop waits for its other events again instead of turning without waiting.
void input_wait(ClientData data, int) {
    auto& reader = *static_cast<InputReader*>(data);
    if (!reader.watch->reading || !has_input(reader)) return;
    Tcl_Time now{0, 0};
    Tcl_SetMaxBlockTime(&now);
}

// Tcl_DoOneEvent returns once it has served an event of its queue, and the bytes taken here are
// none: a command among them that ends the dialog (a press of a button that answers) would
// leave the loop waiting for the next window message before it looks at its end. An empty
// event marks each read as the loop's work of that turn.
int read_served(Tcl_Event*, int) {
    return 1;
}

void take_input(ClientData data, int) {
    auto& reader = *static_cast<InputReader*>(data);
    Interp::InputWatch& watch = *reader.watch;
    if (!watch.reading) return;
    ::EnterCriticalSection(&reader.lock);
    std::string bytes;
    bytes.swap(reader.bytes);
    const bool ended = reader.ended;
    ::LeaveCriticalSection(&reader.lock);
    ::WakeConditionVariable(&reader.taken);
    try {
        if (!bytes.empty()) watch.bytes(bytes);
        if (ended && bytes.empty()) {
            watch.reading = false;
            watch.ended();
        }
    } catch (const std::exception& error) {
        logger::error("Action failed", {error.what()});
    }
    // Queued after the commands have run: an update that one of them makes serves the events
    // queued before it.
    if (!bytes.empty() || ended) {
        auto* served = reinterpret_cast<Tcl_Event*>(Tcl_Alloc(sizeof(Tcl_Event)));
        served->proc = read_served;
        Tcl_QueueEvent(served, TCL_QUEUE_TAIL);
    }
}

Tcl_ThreadCreateType read_input_thread(ClientData data) {
    auto& reader = *static_cast<InputReader*>(data);
    std::string buffer(READ_BYTES, '\0');
    for (;;) {
        DWORD got = 0;
        const bool read = ::ReadFile(reader.handle, buffer.data(),
                                     static_cast<DWORD>(buffer.size()), &got, nullptr) &&
                          got > 0;
        ::EnterCriticalSection(&reader.lock);
        if (read) {
            reader.bytes.assign(buffer, 0, got);
        } else {
            reader.ended = true;
        }
        Tcl_ThreadAlert(reader.loop);
        while (!reader.bytes.empty()) {
            ::SleepConditionVariableCS(&reader.taken, &reader.lock, INFINITE);
        }
        ::LeaveCriticalSection(&reader.lock);
        if (!read) break;
    }
    TCL_THREAD_CREATE_RETURN;
}

}  // namespace

void Interp::watch_standard_input(std::function<void(std::string_view)> bytes, Callback ended) {
    input_ = std::make_unique<InputWatch>(InputWatch{std::move(bytes), std::move(ended)});
    const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    // The reader lives as long as the process: its thread may wait in ReadFile until the end.
    auto* reader = new InputReader;
    reader->watch = input_.get();
    reader->loop = Tcl_GetCurrentThread();
    reader->handle = handle;
    ::InitializeCriticalSection(&reader->lock);
    Tcl_CreateEventSource(input_wait, take_input, reader);
    Tcl_ThreadId thread;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        Tcl_CreateThread(&thread, read_input_thread, reader, TCL_THREAD_STACK_DEFAULT,
                         TCL_THREAD_NOFLAGS) != TCL_OK) {
        reader->ended = true;
    }
}

#else

void Interp::watch_standard_input(std::function<void(std::string_view)> bytes, Callback ended) {
    input_ = std::make_unique<InputWatch>(InputWatch{std::move(bytes), std::move(ended)});
    Tcl_Channel channel = Tcl_GetStdChannel(TCL_STDIN);
    if (channel == nullptr || Tcl_SetChannelOption(nullptr, channel, "-blocking", "0") != TCL_OK ||
        Tcl_SetChannelOption(nullptr, channel, "-translation", "binary") != TCL_OK) {
        end_input(*input_);
        return;
    }
    input_->channel = channel;
    Tcl_CreateChannelHandler(channel, TCL_READABLE, read_input, input_.get());
}

#endif

void Interp::repeat(int interval_ms, std::function<bool()> tick) {
    auto repeat = std::make_unique<Repeat>(Repeat{std::move(tick), interval_ms});
    repeat->token = Tcl_CreateTimerHandler(interval_ms, run_repeat, repeat.get());
    repeats_.push_back(std::move(repeat));
}

Interp::~Interp() {
    for (const auto& poll : polls_) Tcl_DeleteEventSource(limit_wait, run_poll, poll.get());
    for (const auto& repeat : repeats_) {
        if (repeat->token) Tcl_DeleteTimerHandler(repeat->token);
    }
    if (input_ && input_->channel) {
        Tcl_DeleteChannelHandler(input_->channel, read_input, input_.get());
    }
#ifdef _WIN32
    // The reader thread's events may still name it.
    if (input_) input_->reading = false;
    input_.release();
#endif
    if (!interp_) return;
    if (main_window_exists()) Tcl_EvalEx(interp_, "destroy .", -1, TCL_EVAL_GLOBAL);
    Tcl_DeleteInterp(interp_);
}

Obj Interp::call(const Words& words) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(words.size());
    for (const Word& word : words) objv.push_back(word.obj().get());
    // The words hold their references for the whole call.
    if (Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) !=
        TCL_OK) {
        throw error_of(interp_);
    }
    return Obj(Tcl_GetObjResult(interp_));
}

std::string Interp::text(const Words& words) {
    return text_of(call(words));
}

long long Interp::integer(const Words& words) {
    return integer_of(call(words));
}

std::string Interp::text_of(const Obj& obj) const {
    int length = 0;
    const char* bytes = Tcl_GetStringFromObj(obj.get(), &length);
    return from_tcl_utf8(std::string_view(bytes, static_cast<std::size_t>(length)));
}

long long Interp::integer_of(const Obj& obj) const {
    Tcl_WideInt value = 0;
    if (Tcl_GetWideIntFromObj(interp_, obj.get(), &value) != TCL_OK) throw error_of(interp_);
    return value;
}

std::vector<Obj> Interp::list_of(const Obj& obj) const {
    int count = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(interp_, obj.get(), &count, &items) != TCL_OK) {
        throw error_of(interp_);
    }
    return std::vector<Obj>(items, items + count);
}

std::string Interp::command(Callback callback) {
    return command_with_words(
        [callback = std::move(callback)](const std::vector<std::string>&) { callback(); });
}

std::string Interp::command_with_words(WordsCallback callback) {
    auto command = std::make_unique<Command>(Command{std::move(callback), {}});
    std::string name = "::user_context_cmd" + std::to_string(commands_.size());
    Tcl_CreateObjCommand(interp_, name.c_str(), run_command, &command->callback, nullptr);
    commands_.push_back(std::move(command));
    return name;
}

std::string Interp::function(Function function) {
    auto command = std::make_unique<Command>(Command{{}, std::move(function)});
    std::string name = "::user_context_cmd" + std::to_string(commands_.size());
    Tcl_CreateObjCommand(interp_, name.c_str(), run_function, &command->function, nullptr);
    commands_.push_back(std::move(command));
    return name;
}

std::string Interp::child_path(std::string_view parent) {
    std::string path(parent == "." ? "" : parent);
    path += ".w";
    path += std::to_string(next_path_++);
    return path;
}

void Interp::update() {
    call({"update"});
}

void Interp::do_one_event() {
    Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

bool Interp::main_window_exists() const {
    return Tk_GetNumMainWindows() > 0;
}

void Interp::set_var(const std::string& name, std::string_view value) {
    Obj text = Obj::text(value);
    if (!Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, text.get(),
                       TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
        throw error_of(interp_);
    }
}

std::string Interp::get_var(const std::string& name) {
    Tcl_Obj* value = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    return value ? text_of(Obj(value)) : std::string();
}

// ---- TextVar ----

TextVar::TextVar(Interp& interp, std::string_view initial) : interp_(&interp) {
    static std::uint64_t counter = 0;
    name_ = "::user_context_var" + std::to_string(counter++);
    interp.set_var(name_, initial);
}

}  // namespace tk
