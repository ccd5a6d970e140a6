#!/usr/bin/env python3
"""ykt-agent's allow-list is its allow file and the shared setting
YKT_ALLOWED_ORIGINS together (here the environment variable; on Windows
also the registry value the COM object reads): an origin from either is
served, any other refused; an entry of the setting that is not an origin is
logged and skipped; the start-up line names both sources.

usage: agent_shared_list_test.py YKT_AGENT
"""
import os
import re
import select
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request


def status(port, origin):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/v1/ping", headers={"Origin": origin})
    try:
        with urllib.request.urlopen(request, timeout=20) as answer:
            return answer.status, answer.headers.get("Access-Control-Allow-Origin")
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Access-Control-Allow-Origin")


def main():
    agent = sys.argv[1]
    failures = []

    def check(what, expected, actual):
        print(("ok   " if expected == actual else "FAIL ") + what + ("" if expected == actual else
              f": expected {expected!r}, got {actual!r}"))
        if expected != actual:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        allow_file = os.path.join(work, "agent-origins")
        with open(allow_file, "w") as f:
            f.write("https://file.example.org\n")
        environment = dict(os.environ, YKT_ALLOWED_ORIGINS="HTTPS://Patrol.Example.org:443/; bogus\thttp://10.1.2.3:8080")
        log = open(os.path.join(work, "log"), "w+")
        process = subprocess.Popen([agent, "--port", "0", "--allow", allow_file, "--sim", "1101"],
                                   stdout=subprocess.PIPE, stderr=log, text=True, env=environment)
        try:
            ready, _, _ = select.select([process.stdout], [], [], 30)
            line = process.stdout.readline() if ready else ""
            match = re.search(r"127\.0\.0\.1:(\d+)", line)
            if not match:
                sys.exit("ykt-agent did not start: " + line)
            port = int(match.group(1))
            check("an origin of the setting, normalised", (200, "https://patrol.example.org"),
                  status(port, "https://patrol.example.org"))
            check("another origin of the setting", (200, "http://10.1.2.3:8080"), status(port, "http://10.1.2.3:8080"))
            check("an origin of the file", (200, "https://file.example.org"), status(port, "https://file.example.org"))
            check("an origin of neither", (403, None), status(port, "https://evil.example.net"))
            check("the malformed entry grants nothing", (403, None), status(port, "http://bogus"))
        finally:
            process.terminate()
            process.wait(timeout=30)
        log.seek(0)
        lines = log.read().splitlines()
        check("the malformed entry is logged", True,
              'ykt-agent: YKT_ALLOWED_ORIGINS: "bogus" is not an origin such as https://patrol.example.org; ignored'
              in lines)
        check("the start-up line names both sources", True,
              f"ykt-agent: 3 allowed origin(s) from {allow_file} and YKT_ALLOWED_ORIGINS; simulated recorders" in lines)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
