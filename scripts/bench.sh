#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers, in build/bench), runs them
# and prints one table: figure, measured, bound or goal, ratio, verdict.
# Exits 1 when a figure misses its goal or a benchmark fails.
#
# Settings (environment):
#   BENCH_MODELS  recorder models to download from and decode (default 1101)
#   BENCH_BLOCKS  blocks per download run (default 1000)
#   BENCH_JOBS    parallel build jobs (default: the number of processors)
source "$(dirname "$0")/common.sh"

BENCH_BUILD="$ROOT/build/bench"
MODELS=(${BENCH_MODELS:-1101})
BLOCKS="${BENCH_BLOCKS:-1000}"

install_packages "${NATIVE_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNATIVE_SANITIZE=OFF \
    -DYKT_BUILD_TESTS=ON >/dev/null
cmake --build "$BENCH_BUILD" --parallel "${BENCH_JOBS:-$(nproc)}" --target bench_download bench_decode bench_apdu \
    bench_agent ykt-agent tgate >&2
BIN="$BENCH_BUILD/bin"

ROWS="$(mktemp)"
OUT="$(mktemp)"
trap 'rm -f "$ROWS" "$OUT"' EXIT
status=0

# Runs one benchmark; its rows (stdout) are kept, minus those matching the
# optional filter; its details (stderr) show as it runs.
run() {
    local skip="$1"
    shift
    echo "== $(basename "$1") ${*:2}" >&2
    if "$@" >"$OUT"; then
        if [ -n "$skip" ]; then grep -v -- "$skip" "$OUT" >>"$ROWS" || true; else cat "$OUT" >>"$ROWS"; fi
    else
        echo "   failed" >&2
        status=1
    fi
}

for model in "${MODELS[@]}"; do
    run "" "$BIN/bench_download" --model "$model" --blocks "$BLOCKS"
    # OpenUsb is timed by the full-block run already.
    run "^OpenUsb" "$BIN/bench_download" --model "$model" --blocks "$BLOCKS" --short --opens 1
    # A recorder that needs a pause before each request: found once, then paced.
    run "" "$BIN/bench_download" --model "$model" --blocks 100 --opens 1 --needs-pause
    run "" "$BIN/bench_decode" --model "$model" --blocks 100000
    # Memory at a tenth of the blocks: the same bound per byte of text shows it grows linearly.
    run "" "$BIN/bench_decode" --model "$model" --blocks 10000 --memory-only
done
run "" "$BIN/bench_apdu"
# The agent against a direct call and against tgate (the first model only).
run "" "$BIN/bench_agent" --agent "$BIN/ykt-agent" --tgate "$BIN/tgate" --model "${MODELS[0]}" --blocks 200

cpu="$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo
echo "Machine: $(nproc) processors, ${cpu:-unknown CPU}, Linux $(uname -r)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
awk -F'\t' '
    BEGIN { n = 1; row[1, 1] = "figure"; row[1, 2] = "measured"; row[1, 3] = "bound/goal";
            row[1, 4] = "ratio"; row[1, 5] = "verdict" }
    { n++; for (i = 1; i <= 5; i++) row[n, i] = $i }
    END {
        for (r = 1; r <= n; r++) for (i = 1; i <= 5; i++) if (length(row[r, i]) > w[i]) w[i] = length(row[r, i])
        format = "%-" w[1] "s  %" w[2] "s  %-" w[3] "s  %" w[4] "s  %s\n"
        for (r = 1; r <= n; r++) {
            printf format, row[r, 1], row[r, 2], row[r, 3], row[r, 4], row[r, 5]
            if (r == 1) {
                line = ""
                for (i = 1; i <= w[1] + w[2] + w[3] + w[4] + w[5] + 8; i++) line = line "-"
                print line
            }
        }
    }' "$ROWS"

grep -q $'\tFAIL$' "$ROWS" && status=1
exit "$status"
