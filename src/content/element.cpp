// What every kind of element shares: the parts of an update that it takes or refuses, and
// its place on the layout.
#include "content/element.hpp"

#include "core/keys.hpp"
#include "core/readings.hpp"
#include "window/app.hpp"

namespace content {

namespace {

// Two problems "a" and "b" end up as "a; b"; an empty one adds neither text nor separator.
void add_problem(Problem& problems, Problem problem) {
    if (!problem) return;
    problems = problems ? *problems + "; " + *problem : *problem;
}

}  // namespace

// The parts are independent: a refused one is noted and the later ones are still applied, so a
// returned problem doesn't mean that nothing changed.
Problem Element::update(App& app, const Update& part) {
    Problem problems;
    if (part.text) add_problem(problems, set_text(app, *part.text));
    // The pointer tells whether the part was given; a JSON null is a given value and reaches
    // set_value, where a choice takes it as none chosen.
    if (part.value) add_problem(problems, set_value(app, *part.value));
    if (part.enabled) {
        if (!part.enabled->is_boolean()) {
            // The shared flag changes only after the kind has accepted the new state, so the nodes
            // that read it don't report a refused one.
            add_problem(problems, wrong_type("enabled", *part.enabled, "true or false"));
        } else if (Problem refused = set_enabled(app, part.enabled->get<bool>())) {
            add_problem(problems, std::move(refused));
        } else {
            *disabled = !part.enabled->get<bool>();
        }
    }
    if (part.visible) {
        if (part.visible->is_boolean()) {
            set_visible(app, part.visible->get<bool>());
        } else {
            add_problem(problems, wrong_type("visible", *part.visible, "true or false"));
        }
    }
    return problems;
}

Problem Element::set_text(App&, const Json&) {
    return refuse("text");
}

Problem Element::set_value(App&, const Json&) {
    return refuse("value");
}

Problem Element::set_enabled(App&, bool) {
    return refuse("enabled");
}

void Element::set_visible(App& app, bool visible) {
    // An element without a placed widget, or already in the wanted state, is left alone.
    if (widget.empty() || hidden == !visible) return;
    hidden = !visible;
    // `grid remove` keeps the widget's grid options, which a plain `grid` takes up again.
    app.tcl({"grid", visible ? "configure" : "remove", widget});
}

Problem Element::refuse(std::string_view part) const {
    std::string problem = "an element of type \"";
    problem.append(type).append("\" takes no \"").append(part).append("\"");
    return problem;
}

Problem Element::relabel(App& app, const std::string& widget, std::string& shown,
                         const Json& text) {
    std::optional<std::string> given = shown_text_value(text);
    if (!given) return wrong_type("text", text, "a string or a translated text");
    // The string is changed in place, so whoever reads it through a shared pointer sees the new
    // text. This comes before the announcement, which concerns the element's first node. A wrong
    // type has returned by now with the old text kept.
    shown = *given;
    app.tcl({widget, "configure", "-text", shown});
    if (!nodes.empty()) app.access_tree->announce(*nodes.front());
    return std::nullopt;
}

Problem Element::enable(App& app, const std::string& widget, bool enabled) {
    // The `state` command changes only the flag it names, so a dropdown keeps its readonly flag.
    app.tcl({widget, "state", enabled ? "!disabled" : "disabled"});
    return std::nullopt;
}

// For the part "visible" the message begins: "visible" must be true or false, not, followed by the
// value given.
std::string wrong_type(std::string_view part, const Json& value, std::string_view expected) {
    std::string problem = "\"";
    problem.append(part).append("\" must be ").append(expected).append(", not ");
    return problem + message_text(&value, true);
}

}  // namespace content
