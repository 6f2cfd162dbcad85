// Encodes a bitmap as a PNG data URL on an off-screen canvas, away from the
// page's thread. Answers { id, dataUrl }, or { id, error } and, when this
// engine cannot encode in a worker at all, unsupported: true.
/// <reference lib="webworker" />
export {};

declare const self: DedicatedWorkerGlobalScope;

self.addEventListener('message', async (e: MessageEvent<{ id: number; bitmap: ImageBitmap }>) => {
  const { id, bitmap } = e.data;
  if (typeof OffscreenCanvas === 'undefined' || typeof FileReaderSync === 'undefined') {
    bitmap.close();
    self.postMessage({ id, unsupported: true, error: 'no off-screen canvas in workers' });
    return;
  }
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', { alpha: false });
    if (!context) {
      self.postMessage({ id, unsupported: true, error: 'no 2D context on an off-screen canvas' });
      return;
    }
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    canvas.width = 0;
    canvas.height = 0;
    self.postMessage({ id, dataUrl: new FileReaderSync().readAsDataURL(blob) });
  } catch (err) {
    bitmap.close();
    self.postMessage({ id, error: String(err) });
  }
});
