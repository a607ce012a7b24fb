"""Starts "agentfile serve" on a free loopback port for a test and stops it.

The tool, the GDAL plug-in and the source tree come from the environment
that ctest sets (AGENTFILE_TOOL, TERVA_GDAL_PLUGIN, TERVA_SOURCE_DIR).
"""
import os
import re
import signal
import subprocess
import threading
import time
import urllib.request

TOOL = os.environ["AGENTFILE_TOOL"]
PLUGIN = os.environ["TERVA_GDAL_PLUGIN"]
SOURCE_DIR = os.environ["TERVA_SOURCE_DIR"]
TOWN = os.path.join(SOURCE_DIR, "examples", "town.agent")

# Clients reach the server directly, never through a proxy of the machine.
os.environ["NO_PROXY"] = "127.0.0.1,localhost"
os.environ["no_proxy"] = "127.0.0.1,localhost"
for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"):
    os.environ.pop(name, None)

SERVING = re.compile(r"serving \d+ maps? at http://127\.0\.0\.1:(\d+)/")


def mismatched_share(a, b, tolerance=48):
    """The share of pixels where two pictures differ by more than
    `tolerance` in a channel (RGBA; anti-aliased edges differ a little after
    any resampling)."""
    a = a.convert("RGBA")
    b = b.convert("RGBA")
    assert a.size == b.size, (a.size, b.size)
    bad = sum(1 for pa, pb in zip(a.getdata(), b.getdata())
              if max(abs(x - y) for x, y in zip(pa, pb)) > tolerance)
    return bad / (a.size[0] * a.size[1])


class Server:
    """One server process; its standard error is collected in lines."""

    def __init__(self, files=None, extra=(), start_timeout=30):
        self.lines = []
        self._lock = threading.Lock()
        command = [TOOL, "serve", *(files or [TOWN]), "--port", "0", "--plugin", PLUGIN,
                   *extra]
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.port = None
        deadline = time.monotonic() + start_timeout
        while time.monotonic() < deadline and self.port is None:
            for line in self.log():
                match = SERVING.search(line)
                if match:
                    self.port = int(match.group(1))
            if self.process.poll() is not None and self.port is None:
                break
            time.sleep(0.05)
        if self.port is None:
            self.stop()
            raise RuntimeError("the server did not start:\n" + "\n".join(self.log()))
        self.base = "http://127.0.0.1:%d" % self.port

    def _read(self):
        for line in self.process.stderr:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def log(self):
        with self._lock:
            return list(self.lines)

    def wait_for_log(self, pattern, timeout=30):
        """The first line after none so far matching `pattern`, waiting for it."""
        expression = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.log():
                if expression.search(line):
                    return line
            time.sleep(0.05)
        raise AssertionError("no log line matches %r:\n%s" % (pattern, "\n".join(self.log())))

    def get(self, path, timeout=30):
        """(status, content type, body bytes) of GET path."""
        try:
            with urllib.request.urlopen(self.base + path, timeout=timeout) as answer:
                return answer.status, answer.headers.get("Content-Type", ""), answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers.get("Content-Type", ""), error.read()

    def offers_getmap(self):
        """True when the capabilities offer GetMap (the server was built
        with the renderer)."""
        body = self.get("/wms?SERVICE=WMS&REQUEST=GetCapabilities")[2]
        return b"<GetMap>" in body

    def signal(self, number):
        self.process.send_signal(number)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        self._reader.join(timeout=5)
        return self.process.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
