#!/usr/bin/env python3
"""The agent in a real browser: ykt-agent on a simulated recorder, a static
page server on another loopback port (an allowed origin), headless Chromium
running the page (tests/agent/agent_browser_page.html) through ykt-agent.js, its
result from Chromium's DOM dump:
- the page downloads what tgate downloads on the same records, and its last
  progress report is the download's completion;
- failed calls reject with their result and tgate's meaning of it (or
  resolve, with resolveFailures); names outside the tables and wrong
  arguments are YktErrors;
- calls made together, aborted or timed out (on a clock the page moves) are
  sent one at a time in order: the agent's log holds exactly the calls each
  session made;
- the page from an origin the agent does not allow ends in
  "origin-not-allowed", and as a public site's page (which Chromium keeps
  from the loopback) in "local-network-denied";
- 10 loads by reload and by navigation, each leaving its session open, all
  connect: the sessions of the pages left are closed.

usage: agent_browser_test.py YKT_AGENT TGATE SOURCE_DIR
"""
import functools
import http.server
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading

MODEL = 1101
TIMEOUT = 90


def serve_directory(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def start_agent(agent, allow_file, records, log):
    process = subprocess.Popen([agent, "--port", "0", "--allow", allow_file, "--sim", str(MODEL),
                                "--records", records], stdout=subprocess.PIPE, stderr=log, text=True)
    ready, _, _ = select.select([process.stdout], [], [], 30)
    line = process.stdout.readline() if ready else ""
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        process.kill()
        sys.exit("ykt-agent did not start: " + line)
    return process, int(match.group(1))


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_page(profile, url, flags=()):
    command = ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--user-data-dir=" + profile, "--virtual-time-budget=30000", *flags, "--dump-dom", url]
    dom = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT).stdout
    match = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    if not match or match.group(1) == "pending":
        sys.exit("the page left no result; DOM:\n" + dom[-2000:])
    return json.loads(match.group(1).replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">")
                      .replace("&amp;", "&"))


def session_log(log_path):
    """What the agent's log says of each session: its calls in order, and
    how it ended ("closed", "closed after being idle" or None)."""
    sessions = {}
    with open(log_path) as log:
        for line in log:
            match = re.match(r"ykt-agent: session ([0-9a-f]{8}) (.*)$", line.rstrip("\n"))
            if not match:
                continue
            entry = sessions.setdefault(match.group(1), {"calls": [], "end": None})
            what = match.group(2)
            call = re.match(r"(\w+): (done|failed)$", what)
            if call:
                entry["calls"].append(call.group(1))
            elif what.startswith("closed"):
                entry["end"] = what
    return sessions


def tgate_records(tgate, records):
    out = subprocess.run([tgate, "--json", "--sim", str(MODEL), "--records", records, "OpenUsb", str(MODEL),
                          "GetRecords", "YKTGetTermNo"], capture_output=True, text=True, check=True).stdout
    calls = [json.loads(line) for line in out.splitlines()]
    return calls[0]["result"], calls[1]["result"], calls[2]["result"]


def tgate_explain(tgate, value):
    out = subprocess.run([tgate, "--explain", str(value)], capture_output=True, text=True).stdout
    return out.split(": ", 1)[1].strip()


def check(failures, where, got, expected):
    if got != expected:
        failures.append("%s: %r, expected %r" % (where, got, expected))


def check_main(failures, got, tgate, records, sessions):
    """The main page: downloads as tgate does, fails loudly, queues, aborts, times out."""
    opened, text, termno = tgate_records(tgate, records)
    if "CAFEBABE" not in text:
        failures.append("tgate gave no sample records: %r" % text)
    for key, value in {"open": opened, "records": text, "termno": termno, "close": 1, "lastCallFailed": True}.items():
        check(failures, "main page " + key, got.get(key), value)

    progress = got.get("progress") or [{}]
    if any(p.get("method") != "GetRecords" for p in progress):
        failures.append("progress reports of another method or none: %r" % progress)
    last = progress[-1]
    if not (last.get("done") is True and last.get("high", 0) > last.get("low", 0) and
            last.get("position") == last.get("high") and "failed" not in last):
        failures.append("the last progress report is not the download's completion: %r" % last)
    if any(p.get("done") for p in progress[:-1]):
        failures.append("a progress report before the last says done: %r" % progress)

    for key, method, result in (("failedText", "GetRecords", "readerror"), ("failedNumber", "GetRecordCount", -3001),
                                ("failedYkt", "YKTGetTermNo", "-1")):
        meaning = tgate_explain(tgate, result) if key != "failedYkt" else got.get(key, {}).get("meaning")
        check(failures, "a failed " + method, got.get(key),
              {"yktError": True, "code": "call-failed", "method": method, "result": result, "meaning": meaning})
    if not got.get("failedYkt", {}).get("meaning"):
        failures.append("a failed YKT call carries no meaning: %r" % got.get("failedYkt"))

    unknown = {name: {"error": "unknown-method"} for name in ("NoSuchMethod", "openUsb", "getRecords", "SetFontLib", "x")}
    check(failures, "names outside the tables", got.get("unknown"), unknown)
    check(failures, "wrong arguments", got.get("wrongArguments"), [{"error": "arguments"}] * 2)
    check(failures, "calls made together", got.get("together"), [opened, text, termno, 1, "call-failed readerror"])
    check(failures, "aborted calls", got.get("aborted"),
          [{"error": "aborted"}, {"error": "aborted"}, {"error": "aborted"}, {"value": 1}])
    check(failures, "timeouts at 499, 500, 1000 ms", got.get("timeouts"),
          [["pending", "pending"], ["pending", "timeout"], ["timeout", "timeout"]])
    check(failures, "the call after the timeouts", got.get("afterTimeouts"), {"value": 1})
    check(failures, "resolveFailures", got.get("resolved"), ["readerror", True, opened, False])
    check(failures, "resolveFailures, an unknown name", got.get("resolvedUnknown"), {"error": "unknown-method"})
    check(failures, "a call after close()", got.get("afterClose"), {"error": "no-session"})
    check(failures, "a port nothing listens on", got.get("notRunning"), {"error": "agent-not-running"})

    # What the agent made, in order: calls given up before their turn were
    # never sent, those given up while running ended before the next call.
    ids = got.get("sessions", {})
    expected = {
        "main": ["OpenUsb", "GetRecords", "YKTGetTermNo", "CloseUsb", "GetRecords", "GetRecordCount", "YKTGetTermNo",
                 "OpenUsb", "GetRecords", "YKTGetTermNo", "CloseUsb", "GetRecords",
                 "OpenUsb", "GetRecords", "CloseUsb"],
        "timed": ["OpenUsb", "GetRecords", "CloseUsb"],
        "ported": ["GetRecords", "OpenUsb"],
    }
    for name, calls in expected.items():
        entry = sessions.get(ids.get(name), {})
        check(failures, "the agent's calls of the %s session" % name, entry.get("calls"), calls)
        check(failures, "the end of the %s session" % name, entry.get("end"), "closed")


def main():
    agent, tgate, source = sys.argv[1:4]
    records = os.path.join(source, "sim/recorder/samples/1101.hex")
    work = tempfile.mkdtemp(prefix="ykt-agent-browser-")
    failures = []
    try:
        site = os.path.join(work, "site")
        os.mkdir(site)
        shutil.copy(os.path.join(source, "agent/web/ykt-agent.js"), site)
        shutil.copy(os.path.join(source, "tests/agent/agent_browser_page.html"), os.path.join(site, "page.html"))
        allowed = serve_directory(site)
        other = serve_directory(site)  # the same page from an origin not on the list
        allowed_port = allowed.server_address[1]
        allowed_origin = "http://127.0.0.1:%d" % allowed_port
        allow_file = os.path.join(work, "origins")
        with open(allow_file, "w") as f:
            f.write("# the test page's server\n%s\n" % allowed_origin)
        log_path = os.path.join(work, "agent.log")
        with open(log_path, "w") as log:
            process, port = start_agent(agent, allow_file, records, log)
        try:
            page = "%s/page.html?agent=%d" % (allowed_origin, port)
            main_page = run_page(os.path.join(work, "profile-main"),
                                 "%s&model=%d&closed=%d" % (page, MODEL, closed_port()))

            refused = run_page(os.path.join(work, "profile-foreign"),
                               "http://127.0.0.1:%d/page.html?agent=%d&mode=connect" % (other.server_address[1], port))
            if not str(refused.get("error", "")).startswith("origin-not-allowed"):
                failures.append("page from a foreign origin: %r" % refused)

            # The page as a public site's: Chromium asks for its local network
            # permission, which headless Chromium denies.
            public = run_page(os.path.join(work, "profile-public"), page + "&mode=connect",
                              ["--ip-address-space-overrides=127.0.0.1:%d=public" % allowed_port])
            if not str(public.get("error", "")).startswith("local-network-denied"):
                failures.append("a public page the browser keeps from the loopback: %r" % public)

            # More loads than the agent has places, none of them closing its session.
            hop_sessions = {}
            for how in ("reload", "navigate"):
                hopped = run_page(os.path.join(work, "profile-" + how), page + "&mode=hops&hops=10&how=" + how)
                seen = hopped.get("seen", [])
                hop_sessions[how] = seen
                if hopped.get("loads") != 10 or not all(re.match(r"^[0-9a-f]{8}$", s) for s in seen):
                    failures.append("10 loads (%s): %r" % (how, hopped))
        finally:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                failures.append("ykt-agent did not end on SIGTERM")
            if process.returncode not in (0, None):
                failures.append("ykt-agent exit status %s" % process.returncode)
        sessions = session_log(log_path)
        check_main(failures, main_page, tgate, records, sessions)
        for how, seen in hop_sessions.items():
            # Every load but the last was left: its session closed then, not after the idle time.
            ends = [sessions.get(s, {}).get("end") for s in seen[:-1]]
            check(failures, "the sessions of the pages left (%s)" % how, ends, ["closed"] * (len(seen) - 1))
        allowed.shutdown()
        other.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("ok: the page downloaded what tgate downloads and failed loudly; calls queued, aborted and timed out; "
          "a foreign origin, a public page and 10 loads each way")


if __name__ == "__main__":
    main()
