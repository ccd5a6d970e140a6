#!/usr/bin/env bash
# ykt-agent.exe under Wine: it starts on a simulated recorder and answers a
# call over the loopback interface; it refuses deep bodies, header floods and
# lookalike media types, and slow clients shut no one out.
#
#   run_agent.sh ykt-agent.exe RECORDS_FILE
set -uo pipefail

AGENT="$(readlink -f "$1")"
RECORDS="$(readlink -f "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/wine_env.sh"

WORK="$(mktemp -d)"
cleanup() {
    stop_agent
    wine_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
wine_start

start_agent "$AGENT" --port 0 --sim 1101 --records "$(winepath -w "$RECORDS")" --allow "$(winepath -w "$WORK/none")"
port="$AGENT_PORT"
check "ykt-agent.exe listens" "yes" "$([ -n "$port" ] && echo yes || echo no)"
if [ -n "$port" ]; then
    url="http://127.0.0.1:$port/v1"
    json='Content-Type: application/json'
    session="$(curl -s -m 20 -X POST -H "$json" -d '{}' "$url/sessions" | sed -n 's/.*"session":"\([0-9a-f]*\)".*/\1/p')"
    check "a session opens" "yes" "$([ ${#session} -eq 32 ] && echo yes || echo no)"
    check "OpenUsb answers" '{"failed":false,"result":9}' \
        "$(curl -s -m 20 -X POST -H "$json" -d '{"method":"OpenUsb","args":[1101]}' "$url/sessions/$session/calls")"
    records="$(curl -s -m 20 -X POST -H "$json" -d '{"method":"GetRecords"}' "$url/sessions/$session/calls")"
    check "GetRecords downloads the sample" "yes" "$(grep -q 'CAFEBABE,2024-05-20 10:00:00' <<<"$records" && echo yes || echo no)"
    check "a foreign Host is refused" "403" \
        "$(curl -s -m 20 -o /dev/null -w '%{http_code}' -H "Host: attacker.example:$port" "$url/ping")"

    # What once took the agent down: a body nested 32,000 deep is refused
    # before it is copied, and the agent answers on.
    { printf '{"method":"OpenUsb","args":'; head -c 32000 /dev/zero | tr '\0' '['; head -c 32000 /dev/zero | tr '\0' ']'
      printf '}'; } >"$WORK/deep.json"
    check "a body nested 32,000 deep is refused" "400" \
        "$(curl -s -m 20 -o /dev/null -w '%{http_code}' -X POST -H "$json" --data-binary @"$WORK/deep.json" "$url/sessions/$session/calls")"
    check "a prefix of application/json is not JSON" "415" \
        "$(curl -s -m 20 -o /dev/null -w '%{http_code}' -X POST -H 'Content-Type: application/jsonx' -d '{}' "$url/sessions")"
    flood=()
    for i in $(seq 101); do flood+=(-H "X-$i: v"); done
    check "101 header lines are refused" "431" \
        "$(curl -s -m 20 -o /dev/null -w '%{http_code}' "${flood[@]}" "$url/ping")"
    # 30 connections that send a request's first bytes and nothing more: the
    # next client is answered at once all the same.
    slow=()
    for _ in $(seq 30); do
        exec {fd}<>"/dev/tcp/127.0.0.1/$port"
        printf 'GET /v1/ping HTTP/1.1\r\nHo' >&"$fd"
        slow+=("$fd")
    done
    check "slow clients shut no one out" "200" "$(curl -s -m 2 -o /dev/null -w '%{http_code}' "$url/ping")"
    for fd in "${slow[@]}"; do exec {fd}>&-; done
    check "the agent still serves its session" '{"failed":false,"result":9}' \
        "$(curl -s -m 20 -X POST -H "$json" -d '{"method":"OpenUsb","args":[1101]}' "$url/sessions/$session/calls")"
fi

# A real agent reads the bridge's settings at start-up: a malformed request
# gap goes to its log, and it runs with the default.
stop_agent
TOURGATE_REQUEST_GAP_MS=abc wine "$AGENT" --port 0 --allow "$(winepath -w "$WORK/none")" \
    >"$WORK/real.out" 2>"$WORK/real.err" &
AGENT_PID=$!
for _ in $(seq 600); do grep -q listening "$WORK/real.out" 2>/dev/null && break; sleep 0.2; done
check "a real ykt-agent.exe listens" "yes" "$(grep -q listening "$WORK/real.out" && echo yes || echo no)"
check "a malformed request gap is logged" "yes" \
    "$(tr -d '\r' <"$WORK/real.err" | grep -qxF 'ykt-agent: TOURGATE_REQUEST_GAP_MS must be a number of milliseconds from 0 to 10000, not "abc"; the default 0 applies' && echo yes || echo no)"
[ "$fail" -eq 0 ] || cat "$WORK/agent.err"
exit "$fail"
