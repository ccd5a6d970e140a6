#!/usr/bin/env python3
"""The agent in a real browser: ykt-agent on a simulated recorder, a static
page server on another loopback port (an allowed origin), headless Chromium
running the page, which downloads records through ykt-agent.js. The page's
result comes from Chromium's DOM dump and must match tgate on the same
records. A second run of the page from an origin the agent does not allow
must end in the module's "origin-not-allowed" error.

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


def start_agent(agent, allow_file, records):
    process = subprocess.Popen([agent, "--port", "0", "--allow", allow_file, "--sim", str(MODEL),
                                "--records", records], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    ready, _, _ = select.select([process.stdout], [], [], 30)
    line = process.stdout.readline() if ready else ""
    match = re.search(r"127\.0\.0\.1:(\d+)", line)
    if not match:
        process.kill()
        sys.exit("ykt-agent did not start: " + line + process.stderr.read())
    return process, int(match.group(1))


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_page(profile, url):
    command = ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
               "--user-data-dir=" + profile, "--virtual-time-budget=30000", "--dump-dom", url]
    dom = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT).stdout
    match = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    if not match or match.group(1) == "pending":
        sys.exit("the page left no result; DOM:\n" + dom[-2000:])
    return json.loads(match.group(1).replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">")
                      .replace("&amp;", "&"))


def tgate_records(tgate, records):
    out = subprocess.run([tgate, "--json", "--sim", str(MODEL), "--records", records, "OpenUsb", str(MODEL),
                          "GetRecords", "YKTGetTermNo"], capture_output=True, text=True, check=True).stdout
    calls = [json.loads(line) for line in out.splitlines()]
    return calls[0]["result"], calls[1]["result"], calls[2]["result"]


def main():
    agent, tgate, source = sys.argv[1:4]
    records = os.path.join(source, "sim/recorder/samples/1101.hex")
    work = tempfile.mkdtemp(prefix="ykt-agent-browser-")
    failures = []
    try:
        site = os.path.join(work, "site")
        os.mkdir(site)
        shutil.copy(os.path.join(source, "web/ykt-agent.js"), site)
        shutil.copy(os.path.join(source, "tests/agent_browser_page.html"), os.path.join(site, "page.html"))
        allowed = serve_directory(site)
        other = serve_directory(site)  # the same page from an origin not on the list
        allowed_origin = "http://127.0.0.1:%d" % allowed.server_address[1]
        allow_file = os.path.join(work, "origins")
        with open(allow_file, "w") as f:
            f.write("# the test page's server\n%s\n" % allowed_origin)
        process, port = start_agent(agent, allow_file, records)
        try:
            query = "page.html?agent=%d&model=%d&closed=%d" % (port, MODEL, closed_port())
            got = run_page(os.path.join(work, "profile1"), allowed_origin + "/" + query)
            opened, text, termno = tgate_records(tgate, records)
            expected = {"open": opened, "records": text, "termno": termno, "close": 1,
                        "unknown": "unknown-method", "notRunning": "agent-not-running"}
            for key, value in expected.items():
                if got.get(key) != value:
                    failures.append("allowed page: %s is %r, tgate/expected %r" % (key, got.get(key), value))
            if "CAFEBABE" not in text:
                failures.append("tgate gave no sample records: %r" % text)
            if got.get("progress", 0) < 1:
                failures.append("the page saw no progress report")
            refused = run_page(os.path.join(work, "profile2"),
                               "http://127.0.0.1:%d/%s" % (other.server_address[1], query))
            if not str(refused.get("error", "")).startswith("origin-not-allowed"):
                failures.append("page from a foreign origin: %r" % refused)
        finally:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                failures.append("ykt-agent did not end on SIGTERM")
            if process.returncode not in (0, None):
                failures.append("ykt-agent exit status %s" % process.returncode)
        allowed.shutdown()
        other.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("ok: the page downloaded what tgate downloads; a foreign origin was refused")


if __name__ == "__main__":
    main()
