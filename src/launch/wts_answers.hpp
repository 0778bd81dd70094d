// What Windows' terminal services answer of one session (WTSEnumerateSessionsW and
// WTSQuerySessionInformationW), as plain numbers, and the SessionInfo they make. Kept apart
// from the calls, so that answers recorded on machines with session 0, remote sessions and
// locked screens are read the same in the tests as on those machines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "launch/session_choice.hpp"

namespace launch {

// WTS_CONNECTSTATE_CLASS's WTSActive and the lock states of WTSINFOEX_LEVEL1's SessionFlags.
inline constexpr int WTS_STATE_ACTIVE = 0;
inline constexpr long WTS_FLAGS_LOCKED = 0;
inline constexpr long WTS_FLAGS_UNLOCKED = 1;

struct WtsAnswer {
    unsigned long id = 0;
    int state = 0;     // WTS_CONNECTSTATE_CLASS
    std::string user;  // WTSUserName, empty where nobody is signed in
    // WTSSessionInfoEx's level 1, when it was answered: SessionFlags, and LastInputTime and
    // CurrentTime in 100 ns units.
    std::optional<long> session_flags;
    std::optional<std::int64_t> last_input_time;
    std::optional<std::int64_t> current_time;
};

// `console_id` is WTSGetActiveConsoleSessionId's answer. On Windows 7 and Server 2008 R2
// SessionFlags says locked for unlocked and the reverse (`lock_flags_reversed`), as Microsoft
// documents.
SessionInfo session_from_wts(const WtsAnswer& answer, unsigned long console_id,
                             bool lock_flags_reversed);

}  // namespace launch
