// PNG data URLs of large bitmaps without holding up the page: the pixels go to
// a worker that encodes them on an off-screen canvas. Where the engine has no
// off-screen canvas in workers, the page's own canvas encodes (asynchronously
// where the engine allows) and the data URL is read from the result.

interface EncodeAnswer {
  id: number;
  dataUrl?: string;
  error?: string;
  unsupported?: boolean;
}

let encoder: Worker | null = null;
/** False once the worker has said it cannot encode here; then the page encodes. */
let offscreen = typeof OffscreenCanvas !== 'undefined' && typeof createImageBitmap === 'function';
let nextId = 1;
const pending = new Map<number, (answer: EncodeAnswer) => void>();

function worker(): Worker {
  if (encoder) return encoder;
  const w = new Worker(new URL('./pngEncode.worker.ts', import.meta.url), { type: 'module' });
  w.addEventListener('message', (e: MessageEvent<EncodeAnswer>) => {
    pending.get(e.data.id)?.(e.data);
    pending.delete(e.data.id);
  });
  w.addEventListener('error', (e) => {
    // a worker that cannot run answers every waiting request as unable
    for (const [id, answer] of pending) answer({ id, unsupported: true, error: e.message });
    pending.clear();
    encoder = null;
    w.terminate();
  });
  encoder = w;
  return w;
}

async function encodeInWorker(canvas: HTMLCanvasElement): Promise<EncodeAnswer> {
  const bitmap = await createImageBitmap(canvas);
  const id = nextId++;
  return new Promise<EncodeAnswer>((resolve) => {
    pending.set(id, resolve);
    worker().postMessage({ id, bitmap }, [bitmap]);
  });
}

function encodeOnPage(canvas: HTMLCanvasElement): Promise<string> {
  return new Promise<string>((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (!blob) {
        reject(new Error('the page picture could not be encoded'));
        return;
      }
      blobToDataUrl(blob).then(resolve, reject);
    }, 'image/png');
  });
}

/** The data URL of a blob's bytes, with the blob's media type. */
export function blobToDataUrl(blob: Blob): Promise<string> {
  return new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error('the bytes could not be read'));
    reader.readAsDataURL(blob);
  });
}

/** Where PNG encoding happens now: "worker" or "page". */
export function encoderPlace(): 'worker' | 'page' {
  return offscreen ? 'worker' : 'page';
}

/** The canvas's pixels as a PNG data URL. */
export async function encodePng(canvas: HTMLCanvasElement): Promise<string> {
  if (offscreen) {
    const answer = await encodeInWorker(canvas);
    if (answer.dataUrl) return answer.dataUrl;
    if (!answer.unsupported) throw new Error(answer.error ?? 'the page picture could not be encoded');
    console.info('[Import] PNG encoding moves to the page:', answer.error);
    offscreen = false;
  }
  return encodeOnPage(canvas);
}
