// Which signed-in session the dialog goes to, decided from what the system says of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launch {

// One session as the system lists it.
struct SessionInfo {
    std::string id;        // Windows' session number, logind's session name, or an X display
    std::string user;      // empty: nobody is signed in there
    bool console = false;  // the session of the machine's own screen and keyboard
    bool active = false;   // connected to a screen (not disconnected, not a switched-away seat)
    bool locked = false;
    std::optional<std::uint64_t> idle_ms;  // nothing where the system does not tell
};

enum class ChoiceFailure { nobody_signed_in, only_locked };

struct Choice {
    std::optional<std::size_t> index;  // into the list; nothing on failure
    ChoiceFailure failure = ChoiceFailure::nobody_signed_in;
};

// `request` is "auto", "console" or a session's id. "auto" takes the console session when a
// user is signed in there, it is active and not locked; else the active, unlocked session with
// the least idle time (unknown idle times last, ties to the first listed); only locked ones
// fail as only_locked. "console" and an id take that session when a user is signed in there
// and it is active, locked or not: the user sees the dialog once the screen is unlocked.
Choice choose_session(const std::vector<SessionInfo>& sessions, const std::string& request);

}  // namespace launch
