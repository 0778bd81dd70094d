// The C++ binding of Tcl/Tk. Nothing else in the program includes tcl.h or tk.h.
//
// Every toolkit call is one Tcl_EvalObjv with one object per word, so a value from the
// description is always a single word and never script text. Strings cross the boundary as
// standard UTF-8 on our side and Tcl's modified UTF-8 on its side.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Obj;
struct Tcl_Interp;

namespace tk {

// A Tcl error, carrying Tcl's own message.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Standard UTF-8 to Tcl's modified form (NUL as C0 80, characters above U+FFFF as two
// encoded surrogates) and back.
std::string to_tcl_utf8(std::string_view utf8);
std::string from_tcl_utf8(std::string_view tcl);

// An owned reference to a Tcl object.
class Obj {
  public:
    Obj() = default;
    explicit Obj(Tcl_Obj* obj);  // takes a new reference
    Obj(const Obj& other);
    Obj(Obj&& other) noexcept;
    Obj& operator=(Obj other) noexcept;
    ~Obj();

    static Obj text(std::string_view utf8);
    // A byte array, such as a picture's data, that Tcl keeps as bytes rather than text.
    static Obj bytes(std::string_view data);
    static Obj integer(long long value);
    static Obj real(double value);
    static Obj list(const std::vector<Obj>& items);
    // A list of text words, such as a font description or a command prefix.
    static Obj text_list(const std::vector<std::string>& words);

    Tcl_Obj* get() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }

  private:
    Tcl_Obj* obj_ = nullptr;
};

// One word of a command: text, a number or an object already made.
class Word {
  public:
    Word(const char* text) : obj_(Obj::text(text)) {}
    Word(std::string_view text) : obj_(Obj::text(text)) {}
    Word(const std::string& text) : obj_(Obj::text(text)) {}
    Word(int value) : obj_(Obj::integer(value)) {}
    Word(long value) : obj_(Obj::integer(value)) {}
    Word(long long value) : obj_(Obj::integer(value)) {}
    Word(double value) : obj_(Obj::real(value)) {}
    Word(Obj obj) : obj_(std::move(obj)) {}
    const Obj& obj() const { return obj_; }

  private:
    Obj obj_;
};

using Words = std::vector<Word>;
using Callback = std::function<void()>;
// A callback given the words that its command was called with, after the command's name.
using WordsCallback = std::function<void(const std::vector<std::string>& words)>;
// A command that takes the words it is called with and gives a result, such as a validation.
using Function = std::function<std::string(const std::vector<std::string>& args)>;

// What ends the run when the connection to the display is lost (the X server went away: the
// user logged off). It gets the reason and must end the process: the toolkit can't go on, and
// Xlib ends the process as soon as the handler returns. It may read Tcl variables but must call
// no toolkit command, since those would use the lost connection. One for the process, set at
// any time; never called where there is no such connection (Windows).
using DisplayLost = std::function<void(const std::string& reason)>;
void on_display_lost(DisplayLost handler);

// What the run does when it is asked to end as at the session's end from outside the window:
// on X a SIGTERM, which logind sends to a session's processes at log-off and a launcher sends
// at its time limit, called from the event loop once the signal has arrived. One for the
// process; a SIGTERM before it is set ends the process as by default. On Windows the session's
// end comes as a window protocol instead, and this is never called.
void on_termination_request(Callback handler);

// Which of Tk's own scripts its start reads: those of the widgets and the theme that the
// dialog uses (the bindings of every other widget class and the other themes' settings left
// out), or all, as a plain Tk start does.
enum class Scripts { used, all };

// Whether a start asked for the used scripts only reads only those with this Tk version
// ("8.6"); with any other it reads them all.
bool reads_used_scripts_only(std::string_view tk_version);

// The interpreter with Tk loaded. One per process in the program; tests make them in turn.
class Interp {
  public:
    // Creates the interpreter and loads Tk; throws Error when the display can't be opened.
    // Logs background errors through `report` instead of showing Tk's error dialog.
    explicit Interp(Scripts scripts = Scripts::used);
    ~Interp();
    Interp(const Interp&) = delete;
    Interp& operator=(const Interp&) = delete;

    // Runs one command; returns its result or throws Error.
    Obj call(const Words& words);
    std::string text(const Words& words);
    long long integer(const Words& words);

    std::string text_of(const Obj& obj) const;
    long long integer_of(const Obj& obj) const;
    std::vector<Obj> list_of(const Obj& obj) const;

    // Registers `callback` as a new Tcl command and returns its name. Exceptions from the
    // callback are logged and never reach Tcl.
    std::string command(Callback callback);
    // The same for a callback that takes the command's words, such as the fields of an event
    // that a binding substitutes ("%D").
    std::string command_with_words(WordsCallback callback);
    // The same for a command that takes arguments and gives a result. An exception gives the
    // empty result, logged.
    std::string function(Function function);

    // A fresh widget path under `parent` (".", ".w3", ...).
    std::string child_path(std::string_view parent);

    // Lets Tk handle every pending event and idle task, without waiting.
    void update();
    // Handles one event, waiting for it.
    void do_one_event();
    // Whether the main window still exists (it is gone once the window manager closed it).
    bool main_window_exists() const;
    // Calls `poll` each time the event loop looks for events, and lets the loop wait no longer
    // than `most_wait_ms` at a time: for a library whose events arrive outside Tk's (a D-Bus
    // connection served by a GLib main context). Removed with the interpreter.
    void add_event_poll(Callback poll, int most_wait_ms);
    struct EventPoll;  // what Tcl's event source calls (tk.cpp)

    // Standard input, read without blocking from the event loop (on Windows Tcl reads a pipe
    // in a thread of its own): `bytes` gets what has arrived each time some has, and `ended` is
    // called once, when the input is closed, fails or is not there. Once per interpreter.
    void watch_standard_input(std::function<void(std::string_view bytes)> bytes, Callback ended);
    struct InputWatch;  // what Tcl's channel handler calls (tk.cpp)
    // Calls `tick` from the event loop every `interval_ms` for as long as it returns true.
    void repeat(int interval_ms, std::function<bool()> tick);
    struct Repeat;  // what Tcl's timer calls (tk.cpp)

    void set_var(const std::string& name, std::string_view value);
    std::string get_var(const std::string& name);

    Tcl_Interp* raw() const { return interp_; }

  private:
    struct Command;
    Tcl_Interp* interp_ = nullptr;
    std::vector<std::unique_ptr<Command>> commands_;
    std::vector<std::unique_ptr<EventPoll>> polls_;
    std::unique_ptr<InputWatch> input_;
    std::vector<std::unique_ptr<Repeat>> repeats_;
    std::uint64_t next_path_ = 0;
};

// A named Tcl variable holding a text, such as an entry's live text. It can be read after the
// window has been destroyed, since the interpreter lives on.
class TextVar {
  public:
    TextVar(Interp& interp, std::string_view initial);
    const std::string& name() const { return name_; }
    std::string get() const { return interp_->get_var(name_); }
    void set(std::string_view value) const { interp_->set_var(name_, value); }

  private:
    Interp* interp_;
    std::string name_;
};

}  // namespace tk
