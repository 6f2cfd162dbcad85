"""The program under hostile pages and bad luck: navigation away, a killed web
process, an exit with reads pending, a large upload, and the first frames."""
import ctypes
import json
import os
import signal
import subprocess
import tempfile
import time
import unittest

from driver import PROGRAM, Session, WebDriverError, send_wm_delete, x_windows
from test_host import alive, wait_for


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    return [int(p) for p in out]


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def read(path):
    with open(path) as f:
        return f.read()


def page_ready(s):
    try:
        return s.sync_script("return !!(window.__KESTROVANE__ && document.getElementById('app'))")
    except WebDriverError:
        return False


class Navigation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def test_the_top_frame_never_leaves_the_page_s_origin(self):
        folder = tempfile.mkdtemp(prefix="kestrovane-nav-")
        local = os.path.join(folder, "elsewhere.html")
        with open(local, "w") as f:
            f.write("<p>elsewhere</p>")
        for target in ("http://example.com/", "file://" + local, "about:blank"):
            self.s.sync_script("setTimeout(() => { location.href = arguments[0]; }, 50);", target)
            time.sleep(1.5)
            self.assertTrue(wait_for(lambda: page_ready(self.s), 10))
            self.assertEqual(self.s.sync_script("return location.origin"), "app://localhost", target)
            self.assertEqual(self.s.call("app", "getName")["value"], "KESTROVANE")
        windows = len(x_windows("KESTROVANE"))
        opened = self.s.sync_script("return window.open('http://example.com/') === null")
        self.assertTrue(opened, "window.open must not open anything")
        time.sleep(0.5)
        self.assertEqual(len(x_windows("KESTROVANE")), windows)


class SrcdocNavigation(unittest.TestCase):
    def setUp(self):
        self.s = Session()

    def tearDown(self):
        self.s.close()

    def test_only_a_frame_may_show_its_own_srcdoc_document(self):
        # The page listens for the close request, as it does with unsaved changes.
        me = self.s.listen_alone()
        self.s.sync_script("window.__stillHere = true;")
        ways = {
            "location": "location.href = 'about:srcdoc';",
            "link": "const a = document.createElement('a'); a.href = 'about:srcdoc';"
            "document.body.append(a); a.click();",
            "refresh": "const m = document.createElement('meta'); m.httpEquiv = 'refresh';"
            "m.content = '0;url=about:srcdoc'; document.head.append(m);",
            "a frame": "const f = document.createElement('iframe'); f.srcdoc = '<p>frame</p>';"
            "f.onload = () => f.contentWindow.eval(\"top.location.href = 'about:srcdoc'\");"
            "document.body.append(f);",
        }
        for way, script in ways.items():
            self.s.sync_script(f"setTimeout(() => {{ {script} }}, 50);")
            time.sleep(1.5)
            self.assertTrue(wait_for(lambda: page_ready(self.s), 10), way)
            self.assertEqual(self.s.sync_script("return location.href"), "app://localhost/index.html", way)
            self.assertTrue(
                self.s.sync_script("return window.__stillHere === true"), f"the page was replaced ({way})"
            )
        send_wm_delete(x_windows("KESTROVANE")[0])
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return window.__closeEvents.length") > 0),
            "the close request did not reach the page",
        )
        self.assertEqual(
            self.s.sync_script("return window.__closeEvents"),
            [{"event": "close-requested", "id": me, "payload": None}],
        )
        self.assertEqual(len(x_windows("KESTROVANE")), 1, "the window closed without asking")
        framed = self.s.script(
            """
          const frame = document.createElement('iframe');
          frame.srcdoc = '<p>inside the frame</p>';
          frame.onload = () => { const text = frame.contentDocument.body.textContent;
                                 frame.remove(); done(text); };
          document.body.appendChild(frame);"""
        )
        self.assertEqual(framed, "inside the frame")


class LongAddresses(unittest.TestCase):
    def test_a_long_address_to_open_gets_one_answer(self):
        s = Session()
        try:
            pid = s.program_pid()
            opened = os.path.join(s.fakes, "opened.jsonl")
            for prefix in ("https://a", "mailto:a", "tel:a"):
                address = prefix + "b" * 30000
                answer = s.call("shell", "open", {"path": address}, timeout_ms=20000)
                self.assertIsInstance(answer, dict, prefix)
                self.assertTrue(answer["ok"], prefix)
                self.assertTrue(alive(pid), f"{prefix} + 30,000 characters ended the program")
                self.assertEqual(json.loads(read(opened).splitlines()[-1])["target"], address, prefix)
            for prefix in ("https://a", "mailto:a", "tel:a"):
                answer = s.call("shell", "open", {"path": prefix + "b" * 1_000_000}, timeout_ms=20000)
                self.assertIsInstance(answer, dict, prefix)
                self.assertFalse(answer["ok"], prefix)
                self.assertEqual(answer["error"], "the path to open is longer than 32768 bytes")
                self.assertTrue(alive(pid), f"{prefix} + 1,000,000 characters ended the program")
            self.assertEqual(len(read(opened).splitlines()), 3)
        finally:
            s.close()


class CloseAfterThePageWent(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.pid = self.s.program_pid()
        self.assertTrue(wait_for(lambda: x_windows("KESTROVANE")))
        self.window = x_windows("KESTROVANE")[0]

    def tearDown(self):
        self.s.close()

    def listen(self):
        answer = self.s.call("event", "listen", {"event": "close-requested", "label": "main"})
        self.assertTrue(answer["ok"], answer)

    def test_after_the_web_process_is_killed_the_close_button_closes(self):
        self.listen()
        web = [p for p in children(self.pid) if process_name(p).startswith("WebKitWebProces")]
        self.assertTrue(web, "no web process found")
        for p in web:
            os.kill(p, signal.SIGKILL)
        log = os.path.join(self.s.home, "driver.log")
        self.assertTrue(
            wait_for(lambda: "reloading the page" in read(log), 20), "the ended web process was not reported"
        )
        reloaded = [p for p in children(self.pid) if process_name(p).startswith("WebKitWebProces")]
        self.assertTrue(
            wait_for(
                lambda: [p for p in children(self.pid) if process_name(p).startswith("WebKitWebProces")], 20
            ),
            "no new web process: the page was not reloaded",
        )
        del reloaded
        time.sleep(1)
        send_wm_delete(self.window)
        self.assertTrue(wait_for(lambda: not alive(self.pid)), "the close button no longer closes")

    def test_after_the_page_reloads_the_close_button_closes(self):
        self.listen()
        self.s.sync_script("setTimeout(() => location.reload(), 50);")
        time.sleep(1)
        self.assertTrue(wait_for(lambda: page_ready(self.s), 20))
        send_wm_delete(self.window)
        self.assertTrue(wait_for(lambda: not alive(self.pid)), "the close button no longer closes")

    def test_closing_with_large_reads_pending_ends_the_program(self):
        big = os.path.join(self.s.home, "big.bin")
        with open(big, "wb") as f:
            f.truncate(100 * 1024 * 1024)
        self.s.sync_script(
            """
          const [path] = arguments;
          const key = window.__KESTROVANE__.key;
          const send = (id, module, op, args) => document.dispatchEvent(new CustomEvent(
            'kestrovane:request', { detail: JSON.stringify({ key, id, module, op, args }) }));
          setTimeout(() => {
            for (let i = 0; i < 24; i++) send(100 + i, 'fs', 'readFile', { path });
            send(1, 'window', 'close', { label: 'main' });
          }, 100);""",
            big,
        )
        self.assertTrue(wait_for(lambda: not alive(self.pid), 20), "pending reads held the exit")
        with open(os.path.join(self.s.home, "driver.log")) as f:
            log = f.read()
        self.assertNotIn("Segmentation", log)
        self.assertNotIn("AddressSanitizer", log)


class LargeUpload(unittest.TestCase):
    def test_the_bridge_answers_while_a_200_mb_upload_is_read(self):
        s = Session()
        try:
            target = os.path.join(s.home, "upload.bin")
            s._call("POST", f"/session/{s.id}/timeouts", {"script": 110000})
            result = s.script(
                """
              const [path] = arguments;
              (async () => {
              const key = window.__KESTROVANE__.key;
              let next = 1;
              const call = (module, op, args) => new Promise((resolve) => {
                const id = 5e6 + next++;
                document.addEventListener('kestrovane:response', function on(e) {
                  const a = JSON.parse(e.detail);
                  if (a.id !== id) return;
                  document.removeEventListener('kestrovane:response', on);
                  resolve(a);
                });
                document.dispatchEvent(new CustomEvent('kestrovane:request',
                  { detail: JSON.stringify({ key, id, module, op, args }) }));
              });
              const bytes = new Uint8Array(200 * 1024 * 1024);
              for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
              let uploading = true;
              let answeredDuring = 0;
              let slowest = 0;
              const pings = (async () => {
                while (uploading) {
                  const t = performance.now();
                  await call('app', 'getName', {});
                  slowest = Math.max(slowest, performance.now() - t);
                  if (uploading) answeredDuring++;
                }
              })();
              const token = await fetch('/__bulk/upload', { method: 'POST', body: bytes,
                headers: { 'X-Kestrovane-Key': key } }).then(r => r.text());
              uploading = false;
              await pings;
              const write = await call('fs', 'writeFile', { path, bulk: token });
              done({ ok: write.ok, answeredDuring, slowest });
              })();
            """,
                target,
                timeout=120,
            )
            self.assertTrue(result["ok"], result)
            self.assertEqual(os.path.getsize(target), 200 * 1024 * 1024)
            self.assertGreater(result["answeredDuring"], 0)
            print(
                f"\n  bridge answers during a 200 MB upload: {result['answeredDuring']}, "
                f"slowest {result['slowest']:.0f} ms"
            )
        finally:
            s.close()


def pixel_sampler(window):
    """Reads single pixels of an X window (XGetImage), as fast as the server answers."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XGetImage.restype = ctypes.c_void_p
    x.XGetImage.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.c_int,
        ctypes.c_int,
        ctypes.c_uint,
        ctypes.c_uint,
        ctypes.c_ulong,
        ctypes.c_int,
    ]
    x.XGetPixel.restype = ctypes.c_ulong
    x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
    x.XSetErrorHandler(handler)
    display = x.XOpenDisplay(None)

    def sample(px, py):
        image = x.XGetImage(display, window, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        value = x.XGetPixel(image, 0, 0)
        x.XDestroyImage(image)
        return ((value >> 16) & 255, (value >> 8) & 255, value & 255)

    sample.keep = handler
    return sample


class FirstFrames(unittest.TestCase):
    def test_no_frame_is_light_before_the_dark_page_paints(self):
        home = tempfile.mkdtemp(prefix="kestrovane-frames-")
        env = dict(
            os.environ,
            XDG_DATA_HOME=os.path.join(home, "d"),
            XDG_CACHE_HOME=os.path.join(home, "c"),
            XDG_CONFIG_HOME=os.path.join(home, "f"),
            GSETTINGS_BACKEND="memory",
            NO_AT_BRIDGE="1",
        )
        program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 20
            window = None
            while time.time() < deadline and not window:
                found = x_windows("KESTROVANE")
                window = found[0] if found else None
            self.assertIsNotNone(window, "no window")
            sample = pixel_sampler(window)
            seen = []
            end = time.time() + 4
            while time.time() < end:
                for point in ((600, 400), (20, 780), (1180, 20)):
                    colour = sample(*point)
                    if colour:
                        seen.append(colour)
            self.assertTrue(seen, "no pixel could be read")
            light = [c for c in seen if min(c) > 0x90]
            self.assertEqual(light, [], f"light frames among {len(seen)} samples")
        finally:
            program.terminate()
            program.wait(10)


if __name__ == "__main__":
    unittest.main()
