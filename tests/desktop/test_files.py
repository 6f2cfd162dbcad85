"""Project files in the real window: save, the close guard through a real
WM_DELETE_WINDOW, reopening from the recent list, and the autosave.

Dialogs are answered by the host's scripted fakes (dialog-answers.jsonl); the
page is driven through its own buttons. Files are checked on disk with unzip,
zipinfo and Python's JSON reader.
"""
import json
import os
import subprocess
import tempfile
import time
import unittest
import zipfile

from driver import Session, rgb_png, send_wm_delete, x_windows
from test_host import alive, wait_for


def answers(session, *values):
    with open(os.path.join(session.fakes, "dialog-answers.jsonl"), "w") as f:
        for v in values:
            f.write(json.dumps(v) + "\n")


def dialog_calls(session):
    path = os.path.join(session.fakes, "dialog-calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f]


def click(session, selector, text=None):
    """Clicks the first element matching `selector` (and holding `text`)."""
    return session.sync_script(
        """
      const [selector, text] = arguments;
      const el = [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent.includes(text));
      if (!el) return false;
      el.click();
      return true;""",
        selector,
        text,
    )


def menu(session, item):
    assert click(session, '[title="File menu"]'), "no File menu"
    assert click(session, ".menu-item", item), f"no menu item {item}"


def toast(session):
    return session.sync_script("return document.querySelector('.toast')?.textContent ?? null")


def tabs(session):
    return session.sync_script("return [...document.querySelectorAll('.page-tab')].length")


def unsaved(session):
    return session.sync_script("return document.querySelector('[title=\"Unsaved changes\"]') !== null")


def solid_png(width, height, rgb):
    """A PNG of one colour."""
    return rgb_png(width, height, b"".join(b"\x00" + bytes(rgb) * width for _ in range(height)), -1)


# How many pixels of the page's canvas (its lowest layer, where the picture is drawn) have the colour.
PIXELS_OF = """
  const [r, g, b] = arguments;
  const canvas = document.querySelector('canvas.lower-canvas');
  if (!canvas) return -1;
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let n = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] === r && data[i + 1] === g && data[i + 2] === b) n++;
  return n;
"""


class FileSession(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.pid = self.s.program_pid()
        self.folder = tempfile.mkdtemp(prefix="kestrovane-projects-")
        self.assertTrue(wait_for(lambda: x_windows("KESTROVANE")), "no window titled KESTROVANE")
        self.window = x_windows("KESTROVANE")[0]
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return document.querySelector('.page-tab') !== null"))
        )
        # the close guard is registered once start-up is through
        time.sleep(1.0)

    def tearDown(self):
        self.s.close()

    def add_page(self):
        self.assertTrue(click(self.s, ".page-tab-add"))
        self.assertTrue(wait_for(lambda: unsaved(self.s)))

    def test_save_then_reopen_from_the_recent_list(self):
        self.add_page()
        path = os.path.join(self.folder, "hall.kestrovane")
        answers(self.s, path)
        menu(self.s, "Save")
        self.assertTrue(wait_for(lambda: toast(self.s) == "✅ Project saved"), toast(self.s))
        self.assertFalse(unsaved(self.s))
        save = [c for c in dialog_calls(self.s) if c["op"] == "save"][0]
        self.assertEqual(save["defaultPath"], "Untitled_Project.kestrovane")

        test = subprocess.run(["unzip", "-t", path], capture_output=True, text=True)
        self.assertIn("No errors detected", test.stdout)
        self.assertEqual(
            subprocess.run(["zipinfo", "-1", path], capture_output=True, text=True).stdout.split(),
            ["project.json"],
        )
        info = subprocess.run(["zipinfo", "-v", path], capture_output=True, text=True).stdout
        self.assertRegex(info, r"version of encoding software:\s+2\.0")
        self.assertRegex(info, r"minimum software version required to extract:\s+1\.0")
        self.assertRegex(info, r"extended local header:\s+no")
        text = zipfile.ZipFile(path).read("project.json").decode()
        project = json.loads(text)
        self.assertEqual([p["name"] for p in project["pages"]], ["Page 1", "Page 2"])
        self.assertTrue(text.startswith('{\n  "version": "1.0.0",\n  "name": "Untitled Project",'))

        menu(self.s, "New")
        self.assertTrue(wait_for(lambda: tabs(self.s) == 1))
        self.assertTrue(click(self.s, '[title="File menu"]'))
        self.assertTrue(click(self.s, f'.recent-item[title="{path}"]'))
        self.assertTrue(wait_for(lambda: toast(self.s) == "✅ Project loaded"), toast(self.s))
        self.assertEqual(tabs(self.s), 2)
        self.assertFalse(unsaved(self.s))

    def test_an_opened_projects_pictures_are_drawn_and_saved_unchanged(self):
        red, blue = (200, 30, 60), (20, 40, 210)
        pictures = {
            "assets/page_0.png": solid_png(400, 300, red),
            "assets/page_2.png": solid_png(200, 100, blue),
        }
        pages = [
            {
                "id": f"page-{n}",
                "name": f"Page {n}",
                "imageData": name,
                "calibration": None,
                "shapes": [],
                "width": w,
                "height": h,
            }
            for n, name, w, h in (
                (1, "assets/page_0.png", 400, 300),
                (2, None, 1920, 1080),
                (3, "assets/page_2.png", 200, 100),
            )
        ]
        source = os.path.join(self.folder, "pictures.kestrovane")
        with zipfile.ZipFile(source, "w", zipfile.ZIP_STORED) as z:
            z.writestr("assets/", b"")
            for name, png in pictures.items():
                z.writestr(name, png)
            z.writestr("project.json", json.dumps({"version": "1.0.0", "name": "Pictures", "pages": pages}))
        saved = os.path.join(self.folder, "saved.kestrovane")
        answers(self.s, source, saved)

        menu(self.s, "Open")
        self.assertTrue(wait_for(lambda: toast(self.s) == "✅ Project loaded successfully"), toast(self.s))
        self.assertTrue(
            wait_for(lambda: self.s.sync_script(PIXELS_OF, *red) > 1000), "page 1's picture not drawn"
        )
        self.assertTrue(click(self.s, ".page-tab", "Page 3"))
        self.assertTrue(
            wait_for(lambda: self.s.sync_script(PIXELS_OF, *blue) > 1000), "page 3's picture not drawn"
        )
        self.assertEqual(self.s.sync_script(PIXELS_OF, *red), 0)

        menu(self.s, "Save As")
        self.assertTrue(wait_for(lambda: toast(self.s) == "✅ Project saved"), toast(self.s))
        with zipfile.ZipFile(saved) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual({n: z.read(n) for n in pictures}, pictures)

    def close_with(self, *dialog_answers):
        self.add_page()
        answers(self.s, *dialog_answers)
        send_wm_delete(self.window)
        self.assertTrue(
            wait_for(lambda: len(dialog_calls(self.s)) == len(dialog_answers), 15), dialog_calls(self.s)
        )

    def test_close_yes_then_cancelled_save_keeps_the_window(self):
        self.close_with(True, None)
        self.assertEqual([c["op"] for c in dialog_calls(self.s)], ["message", "save"])
        self.assertEqual(dialog_calls(self.s)[0]["message"], "You have unsaved changes. Save before closing?")
        time.sleep(1.0)
        self.assertTrue(alive(self.pid))
        self.assertEqual(x_windows("KESTROVANE"), [self.window])
        self.assertTrue(unsaved(self.s))

    def test_close_no_then_confirmed_closes_without_saving(self):
        self.close_with(False, True)
        self.assertEqual(dialog_calls(self.s)[1]["message"], "Are you sure you want to close without saving?")
        self.assertTrue(wait_for(lambda: not alive(self.pid), 15), "the window did not close")

    def test_close_yes_then_saved_closes(self):
        path = os.path.join(self.folder, "closing.kestrovane")
        self.close_with(True, path)
        self.assertTrue(wait_for(lambda: not alive(self.pid), 15), "the window did not close")
        self.assertEqual(len(json.loads(zipfile.ZipFile(path).read("project.json"))["pages"]), 2)

    def test_autosave_with_a_shortened_period(self):
        self.add_page()
        self.assertTrue(self.s.sync_script("return navigator.webdriver === true"))
        self.s.sync_script("window.__kestrovaneAutosaveEvery(500)")
        found = []

        def written():
            for folder, _, names in os.walk(self.s.data_home):
                if "kestrovane_autosave.kestrovane" in names:
                    found.append(os.path.join(folder, "kestrovane_autosave.kestrovane"))
                    return True
            return False

        self.assertTrue(wait_for(written, 15), "no autosave file in the local data folder")
        time.sleep(1.0)  # a complete write, not one in progress
        archive = zipfile.ZipFile(found[0])
        self.assertEqual(archive.namelist(), ["project.json", "autosave.json"])
        note = json.loads(archive.read("autosave.json"))
        self.assertEqual(list(note), ["timestamp", "note"])
        self.assertEqual(note["note"], "Auto-saved")
        self.assertEqual(len(json.loads(archive.read("project.json"))["pages"]), 2)
        self.assertNotIn(b"\n", archive.read("project.json"))
        self.assertTrue(unsaved(self.s))


if __name__ == "__main__":
    unittest.main()
