# A private 32-bit Wine prefix for the tests, with one persistent wineserver
# (registry changes made through it hold until it ends), and the check
# helper the test scripts report with.
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINE_TEST_PREFIX:-$HOME/.cache/ykt-wine-tests}"

wine_start() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
    fi
    wineserver -p >/dev/null 2>&1
    wineboot >/dev/null 2>&1  # wait until the prefix is up
}

wine_stop() {
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
}

fail=0
check() {  # check "what" expected actual
    if [ "$2" == "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1: expected '$2', got '$3'"
        fail=1
    fi
}

# regval KEY [VALUE]: the data of a REG_SZ value under HKCR (the default
# value without VALUE); has_key KEY: yes or no.
regval() {
    local out
    if [ $# -eq 2 ]; then out="$(wine reg query "HKCR\\$1" /v "$2" 2>/dev/null)"; else out="$(wine reg query "HKCR\\$1" /ve 2>/dev/null)"; fi
    printf '%s\n' "$out" | tr -d '\r' | awk -F'REG_SZ' 'NF>1{sub(/^[ \t]+/,"",$2); print $2; exit}'
}
has_key() { wine reg query "HKCR\\$1" >/dev/null 2>&1 && echo yes || echo no; }

# start_sim MODEL [ARGS]: serves a simulated recorder (the native `tgate
# sim`) on a new pty and maps it to COM7; stop_sim ends it. The caller sets
# TGATE (the native tgate) and WORK (a folder of its own).
SIM_PID=""
start_sim() {
    stop_sim
    local log="$WORK/sim.out"
    : >"$log"
    "$TGATE" sim "$@" >"$log" 2>/dev/null &
    SIM_PID=$!
    for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.05; done
    ln -sfn "$(head -n1 "$log")" "$WINEPREFIX/dosdevices/com7"
}
stop_sim() {
    if [ -n "$SIM_PID" ]; then kill "$SIM_PID" 2>/dev/null; wait "$SIM_PID" 2>/dev/null; fi
    SIM_PID=""
}

# start_agent AGENT ARGS...: runs ykt-agent.exe with ARGS (stderr to
# $WORK/agent.err) and waits until it listens: AGENT_PID is its process,
# AGENT_PORT its port (empty when it said no address within 2 minutes).
# stop_agent ends it. The caller sets WORK.
AGENT_PID=""
AGENT_PORT=""
start_agent() {
    local out="$WORK/agent.out" line=""
    rm -f "$out"
    mkfifo "$out"
    wine "$@" >"$out" 2>"$WORK/agent.err" &
    AGENT_PID=$!
    # The agent prints its address once it listens: wait for that line.
    exec {AGENT_OUT}<"$out"
    read -r -t 120 -u "$AGENT_OUT" line
    AGENT_PORT="$(sed -n 's/.*127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$line")"
}
stop_agent() {
    if [ -n "$AGENT_PID" ]; then kill "$AGENT_PID" 2>/dev/null; wait "$AGENT_PID" 2>/dev/null; fi
    AGENT_PID=""
}
