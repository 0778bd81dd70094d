// Input elements: single-line entries and multi-line text areas whose live texts reach the
// answer record, with the checks an answering press makes of them.
#include <memory>
#include <string>

#include "content/element.hpp"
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

namespace content {

namespace {

class Entry : public Element {
  public:
    using Element::Element;
    void build(Builder& builder, const Json& element, const Json& options) override;

  protected:
    Problem set_value(App&, const Json& value) override {
        if (!value.is_string()) return wrong_type("value", value, "a string");
        text_->set(value.get_ref<const std::string&>());
        return std::nullopt;
    }
    Problem set_enabled(App& app, bool enabled) override { return enable(app, entry_, enabled); }

  private:
    std::shared_ptr<InputValue> text_;
    std::string entry_;
};

void Entry::build(Builder& builder, const Json& element, const Json& options) {
    App& app = builder.app;
    const InputRules rules = read_input_rules(options);
    const std::optional<std::string> placeholder =
        read_shown_text(options, "placeholder", Default::where_unset);
    const bool secret = read_secret(options);
    auto text = text_ = std::make_shared<InputValue>(*app.interp, read_input_text(element, secret));
    text->secret = secret;
    const Json name = read_input_name(element);
    builder.add_input(*this, name, text);

    const Builder::Field field = builder.open_field(slot.panel, options, rules.required);
    std::string entry = entry_ = app.interp->child_path(field.parent);
    app.tcl({"ttk::entry", entry, "-textvariable", text->name()});
    if (secret) app.tcl({entry, "configure", "-show", SECRET_BULLET});
    if (rules.max_length) {
        // Typing that makes the text longer than the limit is refused; a first text beyond it
        // may still be shortened.
        const std::size_t longest = std::size_t(*rules.max_length);
        std::string allow = app.interp->function([longest](const std::vector<std::string>& args) {
            const std::size_t after = count_characters(args.at(0));
            return after <= longest || after < count_characters(args.at(1)) ? "1" : "0";
        });
        app.tcl({entry, "configure", "-validate", "key", "-validatecommand",
                 tk::Obj::text_list({allow, "%P", "%s"})});
    }
    if (placeholder) {
        app.configure_field_styles();
        // A label over the empty entry: the hint is never the entry's text.
        std::string hint = app.interp->child_path(field.parent);
        app.tcl({"ttk::label", hint, "-text", *placeholder, "-style", PLACEHOLDER_STYLE, "-font",
                 ENTRY_FONT, "-padding", 0});
        const std::string update = app.interp->command([&app = app, entry, hint, text] {
            const bool shown = text->get().empty() && app.interp->text({"focus"}) != entry;
            if (shown) {
                app.tcl({"place", hint, "-in", entry, "-x", 5, "-rely", 0.5, "-anchor", "w"});
            } else {
                app.tcl({"place", "forget", hint});
            }
        });
        app.tcl({"bind", entry, "<FocusIn>", "+" + update});
        app.tcl({"bind", entry, "<FocusOut>", "+" + update});
        app.tcl({"trace", "add", "variable", text->name(), "write", update});
        app.tcl({"bind", hint, "<Button-1>", app.interp->command([&app = app, entry] {
                     app.tcl({"focus", entry});
                 })});
        app.tcl({update});
    }
    builder.close_field(*this, field, entry);
    auto valid = [rules, text] { return is_valid_text(rules, text->get()); };
    if (rules.checks_anything()) {
        std::function<bool()> shows_message;
        if (field.message_for_empty_only) shows_message = [text] { return text->get().empty(); };
        builder.add_check(*this, {name, entry, valid, field.message, std::move(shows_message)},
                          *text);
    }
    a11y::Node node{.role = secret ? a11y::Role::password_text : a11y::Role::entry,
                    .widget = entry,
                    .name = builder.accessible_name(options, name),
                    .states = builder.field_states(rules.required, valid),
                    .focusable = true,
                    .variable = text->name()};
    // A secret's text is never told.
    if (!secret) node.value = [text] { return std::optional(text->get()); };
    if (field.message_text) node.description = a11y::fixed(*field.message_text);
    builder.add_access_node(*this, std::move(node));
}

class TextArea : public Element {
  public:
    using Element::Element;
    void build(Builder& builder, const Json& element, const Json& options) override;

  protected:
    // The widget's text is replaced as an edit would replace it, which the live text follows;
    // a disabled text widget takes no edit, so it is enabled for the moment.
    Problem set_value(App& app, const Json& value) override {
        if (!value.is_string()) return wrong_type("value", value, "a string");
        const std::string state = app.interp->text({widget, "cget", "-state"});
        app.tcl({widget, "configure", "-state", "normal"});
        app.tcl({widget, "replace", "1.0", "end-1c", value.get_ref<const std::string&>()});
        app.tcl({widget, "configure", "-state", state});
        return std::nullopt;
    }
    Problem set_enabled(App& app, bool enabled) override {
        app.tcl({widget, "configure", "-state", enabled ? "normal" : "disabled"});
        return std::nullopt;
    }
};

void TextArea::build(Builder& builder, const Json& element, const Json& options) {
    App& app = builder.app;
    const std::string initial = read_input_text(element);
    auto text = std::make_shared<InputValue>(*app.interp, initial);
    const Json name = read_input_name(element);
    builder.add_input(*this, name, text);
    const long long lines = read_textarea_lines(options);

    const std::string area = app.interp->child_path(slot.panel);
    const std::string border = app.interp->text({"ttk::style", "lookup", "TEntry", "-bordercolor"});
    const std::string field =
        app.interp->text({"ttk::style", "lookup", "TEntry", "-fieldbackground"});
    const std::string text_colour =
        app.interp->text({"ttk::style", "lookup", "TEntry", "-foreground"});
    const std::string focus =
        app.interp->text({"ttk::style", "lookup", "TEntry", "-lightcolor", "focus"});
    app.tcl({"text", area, "-height", lines, "-width", 20, "-wrap", "word", "-undo", 1});
    // Drawn as the theme draws an entry: its font, field colour and border.
    app.tcl({area, "configure", "-font", ENTRY_FONT, "-relief", "flat", "-borderwidth", 0, "-padx",
             4, "-pady", 2, "-background", field.empty() ? "white" : field, "-foreground",
             text_colour.empty() ? "black" : text_colour});
    app.tcl({area, "configure", "-highlightthickness", 1, "-highlightbackground",
             border.empty() ? "#9e9a91" : border, "-highlightcolor",
             focus.empty() ? "#4a6984" : focus});
    app.tcl({area, "insert", "1.0", initial});
    app.tcl({area, "edit", "reset"});
    // The live text follows every change at once, for an answer written once the widget is
    // gone: a trace on the widget's command, which every edit goes through (an event such as
    // <<Modified>> would wait in the queue behind a close that may already be there).
    app.tcl({"trace", "add", "execution", area, "leave",
             app.interp->function([&app = app, area, text](const std::vector<std::string>& args) {
                 if (!args.empty() && changes_text(args[0])) {
                     text->set(app.interp->text({area, "get", "1.0", "end-1c"}));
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
        const std::string move = app.interp->command([&app = app, area, step] {
            std::string next = app.interp->text({step, area});
            if (!next.empty()) app.tcl({"tk::TabToWindow", next});
        });
        app.tcl({"bind", area, focus_key.key, move + "\nbreak"});
    }
    builder.place(*this, area, Kind::input);
    builder.add_access_node(*this, {.role = a11y::Role::text_area,
                                    .widget = area,
                                    .name = builder.accessible_name(options, name),
                                    .value = [text] { return std::optional(text->get()); },
                                    .states = [] { return unsigned(a11y::State::multi_line); },
                                    .focusable = true,
                                    .variable = text->name()});
}

}  // namespace

std::unique_ptr<Element> make_input(Slot slot) {
    return std::make_unique<Entry>("input", std::move(slot));
}

std::unique_ptr<Element> make_textarea(Slot slot) {
    return std::make_unique<TextArea>("textarea", std::move(slot));
}

Builder::Field Builder::open_field(const std::string& panel, const Json& options, bool required) {
    const std::optional<InputMessage> message = read_input_message(options, required);
    if (!message) return {panel, std::nullopt, std::nullopt, std::nullopt, false};
    app.configure_field_styles();
    Field field{app.interp->child_path(panel), std::nullopt, std::nullopt, message->text,
                message->for_empty_only};
    field.holder = field.parent;
    app.tcl({"ttk::frame", *field.holder});
    app.tcl({"grid", "columnconfigure", *field.holder, 0, "-weight", 1});
    field.message = app.interp->child_path(*field.holder);
    app.tcl({"ttk::label", *field.message, "-text", message->text, "-style", MESSAGE_STYLE,
             "-wraplength",
             app.wrap_pixels(static_cast<double>(app.window_width - 2 * App::SPACE_LEFT))});
    app.tcl({"grid", *field.message, "-row", 1, "-column", 0, "-sticky", "w"});
    app.tcl({"grid", "remove", *field.message});
    return field;
}

void Builder::close_field(Element& element, const Field& field, const std::string& widget) {
    if (!field.holder) {
        place(element, widget, Kind::input);
        return;
    }
    app.tcl({"grid", widget, "-row", 0, "-column", 0, "-sticky", "we"});
    place(element, *field.holder, Kind::input);
}

void Builder::add_check(Element& element, Check check, const InputValue& value) {
    if (check.message) {
        App* dialog = &app;
        app.tcl({"trace", "add", "variable", value.name(), "write",
                 app.interp->command([dialog] { dialog->update_messages(); })});
    }
    element.checks.push_back(std::move(check));
}

}  // namespace content

void App::update_messages() {
    if (!messages_shown_) return;
    content::visit(elements_, [this](content::Element& element) {
        for (const content::Check& check : element.checks) {
            if (!check.message) continue;
            if (!(check.shows_message ? check.shows_message() : !check.valid())) {
                tcl({"grid", "remove", *check.message});
            } else {
                tcl({"grid", *check.message});
            }
        }
    });
}

bool App::inputs_valid() {
    const content::Check* first = nullptr;
    content::visit_usable(elements_, [&first](content::Element& element) {
        for (const content::Check& check : element.checks) {
            if (!first && !check.valid()) first = &check;
        }
    });
    if (first == nullptr) return true;
    logger::info("answer refused: the input " + display_text(&first->name) + " is not valid");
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
