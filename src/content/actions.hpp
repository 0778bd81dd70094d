// What a button does when it is pressed.
#pragma once

#include <optional>
#include <string>

#include "core/json.hpp"

class App;

// Why a press did nothing (refused_action, refused_delay, refused_url in core/readings.hpp);
// nothing when it acted.
using Refusal = std::optional<std::string>;

// An action, given the button's own element and its options, both read at each press.
using Press = Refusal (*)(App& app, const Json& element, const Json& options);

// The action that the element's `action` names, matched exactly; the default action for any
// other value and where `action` is absent.
Press action_for(const Json& element);

// Whether the element's action sends an answer ("answer_to_server", "reboot"): a button with
// such an action checks the inputs before it acts.
bool answers(const Json& element);
