"""A minimal W3C WebDriver client for WebKitWebDriver, and the program's test run.

The program runs under the display the tests were started with (xvfb-run),
with automation and scripted dialogs switched on by its test-only switch.
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.environ.get("KESTROVANE_BINARY", os.path.join(ROOT, "build", "kestrovane"))
DRIVER = "/usr/bin/WebKitWebDriver"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverError(Exception):
    pass


class Session:
    """One driver process, one session: the running program."""

    def __init__(self, env_extra=None):
        self.home = tempfile.mkdtemp(prefix="kestrovane-desktop-")
        self.fakes = os.path.join(self.home, "fakes")
        os.makedirs(self.fakes)
        self.data_home = os.path.join(self.home, "data")
        env = dict(os.environ)
        env.update(
            {
                "KESTROVANE_TEST_FAKES": self.fakes,
                "XDG_DATA_HOME": self.data_home,
                "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                "GSETTINGS_BACKEND": "memory",
                "NO_AT_BRIDGE": "1",
            }
        )
        env.update(env_extra or {})
        self.port = free_port()
        self.log = open(os.path.join(self.home, "driver.log"), "w")
        self.driver = subprocess.Popen(
            [DRIVER, f"--port={self.port}"], env=env, stdout=self.log, stderr=subprocess.STDOUT
        )
        self.base = f"http://127.0.0.1:{self.port}"
        self._wait_for_driver()
        caps = {
            "capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": PROGRAM, "args": []}}}
        }
        self.launched_at = time.time()  # the driver starts the program on this request
        self.id = self._call("POST", "/session", caps)["sessionId"]

    def _wait_for_driver(self):
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                self._call("GET", "/status")
                return
            except (urllib.error.URLError, ConnectionError):
                time.sleep(0.1)
        raise WebDriverError("WebKitWebDriver did not start")

    def _call(self, method, path, body=None, timeout=30):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(
            self.base + path, data=data, method=method, headers={"Content-Type": "application/json"}
        )
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.read().decode(errors="replace")) from None

    def script(self, source, *args, timeout=30):
        """Runs `source` as an async function body; `done(value)` answers."""
        wrapped = "const done = arguments[arguments.length - 1];\n" + source
        return self._call(
            "POST",
            f"/session/{self.id}/execute/async",
            {"script": wrapped, "args": list(args)},
            timeout=timeout,
        )

    def sync_script(self, source, *args):
        return self._call("POST", f"/session/{self.id}/execute/sync", {"script": source, "args": list(args)})

    def screenshot(self, path):
        import base64

        png = base64.b64decode(self._call("GET", f"/session/{self.id}/screenshot"))
        with open(path, "wb") as f:
            f.write(png)
        return png

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.id}", timeout=10)
        except Exception:  # the program may be gone already
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    # --- the bridge, used the way the page's client uses it (docs/bridge.md) ---

    def call(self, module, op, args=None, key=None, timeout_ms=10000):
        """Sends one kestrovane:request and returns the answer (or "no answer")."""
        return self.script(
            """
          const [module, op, args, key, timeoutMs] = arguments;
          const id = Math.floor(Math.random() * 1e9);
          const k = key === null ? window.__KESTROVANE__.key : key;
          const timer = setTimeout(() => done("no answer"), timeoutMs);
          document.addEventListener("kestrovane:response", function on(e) {
            const answer = JSON.parse(e.detail);
            if (answer.id !== id) return;
            document.removeEventListener("kestrovane:response", on);
            clearTimeout(timer);
            done(answer);
          });
          document.dispatchEvent(new CustomEvent("kestrovane:request",
            { detail: JSON.stringify({ key: k, id, module, op, args }) }));
        """,
            module,
            op,
            args or {},
            key,
            timeout_ms,
        )

    def listen_alone(self):
        """Registers a close listener and leaves it the page's only one; the page's
        document collects the events it gets in window.__closeEvents."""
        me = self.call("event", "listen", {"event": "close-requested", "label": "main"})["value"]
        # The page registers its own listener at start-up; on a loaded machine that request can
        # reach the host after ours. A probe registered a moment later bounds every id the page
        # may hold, and all of them but ours go.
        time.sleep(1.0)
        probe = self.call("event", "listen", {"event": "close-requested", "label": "main"})["value"]
        for other in range(1, probe + 1):
            if other != me:
                self.call("event", "unlisten", {"id": other})
        self.sync_script(
            """
          window.__closeEvents = [];
          document.addEventListener('kestrovane:event', (e) => window.__closeEvents.push(JSON.parse(e.detail)));"""
        )
        return me

    def upload(self, text):
        """POSTs bytes (the UTF-8 of `text`) for a write; returns the bulk token."""
        return self.script(
            """
          const [text] = arguments;
          fetch("/__bulk/upload", { method: "POST", body: new TextEncoder().encode(text),
                                    headers: { "X-Kestrovane-Key": window.__KESTROVANE__.key } })
            .then(r => r.text()).then(done, e => done("failed: " + e));
        """,
            text,
        )

    def download(self, token):
        return self.script(
            """
          fetch("/__bulk/" + arguments[0]).then(r => r.ok ? r.text() : "status " + r.status)
            .then(done, e => done("failed: " + e));
        """,
            token,
        )

    def program_pid(self):
        out = subprocess.run(
            ["pgrep", "-P", str(self.driver.pid), "-x", "kestrovane"], capture_output=True, text=True
        ).stdout.split()
        return int(out[0]) if out else None

    def web_process_pid(self):
        """The program's web process (the page's engine), or None."""
        program = self.program_pid()
        if program is None:
            return None
        for child in subprocess.run(
            ["pgrep", "-P", str(program)], capture_output=True, text=True
        ).stdout.split():
            try:
                with open(f"/proc/{child}/comm") as f:
                    name = f.read().strip()
            except FileNotFoundError:
                # ended between the listing and the read (a web process being replaced)
                continue
            if name.startswith("WebKitWebProces"):
                return int(child)
        return None


def x_windows(name):
    """X windows whose title is exactly `name` (xdotool)."""
    out = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"], capture_output=True, text=True
    ).stdout.split()
    return [int(w) for w in out]


def send_wm_delete(window):
    """Sends a real WM_DELETE_WINDOW client message, as a window manager does."""
    import ctypes

    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [
            ("type", ctypes.c_int),
            ("serial", ctypes.c_ulong),
            ("send_event", ctypes.c_int),
            ("display", ctypes.c_void_p),
            ("window", ctypes.c_ulong),
            ("message_type", ctypes.c_ulong),
            ("format", ctypes.c_int),
            ("data", ctypes.c_long * 5),
            ("pad", ctypes.c_long * 12),
        ]

    display = x.XOpenDisplay(None)
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = window
    event.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.data[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def rgb_png(width, height, rows, level=6):
    """A PNG file of 8-bit RGB pixels from its raw rows, each a filter byte then the pixels."""

    def chunk(kind, data):
        return (
            struct.pack(">I", len(data))
            + kind
            + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        )

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(rows, level))
        + chunk(b"IEND", b"")
    )
