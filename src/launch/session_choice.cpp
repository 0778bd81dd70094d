/*
 * Picks one session from the caller's list and returns its index, or the reason why none fits. The
 * request "auto" ranks the sessions in one pass, while "console" or an id takes the first match in
 * list order. Both ways pass over sessions that have no user or are not active.
 */
#include "launch/session_choice.hpp"

namespace launch {

namespace {

bool is_signed_in(const SessionInfo& session) {
    return !session.user.empty() && session.active;
}

// An unknown idle time counts as the largest possible one, so a session idle for an hour still
// goes before it.
std::uint64_t idle_or_last(const SessionInfo& session) {
    return session.idle_ms.value_or(UINT64_MAX);
}

Choice choose_automatically(const std::vector<SessionInfo>& sessions) {
    Choice choice;
    bool locked_seen = false;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const SessionInfo& session = sessions[i];
        if (!is_signed_in(session)) continue;
        if (session.locked) {
            locked_seen = true;
            continue;
        }
        if (session.console) return Choice{i};
        // The comparison is strict, so the earlier session keeps a tie: idle times of 900, 300 and
        // 300 ms choose index 1.
        if (!choice.index || idle_or_last(session) < idle_or_last(sessions[*choice.index])) {
            choice.index = i;
        }
    }
    if (!choice.index && locked_seen) choice.failure = ChoiceFailure::only_locked;
    return choice;
}

}  // namespace

Choice choose_session(const std::vector<SessionInfo>& sessions, const std::string& request) {
    if (request == "auto") return choose_automatically(sessions);
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const SessionInfo& session = sessions[i];
        const bool named = request == "console" ? session.console : session.id == request;
        if (named && is_signed_in(session)) return Choice{i};
    }
    return Choice{};
}

}  // namespace launch
