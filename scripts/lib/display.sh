# Sourced by the scripts that show the dialog without a desktop of their own: starts a private
# Xvfb (and, when asked, openbox on it) and stops them when the script ends.
#
# start_private_display [--window-manager]  exports DISPLAY; stop_private_display undoes it and
# is installed as the EXIT trap.

private_display_pids=()

# shellcheck disable=SC2317  # called by the EXIT trap
stop_private_display() {
    local pid
    for pid in "${private_display_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    private_display_pids=()
}

start_private_display() {
    trap stop_private_display EXIT
    local display_file
    display_file=$(mktemp)
    # -displayfd: the server picks a free display number and writes it once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    private_display_pids+=($!)
    local _
    for _ in $(seq 100); do
        [[ -s $display_file ]] && break
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"
    if [[ $DISPLAY == ":" ]]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY
    if [[ ${1:-} == --window-manager ]]; then
        local openbox_log
        openbox_log=$(mktemp)
        openbox --sm-disable >"$openbox_log" 2>&1 &
        local openbox_pid=$!
        private_display_pids+=("$openbox_pid")
        # wmctrl -m answers once openbox manages the screen; a busy machine may take a while.
        for _ in $(seq 300); do
            if wmctrl -m >/dev/null 2>&1; then
                rm -f "$openbox_log"
                return 0
            fi
            kill -0 "$openbox_pid" 2>/dev/null || break
            sleep 0.1
        done
        echo "openbox did not start on $DISPLAY:" >&2
        cat "$openbox_log" >&2
        rm -f "$openbox_log"
        return 1
    fi
}
