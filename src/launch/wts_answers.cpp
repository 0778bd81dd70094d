/*
 * Turns one session's recorded numbers into a SessionInfo without calling Windows, starting from
 * unlocked and an unknown idle time and replacing each only where the answer carries the values.
 */
#include "launch/wts_answers.hpp"

namespace launch {

SessionInfo session_from_wts(const WtsAnswer& answer, unsigned long console_id,
                             bool lock_flags_reversed) {
    SessionInfo session{.id = std::to_string(answer.id),
                        .user = answer.user,
                        .console = answer.id == console_id,
                        .active = answer.state == WTS_STATE_ACTIVE,
                        .locked = false,
                        .idle_ms = std::nullopt};
    if (answer.session_flags) {
        const long locked = lock_flags_reversed ? WTS_FLAGS_UNLOCKED : WTS_FLAGS_LOCKED;
        session.locked = *answer.session_flags == locked;
    }
    // A last input time of 0 tells no time: the idle time is not known.
    if (answer.last_input_time && answer.current_time && *answer.last_input_time > 0 &&
        *answer.current_time >= *answer.last_input_time) {
        // 10000 units of 100 ns make a millisecond: a difference of 600000000 gives 60000 ms, one
        // minute.
        session.idle_ms =
            static_cast<std::uint64_t>(*answer.current_time - *answer.last_input_time) / 10000u;
    }
    return session;
}

}  // namespace launch
