#!/usr/bin/env python3
"""50 MB through the bridge, both ways bytes can travel: written and read back
through the web process's extension (in-memory files) and through the
scheme's bulk addresses, against fetching the same bytes from a scheme URL.

Inside the running program (started with its test switch through
WebKitWebDriver), the page makes 50 MB of bytes and then times:
  write  = upload + fs.writeFile                  (bytes on disk, atomically)
           (extension: __kestrovaneBulk__.put; scheme: POST to /__bulk/upload)
  read   = fs.readFile + taking its token         (bytes back in the page)
           (extension: __kestrovaneBulk__.take; scheme: GET of /__bulk/<token>)
  fetch  = GET of the same bytes from a scheme URL alone (a prepared token)

Run under a display: xvfb-run -a -s "-screen 0 1600x1000x24" bench/host-bulk.py [MB]
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
from driver import Session  # noqa: E402

MB = int(sys.argv[1]) if len(sys.argv) > 1 else 50
os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")

SCRIPT = """
const [size, path] = arguments;
const key = window.__KESTROVANE__.key;
let next = 1;
const call = (module, op, args) => new Promise((resolve, reject) => {
  const id = 1e6 + next++;
  document.addEventListener('kestrovane:response', function on(e) {
    const a = JSON.parse(e.detail);
    if (a.id !== id) return;
    document.removeEventListener('kestrovane:response', on);
    a.ok ? resolve(a.value) : reject(new Error(a.error));
  });
  document.dispatchEvent(new CustomEvent('kestrovane:request',
    { detail: JSON.stringify({ key, id, module, op, args }) }));
});
const native = window.__kestrovaneBulk__;
const viaNative = (start) => new Promise((resolve, reject) =>
  start((error, value) => (error ? reject(new Error(error)) : resolve(value))));
const ways = {
  scheme: {
    upload: async (bytes) => (await fetch('/__bulk/upload',
      { method: 'POST', body: bytes, headers: { 'X-Kestrovane-Key': key } })).text(),
    take: async (token) => (await fetch('/__bulk/' + token)).arrayBuffer(),
  },
  extension: native && {
    upload: (bytes) => viaNative((done) => native.put(key, bytes, done)),
    take: (token) => viaNative((done) => native.take(token, done)),
  },
};
(async () => {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
  const result = {};
  let same = true;
  for (const [name, way] of Object.entries(ways)) {
    if (!way) continue;
    let t = performance.now();
    const token = await way.upload(bytes);
    await call('fs', 'writeFile', { path, bulk: token });
    const write = performance.now() - t;
    t = performance.now();
    const read = await call('fs', 'readFile', { path });
    const back = new Uint8Array(await way.take(read.bulk));
    result[name] = { write, read: performance.now() - t };
    same = same && back.length === size && back[4096] === bytes[4096];
  }
  let t;
  const prepared = await call('fs', 'readFile', { path });
  t = performance.now();
  const fetched = new Uint8Array(await (await fetch('/__bulk/' + prepared.bulk)).arrayBuffer());
  const fetchMs = performance.now() - t;
  same = same && fetched.length === size;
  done({ ways: result, fetch: fetchMs, same });
})().catch(e => done({ error: String(e) }));
"""

if __name__ == "__main__":
    folder = tempfile.mkdtemp(prefix="kestrovane-bench-")
    path = os.path.join(folder, "bulk.bin")
    s = Session()
    try:
        r = s.script(SCRIPT, MB * 1024 * 1024, path, timeout=300)
    finally:
        s.close()
    if "error" in r:
        sys.exit(f"failed: {r['error']}")
    on_disk = os.path.getsize(path)
    os.remove(path)
    os.rmdir(folder)

    def rate(ms):
        return f"{MB / (ms / 1000):7.0f} MB/s"

    print(f"{MB} MB, bytes on disk {on_disk}, read back intact: {r['same']}")
    if "extension" not in r["ways"]:
        print("(no web-process extension beside the program: the scheme only)")
    for name, w in r["ways"].items():
        print(f"{name + ':':10} write (upload + fs.writeFile)    {w['write']:8.0f} ms  {rate(w['write'])}")
        print(f"{'':10} read  (fs.readFile + take)      {w['read']:8.0f} ms  {rate(w['read'])}")
        print(f"{'':10} write + read                    {w['write'] + w['read']:8.0f} ms")
    print(f"scheme URL fetch of the same bytes          {r['fetch']:8.0f} ms  {rate(r['fetch'])}")
