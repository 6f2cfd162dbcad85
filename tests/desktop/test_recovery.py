"""Unsaved work after the page's web process ended: the host reloads the page,
the page says that it stopped unexpectedly and offers the newest copy (here the
autosave), the fresh start overwrites nothing before the user has answered, and
opening the copy brings the work back.

The question is a real GTK dialog, answered with xdotool, so that it stays open
while the test watches the autosave file. The driver's session ends with the
web process, so after the kill the program is watched through its dialogs, its
window and its files; the page's own rules (the autosave held while the
question is open) are tested in page/files/recovery.test.ts.
"""
import json
import os
import signal
import subprocess
import time
import unittest
import zipfile

from driver import Session, send_wm_delete, x_windows
from test_files import answers, click, dialog_calls, tabs, unsaved
from test_host import alive, wait_for

AUTOSAVE = "kestrovane_autosave.kestrovane"
TITLE = "Recover Work"


def autosave_path(session):
    for folder, _, names in os.walk(session.data_home):
        if AUTOSAVE in names:
            return os.path.join(folder, AUTOSAVE)
    return None


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def page_count(archive_bytes_path):
    with zipfile.ZipFile(archive_bytes_path) as z:
        return len(json.loads(z.read("project.json"))["pages"])


class RecoveryAfterTheWebProcessEnded(unittest.TestCase):
    def setUp(self):
        self.s = Session()
        self.assertTrue(wait_for(lambda: x_windows("KESTROVANE"), 30), "no window titled KESTROVANE")
        self.assertTrue(
            wait_for(lambda: self.s.sync_script("return document.querySelector('.page-tab') !== null"), 60),
            "the page did not come up",
        )
        time.sleep(1.0)  # start-up is through (the close guard is registered)
        self.pid = self.s.program_pid()

    def tearDown(self):
        self.s.close()

    def test_a_normal_start_asks_nothing(self):
        self.assertEqual(self.s.sync_script("return Object.keys(window.__KESTROVANE__)"), ["key", "label"])
        self.assertEqual(tabs(self.s), 1)
        self.assertEqual(dialog_calls(self.s), [])

    def test_the_autosaved_work_is_offered_kept_and_opened(self):
        # unsaved work: a second page, written by the (shortened) autosave
        self.assertTrue(click(self.s, ".page-tab-add"))
        self.assertTrue(wait_for(lambda: unsaved(self.s)))
        self.s.sync_script("window.__kestrovaneAutosaveEvery(300)")
        self.assertTrue(wait_for(lambda: autosave_path(self.s) is not None, 30), "no autosave written")
        path = autosave_path(self.s)
        self.s.sync_script("window.__kestrovaneAutosaveEvery(3600000)")  # no further writes
        time.sleep(1.0)  # a complete write, not one in progress
        self.assertEqual(page_count(path), 2)
        copy = read_bytes(path)

        # The recovery question goes to the real dialog, which stays open until answered; then the
        # close guard's question (Yes, save) and the save dialog are scripted.
        target = os.path.join(self.s.home, "recovered.kestrovane")
        answers(self.s, {"real": True}, True, target)
        web = self.s.web_process_pid()
        self.assertIsNotNone(web, "no web process")
        os.kill(web, signal.SIGKILL)
        # The driver's session ends with the page's web process: from here on the
        # program is watched through its dialogs, its window and its files only.
        self.assertTrue(
            wait_for(lambda: self.s.web_process_pid() not in (None, web), 30),
            "no new web process: the page was not reloaded",
        )
        self.assertTrue(wait_for(lambda: x_windows(TITLE), 90), "the page did not say that it stopped")
        call = dialog_calls(self.s)[0]
        self.assertEqual((call["op"], call["title"], call["kind"]), ("message", TITLE, "warning"))
        self.assertIn("stopped unexpectedly", call["message"])
        self.assertIn("autosaved", call["message"])
        self.assertEqual((call["okLabel"], call["cancelLabel"]), ("Yes", "No"))
        time.sleep(2.0)  # the fresh start has settled with the question open
        self.assertEqual(read_bytes(path), copy, "the autosave copy was replaced before the answer")

        dialog = str(x_windows(TITLE)[0])
        for _ in range(3):
            subprocess.run(["xdotool", "windowfocus", "--sync", dialog], check=True, timeout=10)
            subprocess.run(["xdotool", "key", "--window", dialog, "Return"], check=True, timeout=10)
            if wait_for(lambda: not x_windows(TITLE), 20):
                break
        self.assertFalse(x_windows(TITLE), "the question stayed open")
        self.assertEqual(read_bytes(path), copy)

        # Yes opened the copy as unsaved work without a file of its own: closing asks
        # to save, Save As offers the new project's name, and the file holds both pages.
        time.sleep(2.0)  # the copy is on the canvas
        send_wm_delete(x_windows("KESTROVANE")[0])
        self.assertTrue(
            wait_for(lambda: os.path.exists(target), 60), "closing did not save the recovered work"
        )
        self.assertTrue(wait_for(lambda: not alive(self.pid), 30), "the window did not close after the save")
        calls = dialog_calls(self.s)
        self.assertEqual([c["op"] for c in calls], ["message", "message", "save"])
        self.assertEqual(calls[1]["message"], "You have unsaved changes. Save before closing?")
        self.assertEqual(calls[2]["defaultPath"], "Untitled_Project.kestrovane")
        self.assertEqual(page_count(target), 2)


if __name__ == "__main__":
    unittest.main()
