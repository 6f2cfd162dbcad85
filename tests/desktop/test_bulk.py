"""File contents between page and host as in-memory files, through the web
process's extension that the build puts beside the program (build/webext/).

The page's own document gets window.__kestrovaneBulk__ (take, open, put); the host
checks the key and the tokens as it does for the scheme's bulk addresses. A
program without the extension beside it falls back to those addresses.
"""
import hashlib
import os
import shutil
import tempfile
import unittest

import driver
from driver import Session

# Runs in the page: `bytes` of every value (a pattern of `size` bytes).
PATTERN = """
const pattern = (size) => {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 7 + (i >> 12)) & 255;
  return bytes;
};
const call = (module, op, args) => new Promise((resolve) => {
  const id = Math.floor(Math.random() * 1e9);
  document.addEventListener('kestrovane:response', function on(e) {
    const answer = JSON.parse(e.detail);
    if (answer.id !== id) return;
    document.removeEventListener('kestrovane:response', on);
    resolve(answer);
  });
  document.dispatchEvent(new CustomEvent('kestrovane:request', { detail: JSON.stringify(
    { key: window.__KESTROVANE__.key, id, module, op, args }) }));
});
const bulk = window.__kestrovaneBulk__;
const key = window.__KESTROVANE__.key;
const put = (k, bytes) => new Promise((resolve) => bulk.put(k, bytes, (error, token) => resolve({ error, token })));
const take = (token) => new Promise((resolve) => bulk.take(token, (error, buffer) => resolve({ error, buffer })));
const open = (token) => new Promise((resolve) => bulk.open(token, (error, file) => resolve({ error, file })));
"""


NOT_BYTES = "the bytes to save must be a Uint8Array, an ArrayBuffer or an array of them"


def pattern(size):
    return bytes(((i * 7 + (i >> 12)) & 255) for i in range(size))


class InMemoryTransfers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session()
        cls.files = tempfile.mkdtemp(prefix="kestrovane-bulk-")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        shutil.rmtree(cls.files, ignore_errors=True)

    def test_only_the_pages_own_document_gets_the_helper_and_cannot_replace_it(self):
        seen = self.s.script(
            """
          const bulk = window.__kestrovaneBulk__;
          const state = { kind: typeof bulk, frozen: Object.isFrozen(bulk),
                          take: typeof bulk.take, open: typeof bulk.open, put: typeof bulk.put };
          window.__kestrovaneBulk__ = null;
          state.kept = window.__kestrovaneBulk__ === bulk;
          const frame = document.createElement('iframe');
          frame.srcdoc = '<p>frame</p>';
          frame.onload = () => {
            state.inFrame = Object.getOwnPropertyDescriptor(frame.contentWindow, '__kestrovaneBulk__') !== undefined;
            frame.remove();
            done(state);
          };
          document.body.appendChild(frame);"""
        )
        self.assertEqual(
            seen,
            {
                "kind": "object",
                "frozen": True,
                "take": "function",
                "open": "function",
                "put": "function",
                "kept": True,
                "inFrame": False,
            },
        )

    def test_bytes_of_every_value_go_to_disk_and_back_intact(self):
        size = 9 * 1024 * 1024 + 3  # larger than one copy step, not a multiple of a page
        target = os.path.join(self.files, "plan.kestrovane")
        result = self.s.script(
            PATTERN
            + """
          (async () => {
            const [size, target] = arguments;
            const up = await put(key, pattern(size));
            if (up.error) return done({ put: up.error });
            const written = await call('fs', 'writeFile', { path: target, bulk: up.token });
            const again = await call('fs', 'writeFile', { path: target, bulk: up.token });
            const read = await call('fs', 'readFile', { path: target });
            const down = await take(read.value.bulk);
            const back = new Uint8Array(down.buffer);
            const expected = pattern(size);
            let same = back.length === size;
            for (let i = 0; same && i < size; i++) same = back[i] === expected[i];
            back[0] ^= 1;  // the page may change what it got
            const reused = await take(read.value.bulk);
            done({ written: written.ok, again: again.error === `the bulk token \\`${up.token}\\` is unknown, used or expired`,
                   isBuffer: down.buffer instanceof ArrayBuffer, same, reused });
          })();""",
            size,
            target,
            timeout=120,
        )
        self.assertEqual(
            result,
            {
                "written": True,
                "again": True,
                "isBuffer": True,
                "same": True,
                "reused": {"error": "unknown, used or expired bulk token", "buffer": None},
            },
        )
        with open(target, "rb") as f:
            on_disk = f.read()
        self.assertEqual(hashlib.sha256(on_disk).hexdigest(), hashlib.sha256(pattern(size)).hexdigest())
        self.assertEqual(os.listdir(self.files), ["plan.kestrovane"])

    def test_a_file_kept_open_is_read_a_range_at_a_time(self):
        size = 5 * 1024 * 1024 + 5
        source = os.path.join(self.files, "opened.kestrovane")
        with open(source, "wb") as f:
            f.write(pattern(size))
        result = self.s.script(
            PATTERN
            + """
          (async () => {
            const read = await call('fs', 'readFile', { path: arguments[0] });
            const { error, file } = await open(read.value.bulk);
            if (error) return done({ error });
            const expected = pattern(file.size);
            const same = (start, end) => {
              const got = new Uint8Array(file.read(start, end));
              return got.length === end - start && got.every((b, i) => b === expected[start + i]);
            };
            const refused = (...range) => { try { file.read(...range); return null; } catch (e) { return String(e.message || e); } };
            const first = new Uint8Array(file.read(0, 4));
            first[0] ^= 1;  // the page may change what it got
            const state = {
              frozen: Object.isFrozen(file), size: file.size,
              ranges: [same(0, 10), same(1234567, 3456789), same(file.size - 3, file.size), same(0, file.size),
                       file.read(7, 7).byteLength === 0, same(0, 4)],
              refused: [refused(5, 2), refused(-1, 1), refused(0, file.size + 1), refused(0.5, 2), refused('a', 2)],
              takenAgain: (await take(read.value.bulk)).error,
            };
            file.close();
            file.close();
            state.closed = refused(0, 1);
            done(state);
          })();""",
            source,
            timeout=120,
        )
        outside = "the range lies outside the file"
        self.assertEqual(
            result,
            {
                "frozen": True,
                "size": size,
                "ranges": [True] * 6,
                "refused": [outside] * 5,
                "takenAgain": "unknown, used or expired bulk token",
                "closed": "the file has been closed",
            },
        )
        os.remove(source)

    def test_the_parts_of_a_file_are_written_one_after_the_other(self):
        target = os.path.join(self.files, "parts.bin")
        result = self.s.script(
            PATTERN
            + """
          (async () => {
            const whole = pattern(3 * 1024 * 1024);
            // a view into the middle of a buffer, a bare ArrayBuffer, an empty part
            const parts = [whole.subarray(0, 10), whole.slice(10, 2000000).buffer, new Uint8Array(0),
                           whole.subarray(2000000)];
            const up = await put(key, parts);
            const written = await call('fs', 'writeFile', { path: arguments[0], bulk: up.token });
            done({ error: up.error, written: written.ok });
          })();""",
            target,
        )
        self.assertEqual(result, {"error": None, "written": True})
        with open(target, "rb") as f:
            self.assertEqual(f.read(), pattern(3 * 1024 * 1024))
        os.remove(target)

    def test_refusals_reach_the_page_as_texts(self):
        result = self.s.script(
            PATTERN
            + """
          (async () => {
            const wrongKey = await put('0'.repeat(32), new Uint8Array([1, 2]));
            const notBytes = await put(key, 'text');
            const badPart = await put(key, [new Uint8Array([1]), 'text']);
            const unknown = await take('f'.repeat(32));
            let thrown = null;
            try { bulk.take('x', 'not a function'); } catch (e) { thrown = String(e.message || e); }
            const empty = await put(key, new Uint8Array(0));
            done({ wrongKey, notBytes, badPart, unknown: unknown.error, thrown, empty: typeof empty.token });
          })();"""
        )
        self.assertEqual(
            result,
            {
                "wrongKey": {"error": "wrong key", "token": None},
                "notBytes": {"error": NOT_BYTES, "token": None},
                "badPart": {"error": NOT_BYTES, "token": None},
                "unknown": "unknown, used or expired bulk token",
                "thrown": "the last argument must be a function",
                "empty": "string",
            },
        )


class WithoutTheExtension(unittest.TestCase):
    def test_the_program_alone_falls_back_to_the_scheme_and_says_so(self):
        alone = tempfile.mkdtemp(prefix="kestrovane-alone-")
        program = os.path.join(alone, "kestrovane")
        shutil.copy2(driver.PROGRAM, program)
        saved = driver.PROGRAM
        driver.PROGRAM = program
        try:
            s = Session()
        finally:
            driver.PROGRAM = saved
        try:
            self.assertEqual(s.sync_script("return typeof window.__kestrovaneBulk__"), "undefined")
            target = os.path.join(alone, "plan.txt")
            answer = s.call("fs", "writeFile", {"path": target, "bulk": s.upload("by the scheme")})
            self.assertTrue(answer["ok"], answer)
            with open(target, encoding="utf-8") as f:
                self.assertEqual(f.read(), "by the scheme")
            with open(s.log.name, encoding="utf-8", errors="replace") as f:
                self.assertIn(
                    "libkestrovane_bulk.so is missing; large files will load and save slowly", f.read()
                )
        finally:
            s.close()
            shutil.rmtree(alone, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
