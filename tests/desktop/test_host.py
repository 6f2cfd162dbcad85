"""The built program in a real window under Xvfb, driven through WebKitWebDriver.

Requests go through the page's own bridge (docs/bridge.md): kestrovane:request
events carrying window.__KESTROVANE__.key. Files are checked on disk here.
"""
import glob
import json
import os
import re
import subprocess
import tempfile
import time
import unittest

from driver import PROGRAM, ROOT, Session, send_wm_delete, x_windows

SCREENSHOT = os.path.join(ROOT, "build", "desktop-screenshot.png")


def wait_for(predicate, timeout=10.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split()[2] != "Z"


class PageAndServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session()
        cls.files = tempfile.mkdtemp(prefix="kestrovane-files-")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()

    def ok(self, module, op, args=None):
        answer = self.s.call(module, op, args)
        self.assertIsInstance(answer, dict, f"{module}.{op}: {answer}")
        self.assertTrue(answer["ok"], f"{module}.{op}: {answer}")
        return answer["value"]

    def error(self, module, op, args=None):
        answer = self.s.call(module, op, args)
        self.assertFalse(answer["ok"], f"{module}.{op}: {answer}")
        return answer["error"]

    def test_page_comes_up_with_its_key_and_policy(self):
        state = self.s.sync_script(
            """
          const style = document.querySelector('style');
          const probe = document.createElement('div');
          probe.setAttribute('style', 'width: 123px');
          document.body.appendChild(probe);
          const blocked = probe.getBoundingClientRect().width !== 123;
          probe.remove();
          return { title: document.title, origin: location.origin, app: !!document.getElementById('app'),
                   bridge: window.__KESTROVANE__, nonce: style && style.nonce, blocked };"""
        )
        self.assertEqual(state["title"], "KESTROVANE - Precision Measurement Tool")
        self.assertEqual(state["origin"], "app://localhost")
        self.assertTrue(state["app"])
        self.assertEqual(state["bridge"]["label"], "main")
        self.assertRegex(state["bridge"]["key"], r"^[0-9a-f]{32}$")
        self.assertRegex(state["nonce"], r"^\d+$")
        self.assertTrue(state["blocked"], "an inline style attribute must be refused by the policy")
        self.assertEqual(self.ok("app", "getName"), "KESTROVANE")
        self.assertEqual(self.ok("app", "getVersion"), "0.1.0")
        self.assertEqual(self.ok("window", "title", {"label": "main"}), "KESTROVANE")
        size = self.ok("window", "innerSize", {"label": "main"})
        self.assertEqual((size["width"], size["height"]), (1200, 800))

    def test_window_opens_centred_with_its_size_limits_and_icon(self):
        window = str(x_windows("KESTROVANE")[0])
        hints = subprocess.run(
            ["xprop", "-id", window, "WM_NORMAL_HINTS"], capture_output=True, text=True, check=True
        ).stdout
        self.assertIn("program specified minimum size: 800 by 600", hints)
        self.assertNotIn("maximum size", hints)
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True).stdout

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))

        root = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, check=True).stdout
        screen = [int(re.search(rf"{name}:\s+(\d+)", root).group(1)) for name in ("Width", "Height")]
        self.assertEqual((field("Width"), field("Height")), (1200, 800))
        self.assertEqual(
            (field("Absolute upper-left X"), field("Absolute upper-left Y")),
            ((screen[0] - 1200) // 2, (screen[1] - 800) // 2),
        )
        self.assertTrue(self.ok("window", "isResizable", {"label": "main"}))
        icon = subprocess.run(
            ["xprop", "-id", window, "_NET_WM_ICON"], capture_output=True, text=True, check=True
        ).stdout
        self.assertIn("Icon (32 x 32)", icon, "the window carries the embedded 32 by 32 icon")

    def test_requests_without_the_key_or_from_a_frame_get_no_answer(self):
        self.assertEqual(self.s.call("app", "getName", key="0" * 32, timeout_ms=1500), "no answer")
        framed = self.s.script(
            """
          const frame = document.createElement('iframe');
          frame.srcdoc = '<p>frame</p>';
          frame.onload = () => {
            const w = frame.contentWindow;
            const key = window.__KESTROVANE__.key;
            let answered = false;
            w.document.addEventListener('kestrovane:response', () => { answered = true; });
            document.addEventListener('kestrovane:response', (e) => {
              if (JSON.parse(e.detail).id === 4242) answered = true;
            });
            w.document.dispatchEvent(new w.CustomEvent('kestrovane:request', { detail: JSON.stringify(
              { key, id: 4242, module: 'app', op: 'getName', args: {} }) }));
            setTimeout(() => { const seen = { answered, key: w.__KESTROVANE__ === undefined };
                               frame.remove(); done(seen); }, 1500);
          };
          document.body.appendChild(frame);"""
        )
        self.assertEqual(framed, {"answered": False, "key": True})

    def test_refused_and_unknown_services(self):
        self.assertEqual(self.error("fs", "remove", {"path": self.files}), "`fs.remove` is not allowed")
        self.assertEqual(
            self.error("window", "minimize", {"label": "main"}), "`window.minimize` is not allowed"
        )
        self.assertEqual(self.error("clipboard", "readText"), "module `clipboard` is not enabled")
        self.assertEqual(self.error("nothing", "here"), "not implemented")
        self.assertEqual(self.ok("notification", "requestPermission"), "denied")
        self.assertTrue(os.path.isdir(self.files))

    def test_files_written_and_read_through_the_bridge(self):
        target = os.path.join(self.files, "plan.kestrovane")
        token = self.s.upload("first version, longer than the second")
        self.assertRegex(token, r"^[0-9a-f]{32}$")
        self.assertIsNone(self.ok("fs", "writeFile", {"path": target, "bulk": token}))
        self.ok("fs", "writeFile", {"path": target, "bulk": self.s.upload("second ✅")})
        with open(target, encoding="utf-8") as f:
            self.assertEqual(f.read(), "second ✅")
        self.assertEqual(os.listdir(self.files), ["plan.kestrovane"])

        read = self.ok("fs", "readFile", {"path": target})
        self.assertEqual(self.s.download(read["bulk"]), "second ✅")
        self.assertEqual(self.s.download(read["bulk"]), "status 404", "a token is single use")
        self.assertEqual(self.ok("fs", "readTextFile", {"path": target}), "second ✅")

        self.assertEqual(
            self.error(
                "fs", "writeFile", {"path": os.path.join(self.files, "a/../b"), "bulk": self.s.upload("x")}
            ),
            "cannot traverse directory, rewrite the path without the use of `../`",
        )
        self.assertFalse(os.path.exists(os.path.join(self.files, "b")))
        missing = os.path.join(self.files, "missing", "x.kestrovane")
        self.assertEqual(
            self.error("fs", "readFile", {"path": missing}),
            f"path: {missing}: No such file or directory (os error 2)",
        )

    def test_print_document_in_the_local_data_folder_opens_with_the_system(self):
        folder = self.ok("path", "resolveDirectory", {"directory": "appLocalData", "path": ""})
        self.assertEqual(folder, os.path.join(self.s.data_home, "com.kestrovane.app") + "/")
        self.assertEqual(
            self.ok("path", "resolveDirectory", {"directory": "appLocalData", "path": ""}), folder
        )
        for _ in range(2):
            self.ok("fs", "mkdir", {"path": folder, "recursive": True})
        printed = folder + "kestrovane_print.pdf"
        outside = os.path.join(self.files, "never-touched.pdf")
        self.assertIn("failed the opener's pattern", self.error("shell", "open", {"path": printed}))
        self.ok("fs", "writeFile", {"path": printed, "bulk": self.s.upload("%PDF-1.4")})
        self.assertIsNone(self.ok("shell", "open", {"path": printed}))
        self.ok("shell", "open", {"path": folder.rstrip("/")})
        self.assertIn("failed the opener's pattern", self.error("shell", "open", {"path": outside}))
        self.assertIn("failed the opener's pattern", self.error("shell", "open", {"path": "mailto:"}))
        with open(os.path.join(self.s.fakes, "opened.jsonl")) as f:
            opened = [json.loads(line)["target"] for line in f]
        self.assertEqual(opened, [printed, folder.rstrip("/")])

    def test_scripted_dialogs_answer_in_order(self):
        with open(os.path.join(self.s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write('"/plans/hall.kestrovane"\nnull\ntrue\n')
        filters = [{"name": "Kestrovane Project", "extensions": ["kestrovane"]}]
        self.assertEqual(
            self.ok("dialog", "save", {"filters": filters, "defaultPath": "Untitled.kestrovane"}),
            "/plans/hall.kestrovane",
        )
        self.assertIsNone(self.ok("dialog", "open", {"filters": filters, "multiple": False}))
        self.assertTrue(
            self.ok("dialog", "ask", {"message": "Save changes?", "title": "Unsaved", "kind": "warning"})
        )
        with open(os.path.join(self.s.fakes, "dialog-calls.jsonl")) as f:
            calls = [json.loads(line) for line in f]
        self.assertEqual([c["op"] for c in calls], ["save", "open", "message"])
        self.assertEqual(calls[0]["defaultPath"], "Untitled.kestrovane")
        self.assertEqual((calls[2]["okLabel"], calls[2]["cancelLabel"]), ("Yes", "No"))

    def test_browser_keys_stay_with_the_page_and_ctrl_shift_i_toggles_the_developer_tools(self):
        window = str(x_windows("KESTROVANE")[0])
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        self.s.sync_script(
            "window.__stillHere = true; window.__keys = [];"
            "window.addEventListener('keydown', e => window.__keys.push(e.code), true);"
        )
        subprocess.run(["xdotool", "key", "F5", "ctrl+r", "ctrl+p", "ctrl+f"], check=True)
        # A machine at load 40 took 30 s to deliver these keys and 17 s to load the developer
        # tools (a web page of their own in a new web process): the waits are for the state, with
        # bounds far above that.
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return (window.__keys || []).length") >= 7, 90),
            "the seven key presses did not reach the page",
        )
        time.sleep(0.5)
        self.assertTrue(self.s.sync_script("return window.__stillHere === true"), "the page was reloaded")
        self.assertEqual(
            self.s.sync_script("return window.__keys"),
            ["F5", "ControlLeft", "KeyR", "ControlLeft", "KeyP", "ControlLeft", "KeyF"],
        )

        def height():
            return self.s.sync_script("return innerHeight")

        self.assertEqual(height(), 800)
        subprocess.run(["xdotool", "key", "ctrl+shift+i"], check=True)
        self.assertTrue(wait_for(lambda: height() < 800, 90), "the developer tools did not open")
        subprocess.run(["xdotool", "key", "ctrl+shift+i"], check=True)
        self.assertTrue(wait_for(lambda: height() == 800, 90), "the developer tools did not close")
        # long after the keys: a reload they had started late would have happened by now
        self.assertTrue(self.s.sync_script("return window.__stillHere === true"), "the page was reloaded")

    def test_screenshot(self):
        time.sleep(0.5)
        png = self.s.screenshot(SCREENSHOT)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertGreater(len(png), 2000)


class PageKeys(unittest.TestCase):
    """Ctrl+S, Ctrl+P and F5 typed into the real window reach the page's own key handler."""

    def setUp(self):
        self.s = Session()
        self.assertTrue(wait_for(lambda: x_windows("KESTROVANE")), "no window titled KESTROVANE")
        self.window = str(x_windows("KESTROVANE")[0])
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return document.querySelector('.page-tab') !== null")),
            "the program's page did not come up",
        )

    def tearDown(self):
        self.s.close()

    def visible_windows(self):
        out = subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True
        ).stdout.split()
        return sorted(out)

    def test_ctrl_s_ctrl_p_and_f5_reach_the_page_and_the_web_view_does_nothing(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True, timeout=10)
        # Registered after the page's own capture listener, so it sees what that one did.
        self.s.sync_script(
            """
          window.__stillHere = true; window.__keys = [];
          window.addEventListener('keydown', (e) => {
            if (['KeyS', 'KeyP', 'F5'].includes(e.code)) window.__keys.push([e.code, e.ctrlKey, e.defaultPrevented]);
          }, true);"""
        )
        before = self.visible_windows()
        for key in ("ctrl+s", "ctrl+p", "F5"):
            subprocess.run(["xdotool", "key", key], check=True)
            time.sleep(0.3)
        self.assertTrue(wait_for(lambda: self.s.sync_script("return (window.__keys || []).length") >= 3))
        # The page's handler took Ctrl+S and Ctrl+P (their browser action cancelled); F5 is no key of
        # the page and is left alone, and the web view reloads nothing.
        self.assertEqual(
            self.s.sync_script("return window.__keys"),
            [["KeyS", True, True], ["KeyP", True, True], ["F5", False, False]],
        )
        time.sleep(0.5)
        self.assertTrue(self.s.sync_script("return window.__stillHere === true"), "the page was reloaded")
        # no print or save window of the web view's own came up
        self.assertEqual(self.visible_windows(), before)


class CloseRequest(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.pid = self.s.program_pid()
        self.assertIsNotNone(self.pid)
        self.assertTrue(wait_for(lambda: x_windows("KESTROVANE")), "no window titled KESTROVANE")
        self.window = x_windows("KESTROVANE")[0]

    def tearDown(self):
        self.s.close()

    def test_close_request_reaches_the_listening_page_and_the_page_closes(self):
        me = self.s.listen_alone()
        send_wm_delete(self.window)
        self.assertTrue(wait_for(lambda: self.s.sync_script("return window.__closeEvents.length") > 0))
        events = self.s.sync_script("return window.__closeEvents")
        self.assertEqual(events, [{"event": "close-requested", "id": me, "payload": None}])
        time.sleep(0.3)
        self.assertTrue(alive(self.pid), "the window must stay open while the page listens")
        self.assertEqual(x_windows("KESTROVANE"), [self.window])

        # Sent a moment after the script returns, so the driver gets its answer first.
        self.s.sync_script(
            """
          setTimeout(() => document.dispatchEvent(new CustomEvent('kestrovane:request', { detail: JSON.stringify(
            { key: window.__KESTROVANE__.key, id: 1, module: 'window', op: 'close', args: { label: 'main' } }) })),
            200);"""
        )
        self.assertTrue(wait_for(lambda: not alive(self.pid)), "the page's close must end the program")

    def test_without_a_listener_the_close_button_closes_at_once(self):
        me = self.s.listen_alone()
        self.s.call("event", "unlisten", {"id": me})
        send_wm_delete(self.window)
        self.assertTrue(wait_for(lambda: not alive(self.pid)), "the window did not close")


class RealFileDialog(unittest.TestCase):
    """Smoke test: one real GTK file chooser, answered with xdotool."""

    def test_open_dialog_answered_by_typing_a_path(self):
        s = Session()
        try:
            folder = tempfile.mkdtemp(prefix="kestrovane-dialog-")
            plan = os.path.join(folder, "hall.pdf")
            with open(plan, "wb") as f:
                f.write(b"%PDF-1.4\n")
            with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
                f.write('{"real": true}\n')
            # The page first: on a loaded machine its start-up and the chooser otherwise compete
            # for seconds, and the chooser took 8 s to appear at load 20.
            self.assertTrue(
                wait_for(lambda: s.sync_script("return document.querySelector('.page-tab') !== null"), 90),
                "the program's page did not come up",
            )
            # The answer is kept by the page and read back, so that no script of the driver stays
            # open (and runs into the driver's script time limit) while the dialog is up.
            s.sync_script(
                """
              const id = 4242;
              window.__dialogAnswer = null;
              document.addEventListener("kestrovane:response", function on(e) {
                const answer = JSON.parse(e.detail);
                if (answer.id !== id) return;
                document.removeEventListener("kestrovane:response", on);
                window.__dialogAnswer = answer;
              });
              document.dispatchEvent(new CustomEvent("kestrovane:request", { detail: JSON.stringify({
                key: window.__KESTROVANE__.key, id, module: "dialog", op: "open", args: {
                  title: "Pick a plan", filters: [{ name: "Plans", extensions: ["pdf", "png"] }], multiple: false,
                  defaultPath: arguments[0] } }) }));""",
                folder,
            )
            self.assertTrue(wait_for(lambda: x_windows("Pick a plan"), 90), "no file dialog appeared")
            dialog = str(x_windows("Pick a plan")[0])
            # Opened on the plan's folder, the chooser takes these keys in order. Opened without one it
            # shows its recent files, and Ctrl+L then moves it to a folder that it loads in the
            # background: that load reset the half-typed path ("/hall.pdf") or swallowed the Return,
            # which no fixed pause before the keys could rule out on a loaded machine.
            # At a load of 35 and more, about one run in eight still lost the keys somewhere in the
            # chooser; while it stays open the path is typed again over whatever its entry holds.

            def answer():
                return s.sync_script("return window.__dialogAnswer")

            for _ in range(3):
                subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
                subprocess.run(["xdotool", "key", "--window", dialog, "ctrl+l"], check=True)
                subprocess.run(["xdotool", "key", "ctrl+a"], check=True)
                subprocess.run(["xdotool", "type", "--delay", "5", plan], check=True)
                subprocess.run(["xdotool", "key", "Return"], check=True)
                if wait_for(lambda: answer() is not None, 30) or not x_windows("Pick a plan"):
                    break
            self.assertTrue(wait_for(lambda: answer() is not None, 30), "the dialog gave no answer")
            self.assertEqual(answer(), {"id": 4242, "ok": True, "value": plan})
            self.assertTrue(wait_for(lambda: not x_windows("Pick a plan"), 30), "the dialog stayed open")
        finally:
            s.close()


class PaintingWithoutAGpu(unittest.TestCase):
    """Without a GPU render node the engine paints on the CPU (its GPU painting
    would run on software GL and stall the page); a value the user set is kept."""

    def test_the_web_process_is_started_with_cpu_painting_unless_the_user_chose(self):
        if glob.glob("/dev/dri/renderD*"):
            self.skipTest("this machine has a GPU render node: the engine's own choice stands")
        for given, expected in ((None, "1"), ("0", "0")):
            with self.subTest(given=given):
                if given is None and "WEBKIT_SKIA_ENABLE_CPU_RENDERING" in os.environ:
                    continue  # the run itself chose; the second case covers a kept choice
                s = Session({} if given is None else {"WEBKIT_SKIA_ENABLE_CPU_RENDERING": given})
                try:
                    self.assertTrue(wait_for(lambda: s.web_process_pid() is not None, 20), "no web process")
                    with open(f"/proc/{s.web_process_pid()}/environ", "rb") as f:
                        env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
                    self.assertEqual(env.get(b"WEBKIT_SKIA_ENABLE_CPU_RENDERING"), expected.encode())
                finally:
                    s.close()


class StartUpFailure(unittest.TestCase):
    def test_without_a_display_the_program_ends_with_status_101(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=20)
        self.assertEqual(run.returncode, 101)
        self.assertIn("error while running the KESTROVANE application", run.stderr)
        self.assertEqual(run.stdout, "")
        bad = dict(env, DISPLAY=":987")
        run = subprocess.run([PROGRAM], env=bad, capture_output=True, text=True, timeout=20)
        self.assertEqual(run.returncode, 101)
        self.assertIn("cannot open the display `:987`", run.stderr)


if __name__ == "__main__":
    unittest.main()
