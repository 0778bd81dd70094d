// Input elements: single-line entries and multi-line text areas whose live texts reach the
// answer record, with the checks an answering press makes of them.
#include <memory>
#include <string>

#include "content/grid.hpp"
#include "core/input_readings.hpp"
#include "core/keys.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace {

// What a secret input shows for each character.
constexpr const char* SECRET_BULLET = "\xE2\x80\xA2";
constexpr const char* MESSAGE_STYLE = "Invalid.Small.TLabel";
constexpr const char* MESSAGE_COLOUR = "#b3261e";
constexpr const char* PLACEHOLDER_STYLE = "Placeholder.TLabel";
constexpr const char* PLACEHOLDER_COLOUR = "#8c8c8c";
// The font that ttk entries show; text areas and dropdowns take it too.
constexpr const char* ENTRY_FONT = "TkTextFont";

// Whether a call of a text widget's command ("{path} {subcommand} ...") may change its text.
bool changes_text(std::string_view call) {
    // In ".a insert 1.0 x" the first space ends the widget's path and the next one ends "insert".
    // A call without a space has no subcommand and changes nothing.
    const std::size_t start = call.find(' ');
    if (start == std::string_view::npos) return false;
    const std::string_view rest = call.substr(start + 1);
    const std::string_view subcommand = rest.substr(0, rest.find(' '));
    // "edit" counts because undo and redo are its subcommands. Its other uses cost just one more
    // copy of an unchanged text.
    return subcommand == "insert" || subcommand == "delete" || subcommand == "replace" ||
           subcommand == "edit";
}

}  // namespace

// The entry and the answer share one Tcl variable through -textvariable, so neither has to be
// copied to the other. The checks, the hint and the accessibility node hold that value by shared
// pointer and can read it after this call returns.
void App::build_input(const std::string& panel, const Json& element, const Json& options, int index,
                      bool horizontal) {
    const InputRules rules = read_input_rules(options);
    const std::optional<std::string> placeholder =
        read_shown_text(options, "placeholder", Default::where_unset);
    const bool secret = read_secret(options);
    auto text = std::make_shared<InputValue>(*interp, read_input_text(element, secret));
    text->secret = secret;
    const Json name = read_input_name(element);
    register_input(name, text);

    const Field field = open_field(panel, options, rules.required);
    std::string entry = interp->child_path(field.parent);
    tcl({"ttk::entry", entry, "-textvariable", text->name()});
    if (secret) tcl({entry, "configure", "-show", SECRET_BULLET});
    if (rules.max_length) {
        // Typing that makes the text longer than the limit is refused; a first text beyond it
        // may still be shortened.
        const std::size_t longest = std::size_t(*rules.max_length);
        // The first argument is the text as the edit would leave it, the second the text as it
        // stands. With a limit of 5 and a first text of 8 characters, deleting down to 7 is
        // allowed because 7 is less than 8, while typing a ninth is refused.
        std::string allow = interp->function([longest](const std::vector<std::string>& args) {
            const std::size_t after = count_characters(args.at(0));
            return after <= longest || after < count_characters(args.at(1)) ? "1" : "0";
        });
        // %P and %s must stay in this order, as the function above reads its arguments by
        // position.
        tcl({entry, "configure", "-validate", "key", "-validatecommand",
             tk::Obj::text_list({allow, "%P", "%s"})});
    }
    if (placeholder) {
        configure_field_styles();
        // A label over the empty entry: the hint is never the entry's text.
        std::string hint = interp->child_path(field.parent);
        // The hint is a sibling of the entry, and being created later it is stacked above it;
        // created first, it would be hidden behind the entry.
        tcl({"ttk::label", hint, "-text", *placeholder, "-style", PLACEHOLDER_STYLE, "-font",
             ENTRY_FONT, "-padding", 0});
        // The hint shows only while the text is empty and the entry lacks the focus. Three events
        // can change that: focus coming, focus going and a write to the variable, so the command
        // is attached to each.
        const std::string update = interp->command([this, entry, hint, text] {
            const bool shown = text->get().empty() && interp->text({"focus"}) != entry;
            if (shown) {
                tcl({"place", hint, "-in", entry, "-x", 5, "-rely", 0.5, "-anchor", "w"});
            } else {
                tcl({"place", "forget", hint});
            }
        });
        // The leading "+" adds the script to the widget's bindings for the event instead of
        // replacing them.
        tcl({"bind", entry, "<FocusIn>", "+" + update});
        tcl({"bind", entry, "<FocusOut>", "+" + update});
        tcl({"trace", "add", "variable", text->name(), "write", update});
        // The label covers part of the entry, so a click on it would not reach the entry; it
        // passes the focus on itself.
        tcl({"bind", hint, "<Button-1>", interp->command([this, entry] {
                 tcl({"focus", entry});
             })});
        // Run once by hand for the first state, since none of the events above has happened yet.
        tcl({update});
    }
    close_field(field, entry, index, horizontal);
    auto valid = [rules, text] { return is_valid_text(rules, text->get()); };
    // An input without rules gets no check, so it can't hold back an answer.
    if (rules.checks_anything()) {
        std::function<bool()> shows_message;
        // With this function the message is tied to emptiness alone: a text that is present but
        // invalid still refuses the press, yet its message stays hidden.
        if (field.message_for_empty_only) shows_message = [text] { return text->get().empty(); };
        add_input_check({name, entry, valid, field.message, std::move(shows_message)}, *text);
    }
    a11y::Node node{.role = secret ? a11y::Role::password_text : a11y::Role::entry,
                    .widget = entry,
                    .name = a11y::fixed(accessible_name(options, name)),
                    .states = field_states(rules.required, valid),
                    .focusable = true,
                    .variable = text->name()};
    // A secret's text is never told.
    if (!secret) node.value = [text] { return std::optional(text->get()); };
    if (field.message_text) node.description = a11y::fixed(*field.message_text);
    add_access_node(std::move(node));
}

// A Tk text widget has no -textvariable, so the value is copied into the variable by a trace after
// each edit. There is no open_field here: a text area has neither message nor check.
void App::build_textarea(const std::string& panel, const Json& element, const Json& options,
                         int index, bool horizontal) {
    const std::string initial = read_input_text(element);
    auto text = std::make_shared<InputValue>(*interp, initial);
    const Json name = read_input_name(element);
    register_input(name, text);
    const long long lines = read_textarea_lines(options);

    const std::string area = interp->child_path(panel);
    // The text widget is not a ttk widget and takes no theme style, so the entry's colours are
    // looked up and applied by hand. A lookup gives an empty string where the theme sets nothing,
    // hence the fallbacks below.
    const std::string border = interp->text({"ttk::style", "lookup", "TEntry", "-bordercolor"});
    const std::string field = interp->text({"ttk::style", "lookup", "TEntry", "-fieldbackground"});
    const std::string text_colour = interp->text({"ttk::style", "lookup", "TEntry", "-foreground"});
    const std::string focus =
        interp->text({"ttk::style", "lookup", "TEntry", "-lightcolor", "focus"});
    tcl({"text", area, "-height", lines, "-width", 20, "-wrap", "word", "-undo", 1});
    // Drawn as the theme draws an entry: its font, field colour and border.
    tcl({area, "configure", "-font", ENTRY_FONT, "-relief", "flat", "-borderwidth", 0, "-padx", 4,
         "-pady", 2, "-background", field.empty() ? "white" : field, "-foreground",
         text_colour.empty() ? "black" : text_colour});
    tcl({area, "configure", "-highlightthickness", 1, "-highlightbackground",
         border.empty() ? "#9e9a91" : border, "-highlightcolor",
         focus.empty() ? "#4a6984" : focus});
    // The first text goes in before the trace exists, as the variable already holds it. The undo
    // history is then cleared, so that undo can't take the first text away.
    tcl({area, "insert", "1.0", initial});
    tcl({area, "edit", "reset"});
    // The live text follows every change at once, for an answer written once the widget is
    // gone: a trace on the widget's command, which every edit goes through (an event such as
    // <<Modified>> would wait in the queue behind a close that may already be there).
    tcl({"trace", "add", "execution", area, "leave",
         interp->function([this, area, text](const std::vector<std::string>& args) {
             // The trace runs on leaving the command, so the text read here already includes the
             // edit. Reading it uses `get`, which changes_text doesn't count as a change.
             if (!args.empty() && changes_text(args[0])) {
                 // "end-1c" leaves out the newline that Tk keeps at the end of every text widget;
                 // with "end" the answer would gain a line break.
                 text->set(interp->text({area, "get", "1.0", "end-1c"}));
             }
             return std::string();
         })});
    // Tab and Shift-Tab (Tk's traversal events) move the focus on and back, as they do from an
    // entry, instead of typing a tab.
    struct FocusKey {
        const char* key;
        const char* step;
    };
    for (const FocusKey& focus_key :
         {FocusKey{"<<NextWindow>>", "tk_focusNext"}, FocusKey{"<<PrevWindow>>", "tk_focusPrev"}}) {
        const std::string step = focus_key.step;
        const std::string move = interp->command([this, area, step] {
            std::string next = interp->text({step, area});
            if (!next.empty()) tcl({"tk::TabToWindow", next});
        });
        // `break` stops the bindings that would follow for the same key. It stands on its own line
        // so that Tcl takes it as a separate command.
        tcl({"bind", area, focus_key.key, move + "\nbreak"});
    }
    place(area, Kind::input, index, horizontal);
    add_access_node({.role = a11y::Role::text_area,
                     .widget = area,
                     .name = a11y::fixed(accessible_name(options, name)),
                     .value = [text] { return std::optional(text->get()); },
                     .states = [] { return unsigned(a11y::State::multi_line); },
                     .focusable = true,
                     .variable = text->name()});
}

// First half of a pair with close_field: the caller creates its widget under `parent` in between.
// With a message, `parent` is a new frame with the widget in row 0 and the message in row 1;
// without one it is the panel and `holder` stays unset.
App::Field App::open_field(const std::string& panel, const Json& options, bool required) {
    const std::optional<InputMessage> message = read_input_message(options, required);
    if (!message) return {panel, std::nullopt, std::nullopt, std::nullopt, false};
    configure_field_styles();
    Field field{interp->child_path(panel), std::nullopt, std::nullopt, message->text,
                message->for_empty_only};
    field.holder = field.parent;
    tcl({"ttk::frame", *field.holder});
    // The weight lets the column take the frame's full width, so the widget stretches as it would
    // directly on the panel.
    tcl({"grid", "columnconfigure", *field.holder, 0, "-weight", 1});
    field.message = interp->child_path(*field.holder);
    tcl({"ttk::label", *field.message, "-text", message->text, "-style", MESSAGE_STYLE,
         "-wraplength", wrap_pixels(static_cast<double>(window_width - 2 * SPACE_LEFT))});
    tcl({"grid", *field.message, "-row", 1, "-column", 0, "-sticky", "w"});
    // `grid remove` hides the label but remembers its row, column and stickiness, which is why
    // update_messages can show it again with a bare `grid`.
    tcl({"grid", "remove", *field.message});
    return field;
}

// On the panel goes either the widget or the frame that holds it, both as an input, so a message
// doesn't change the element's place.
void App::close_field(const Field& field, const std::string& widget, int index, bool horizontal) {
    if (!field.holder) {
        place(widget, Kind::input, index, horizontal);
        return;
    }
    tcl({"grid", widget, "-row", 0, "-column", 0, "-sticky", "we"});
    place(*field.holder, Kind::input, index, horizontal);
}

void App::add_input_check(InputCheck check, const InputValue& value) {
    if (check.message) {
        // Every write to the value reconsiders the messages, so they come and go as the user
        // types. The trace is set even though update_messages does nothing before the first
        // refused press.
        tcl({"trace", "add", "variable", value.name(), "write",
             interp->command([this] { update_messages(); })});
    }
    // Staged rather than added, so the check disappears with its element if building it fails
    // later.
    staged_checks_.push_back(std::move(check));
}

void App::update_messages() {
    if (!messages_shown_) return;
    for (const InputCheck& check : input_checks_) {
        if (!check.message) continue;
        // A check with its own shows_message follows that; otherwise the message shows exactly
        // while the input is invalid.
        if (!(check.shows_message ? check.shows_message() : !check.valid())) {
            tcl({"grid", "remove", *check.message});
        } else {
            tcl({"grid", *check.message});
        }
    }
}

// Finds the first invalid input in build order; once it is found, `!first` spares the later
// checks. The messages of all inputs are updated, but the focus goes only to the first. With no
// checks at all the press goes ahead.
bool App::inputs_valid() {
    const InputCheck* first = nullptr;
    for (const InputCheck& check : input_checks_) {
        if (!first && !check.valid()) first = &check;
    }
    if (first == nullptr) return true;
    logger::info("answer refused: the input " + display_text(&first->name) + " is not valid");
    // Must be set before update_messages, which returns at once while it is false. It is not
    // cleared here, so later edits keep the messages current.
    messages_shown_ = true;
    update_messages();
    access_tree->refresh();
    tcl({"focus", first->focus});
    return false;
}

// Called by each builder that needs these styles; the flag makes the calls after the first do
// nothing.
void App::configure_field_styles() {
    if (field_styles_configured_) return;
    field_styles_configured_ = true;
    auto label = [this](const char* option) {
        return interp->text({"ttk::style", "lookup", "TLabel", option});
    };
    // Checkboxes and radio buttons take the label's colours and font, to match the texts around
    // them.
    const std::string background = label("-background");
    tcl({"ttk::style", "configure", MESSAGE_STYLE, "-foreground",
         high_contrast ? high_contrast->window_text : MESSAGE_COLOUR});
    // The hint lies over the entry, so its background is the entry's field colour; otherwise it
    // would show as a box.
    const std::string field = interp->text({"ttk::style", "lookup", "TEntry", "-fieldbackground"});
    tcl({"ttk::style", "configure", PLACEHOLDER_STYLE, "-foreground",
         high_contrast ? high_contrast->gray_text : PLACEHOLDER_COLOUR, "-background",
         field.empty() ? "white" : field});
    for (const char* style : {"TCheckbutton", "TRadiobutton"}) {
        tcl({"ttk::style", "configure", style, "-background", background, "-foreground",
             label("-foreground"), "-font", label("-font")});
        // Keeps the same background under the pointer, where the theme may set another for the
        // active state.
        tcl({"ttk::style", "map", style, "-background",
             tk::Obj::text_list({"active", background})});
    }
}
