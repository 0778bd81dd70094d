# Sourced by the scripts that wait for something: one factor for every limit they set, so that a
# busy or small machine waits longer instead of failing. The tests' support (tests/support/
# wait.hpp) takes the same factor from the same variable.
#
# USER_CONTEXT_TEST_TIME_FACTOR  the factor, a number of 1 or more. When it holds none, sourcing
#                         this measures it once, as the load average (the higher of the last one
#                         and five minutes) per processor this shell may use, from 1 to 10, and
#                         exports it, so that every later limit and every child agree. A caller
#                         that is about to start jobs of its own sets time_factor_jobs to their
#                         number first: they add to the load that the measure sees (a suite that
#                         runs a test on every processor loads the machine itself).
# scaled SECONDS          prints SECONDS times the factor, rounded up to a whole second
# wait_for SECONDS CMD... runs CMD every tenth of a second until it succeeds (status 0) or the
#                         scaled SECONDS have passed (status 1)

if ! awk -v f="${USER_CONTEXT_TEST_TIME_FACTOR:-}" \
    'BEGIN { exit !(f ~ /^[0-9]+(\.[0-9]+)?$/ && f >= 1) }'; then
    USER_CONTEXT_TEST_TIME_FACTOR=$(awk -v cpus="$(nproc)" -v jobs="${time_factor_jobs:-0}" '{
        f = (($1 > $2 ? $1 : $2) + jobs) / cpus
        if (f < 1) f = 1
        if (f > 10) f = 10
        printf "%.2f\n", f
    }' /proc/loadavg)
fi
export USER_CONTEXT_TEST_TIME_FACTOR

scaled() {
    awk -v s="$1" -v f="$USER_CONTEXT_TEST_TIME_FACTOR" \
        'BEGIN { t = s * f; r = int(t); if (r < t) r++; print r }'
}

wait_for() {
    local deadline
    deadline=$((SECONDS + $(scaled "$1")))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
