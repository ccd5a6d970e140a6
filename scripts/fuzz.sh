#!/usr/bin/env bash
# Fuzzes the parsers of outside input (tests/fuzz/), one target after the
# other, SECONDS each (default 60), starting from the committed corpus. New
# inputs are collected in a scratch directory and merged back, minimised,
# into tests/fuzz/corpus/TARGET. The first finding stops the run with a
# non-zero exit and the path of the input that caused it.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# YKT_FUZZ_BUILD sets the build directory (default build/fuzz), YKT_FUZZ_JOBS
# the build's parallel jobs (default 2). Continuous integration does not fuzz:
# scripts/test.sh replays the corpora as ordinary tests instead.
source "$(dirname "$0")/common.sh"

SECONDS_EACH="${1:-60}"
[ $# -gt 0 ] && shift
# Every tests/fuzz/fuzz_NAME.cpp is a target, unless some are named.
TARGETS=()
for source in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
    name="$(basename "$source" .cpp)"
    TARGETS+=("${name#fuzz_}")
done
[ $# -gt 0 ] && TARGETS=("$@")

FUZZ_BUILD="${YKT_FUZZ_BUILD:-$ROOT/build/fuzz}"
CORPUS="$ROOT/tests/fuzz/corpus"
FINDINGS="$FUZZ_BUILD/findings"

# libclang-rt-dev holds the libFuzzer runtime behind -fsanitize=fuzzer.
install_packages "${NATIVE_PACKAGES[@]}" clang libclang-rt-dev

# -O1 keeps the engine fast and the reports readable; asserts stay on.
cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DYKT_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build "$FUZZ_BUILD" -j"${YKT_FUZZ_JOBS:-2}" --target "${TARGETS[@]/#/fuzz_}"

summary=()
for target in "${TARGETS[@]}"; do
    binary="$FUZZ_BUILD/bin/fuzz_$target"
    corpus="$CORPUS/$target"
    scratch="$(mktemp -d)"
    log="$FUZZ_BUILD/fuzz_$target.log"
    mkdir -p "$corpus" "$FINDINGS/$target"
    before=$(find "$corpus" -type f | wc -l)
    echo "== fuzz_$target for ${SECONDS_EACH}s (corpus: $before inputs)"

    # New inputs go to the first directory, the scratch one.
    status=0
    nice -n 10 "$binary" -max_total_time="$SECONDS_EACH" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$FINDINGS/$target/" "$scratch" "$corpus" >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        finding=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
        rm -rf "$scratch"
        echo "== fuzz_$target: finding (exit $status): ${finding:-see $log}" >&2
        echo "   replay: $binary ${finding:-INPUT}" >&2
        exit 1
    fi

    # Only inputs that reach new code join the corpus (hit counts aside),
    # the smallest first, so that it stays small enough to keep in the tree.
    nice -n 10 "$binary" -merge=1 -use_counters=0 "$corpus" "$scratch" >>"$log" 2>&1
    rm -rf "$scratch"
    after=$(find "$corpus" -type f | wc -l)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | head -n 1)
    summary+=("fuzz_$target: ${runs:-?} executions, corpus $before -> $after inputs")
    echo "${summary[-1]}"
done

echo "== no findings"
printf '%s\n' "${summary[@]}"
