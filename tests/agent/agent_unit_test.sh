#!/bin/bash
# The systemd user unit of ykt-agent: systemd-analyze verifies it (syntax,
# the program exists and is executable) with ExecStart pointed at the
# build's program. Skipped (77) where systemd is not installed.
# usage: agent_unit_test.sh UNIT_FILE YKT_AGENT
set -euo pipefail
unit="$1"
agent="$2"
command -v systemd-analyze >/dev/null || { echo "systemd-analyze missing: skipped"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
grep -q '^ExecStart=/.*/ykt-agent$' "$unit" || { echo "FAIL: ExecStart does not name an installed ykt-agent"; exit 1; }
sed "s|^ExecStart=.*|ExecStart=$agent|" "$unit" > "$work/ykt-agent.service"
systemd-analyze verify "$work/ykt-agent.service"
"$agent" --help | grep -q -- '--allow FILE' || { echo "FAIL: ykt-agent --help"; exit 1; }
echo "ok: the unit verifies"
