# Sourced by the tools' test scripts: a scratch folder WORK, removed at the
# end, and check, which prints a line a comparison and notes a failure in
# `fail` (the script's exit status).
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail=0
check() {  # check "what" expected actual
    if [ "$2" == "$3" ]; then echo "ok   $1"; else echo "FAIL $1: expected '$2', got '$3'"; fail=1; fi
}
