# Sourced by the scripts that show the dialog without a desktop of their own: starts a private
# Xvfb (and, when asked, openbox on it) and stops them when the script ends.
#
# start_private_display [--window-manager]  exports DISPLAY; stop_private_display undoes it and
# is installed as the EXIT trap.
#
# Every limit is scaled by the machine's load (scripts/lib/wait.sh), and a server or window
# manager that does not come up is tried again: on a busy machine where other X servers come
# and go, a start has been seen to fail once and work the next time.

# shellcheck source=scripts/lib/wait.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

private_display_pids=()
private_display_tries=3

# shellcheck disable=SC2317  # called by the EXIT trap
stop_private_display() {
    local pid
    for pid in "${private_display_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    private_display_pids=()
}

# Forgets and ends the last process started.
drop_last_private_process() {
    local pid=${private_display_pids[-1]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset 'private_display_pids[-1]'
}

# Starts Xvfb and sets DISPLAY to the display it picked. -displayfd: the server writes the
# number and a newline once it accepts clients, or closes the descriptor when it gives up; a
# FIFO hands both to `read`, which needs no polling. -noreset: the server stays as it is when
# its last client leaves (a wmctrl that asks before openbox has connected) instead of resetting
# while openbox starts.
start_xvfb() {
    local fifo number="" reader
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
    private_display_pids+=($!)
    exec {reader}<"$fifo"
    rm -f "$fifo"
    read -r -t "$(scaled 15)" -u "$reader" number || true
    exec {reader}<&-
    if [[ ! $number =~ ^[0-9]+$ ]]; then
        drop_last_private_process
        return 1
    fi
    DISPLAY=":$number"
    export DISPLAY
}

openbox_running() { kill -0 "${private_display_pids[-1]}" 2>/dev/null; }
# wmctrl -m answers once openbox manages the screen; an openbox that has ended never will.
openbox_ready() { wmctrl -m >/dev/null 2>&1 || ! openbox_running; }

# Starts openbox on DISPLAY; on failure prints its output.
start_openbox() {
    local log
    log=$(mktemp)
    openbox --sm-disable >"$log" 2>&1 &
    private_display_pids+=($!)
    if wait_for 30 openbox_ready && openbox_running; then
        rm -f "$log"
        return 0
    fi
    echo "openbox did not start on $DISPLAY:" >&2
    cat "$log" >&2
    rm -f "$log"
    drop_last_private_process
    return 1
}

# Runs `$@` up to private_display_tries times, until it succeeds.
try_to_start() {
    local tried
    for ((tried = 1; tried <= private_display_tries; ++tried)); do
        "$@" && return 0
    done
    return 1
}

start_private_display() {
    trap stop_private_display EXIT
    if ! try_to_start start_xvfb; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    if [[ ${1:-} == --window-manager ]]; then
        try_to_start start_openbox || return 1
    fi
}
