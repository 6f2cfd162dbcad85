// In-page part of the canvas benchmarks, plain script for every engine: it runs
// on the canvas test page (window.editor) in Chromium through Playwright and in
// WebKitGTK through bench/webkit-page.c. Every figure here is either a
// requestAnimationFrame interval (the engine's own painting included) or the
// script time of one call; nothing is asserted.
(() => {
  const base = {
    label: '',
    fillColor: 'rgba(255, 176, 32, 0.15)',
    strokeColor: '#FFB020',
    strokeWidth: 2,
    opacity: 1,
    visible: true,
    locked: false,
    unit: 'm',
    createdAt: 1,
    updatedAt: 1,
    measurement: 1,
  };

  /** `n` shape records of the five types spread over a 1200 × 716 canvas. */
  window.mixedShapes = (n) => {
    const shapes = [];
    for (let i = 0; i < n; i++) {
      const x = ((i * 37) % 1100) + 20;
      const y = ((i * 53) % 650) + 20;
      const id = `shape_${i}`;
      switch (i % 5) {
        case 0:
          shapes.push({ ...base, id, type: 'line', start: { x, y }, end: { x: x + 40, y: y + 15 }, length: 1 });
          break;
        case 1:
          shapes.push({
            ...base,
            id,
            type: 'rectangle',
            x,
            y,
            width: 30,
            height: 20,
            rotation: 0,
            area: 1,
            perimeter: 1,
          });
          break;
        case 2:
          shapes.push({
            ...base,
            id,
            type: 'circle',
            center: { x, y },
            radiusX: 12,
            radiusY: 8,
            isEllipse: true,
            area: 1,
            perimeter: 1,
          });
          break;
        case 3:
          shapes.push({
            ...base,
            id,
            type: 'polygon',
            points: [
              { x, y },
              { x: x + 30, y },
              { x: x + 20, y: y + 25 },
              { x, y: y + 20 },
            ],
            closed: true,
            area: 1,
            perimeter: 1,
          });
          break;
        default: {
          const points = Array.from({ length: 40 }, (_, k) => ({ x: x + k, y: y + Math.sin(k / 4) * 6 }));
          shapes.push({
            ...base,
            id,
            type: 'freehand',
            fillColor: 'transparent',
            points,
            path: points.map((p, k) => `${k ? 'L' : 'M'} ${p.x} ${p.y}`).join(' '),
          });
        }
      }
    }
    return shapes;
  };

  window.stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    // the mean too: WebKitGTK's clock gives whole milliseconds, which the median and p95 keep
    const mean = s.reduce((sum, x) => sum + x, 0) / s.length;
    return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], mean, n: s.length };
  };

  const nextFrame = () => new Promise((ok) => requestAnimationFrame(ok));
  const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));

  /**
   * Runs `inputs` one per animation frame and returns the intervals between the
   * frames: each interval holds the input's handling, the redraw it asked for and
   * the engine's painting of that frame.
   */
  async function framed(inputs) {
    const intervals = [];
    let last = await nextFrame();
    for (const input of inputs) {
      input();
      const now = await nextFrame();
      intervals.push(now - last);
      last = now;
    }
    // the frame after the last input, which draws what it asked for
    const now = await nextFrame();
    intervals.push(now - last);
    return intervals;
  }

  /**
   * The zoom gesture's 60 wheel steps about a cursor moving right, each an input
   * that dispatches one wheel event on `target`: in to 6.7×, out to 0.33×, back
   * in to about 0.9×. `box` is the canvas's client rectangle.
   */
  window.wheelSteps = (target, box) =>
    Array.from({ length: 60 }, (_, i) => {
      const deltaY = i < 20 ? -100 : i < 50 ? 100 : -100;
      return () =>
        target.dispatchEvent(
          new WheelEvent('wheel', {
            deltaY,
            clientX: box.left + 300 + i * 5,
            clientY: box.top + 300,
            bubbles: true,
            cancelable: true,
          }),
        );
    });

  /**
   * The middle-button pan: `press` on `layer`, 60 `moves` along a wave and the
   * `release`, each an input; the moves and the release go to the document.
   */
  window.panSteps = (layer, box) => ({
    press: () =>
      layer.dispatchEvent(
        new MouseEvent('mousedown', {
          button: 1,
          buttons: 4,
          clientX: box.left + 600,
          clientY: box.top + 400,
          bubbles: true,
        }),
      ),
    moves: Array.from({ length: 60 }, (_, k) => {
      const i = k + 1;
      const x = box.left + 600 + Math.round(Math.sin(i / 6) * 200);
      const y = box.top + 400 + i * 3;
      return () =>
        document.dispatchEvent(
          new MouseEvent('mousemove', { button: 1, buttons: 4, clientX: x, clientY: y, bubbles: true }),
        );
    }),
    release: () =>
      document.dispatchEvent(
        new MouseEvent('mouseup', { button: 1, clientX: box.left + 600, clientY: box.top + 580, bubbles: true }),
      ),
  });

  function gestureInputs(ed) {
    const layer = ed.canvas.upperCanvasEl;
    const box = layer.getBoundingClientRect();
    const pan = window.panSteps(layer, box);
    // the wheel on the top layer, where a real wheel lands (fabric listens there too)
    return [...window.wheelSteps(layer, box), pan.press, ...pan.moves, pan.release];
  }

  /** Wheel-zoom and pan frames at `count` shapes: one warm-up pass, then `reps` timed ones. */
  window.benchPanZoom = async (count = 2000, reps = 5) => {
    const ed = window.editor;
    ed.addShapeObjects(window.mixedShapes(count));
    ed.canvas.renderAll();
    await framed(gestureInputs(ed));
    const all = [];
    for (let r = 0; r < reps; r++) {
      ed.resetView();
      await pause(400);
      all.push(...(await framed(gestureInputs(ed))));
    }
    return { shapes: ed.getAllShapes().length, frames: window.stats(all) };
  };

  /**
   * An 8-megapixel plan-like PNG (3264 × 2448: white, a grid, some dark bands)
   * made in the page, loaded as the canvas's background; resolves once the
   * canvas has drawn it, with the ms from the load to the frame that drew it.
   */
  async function loadPicture(ed) {
    const c = document.createElement('canvas');
    c.width = 3264;
    c.height = 2448;
    const g = c.getContext('2d');
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, c.width, c.height);
    g.fillStyle = '#909090';
    for (let x = 0; x < c.width; x += 48) g.fillRect(x, 0, 1, c.height);
    for (let y = 0; y < c.height; y += 48) g.fillRect(0, y, c.width, 1);
    for (let y = 0; y < c.height; y += 600) g.fillRect(200, y, 1600, 200);
    const url = c.toDataURL('image/png');
    const t = performance.now();
    ed.loadImage(url);
    while (!ed.canvas.backgroundImage) await new Promise((ok) => setTimeout(ok, 1));
    // the frame that draws it, then the one after, which shows it has been painted
    await nextFrame();
    const drawn = await nextFrame();
    return drawn - t;
  }

  /**
   * Redraws at rest with the 8-megapixel background and `count` shapes: the
   * first drawing of the picture (from loading it to the frame that shows it),
   * then frames each of which sets a new zoom level (as a gesture's end does:
   * the picture and the vectors drawn again at another scale) and frames that
   * redraw the same view.
   */
  window.benchPictureRedraw = async (count = 2000, reps = 5) => {
    const ed = window.editor;
    ed.addShapeObjects(window.mixedShapes(count));
    const first = await loadPicture(ed);
    const levels = [1, 1.5, 2.5, 0.7, 1.2, 3, 0.5, 2];
    const zoomInputs = levels.map((z) => () => ed.zoomToLevel(z));
    const sameInputs = levels.map(() => () => ed.canvas.requestRenderAll());
    await framed(zoomInputs);
    const zoom = [];
    const same = [];
    for (let r = 0; r < reps; r++) {
      zoom.push(...(await framed(zoomInputs)));
      same.push(...(await framed(sameInputs)));
    }
    return { first: window.stats([first]), zoom: window.stats(zoom), same: window.stats(same) };
  };

  /** The wheel-zoom and pan frames of benchPanZoom over the 8-megapixel background. */
  window.benchPanZoomPicture = async (count = 2000, reps = 5) => {
    await loadPicture(window.editor);
    return window.benchPanZoom(count, reps);
  };

  /**
   * The engine's floor: frames each of which changes only a 10 × 10 px patch of
   * the canvas, the least a frame that shows a change can cost in this engine and
   * on this machine, against which the pan/zoom frames can be read.
   */
  window.benchFloor = async (reps = 5) => {
    const ctx = window.editor.canvas.getContext();
    const inputs = Array.from({ length: 120 }, (_, i) => () => {
      ctx.fillStyle = i % 2 ? '#222222' : '#232323';
      ctx.fillRect(0, 0, 10, 10);
    });
    await framed(inputs);
    const all = [];
    for (let r = 0; r < reps; r++) all.push(...(await framed(inputs)));
    return { frames: window.stats(all) };
  };

  /**
   * The snap search per pointer move at `count` shapes, with the line tool: the
   * script time of each move event (search and ring) and how many full redraws of
   * the shapes' layer the moves caused.
   */
  window.benchSnap = async (count = 5000, moves = 200) => {
    const ed = window.editor;
    window.setProps({ currentTool: 'line' });
    ed.addShapeObjects(window.mixedShapes(count));
    ed.canvas.renderAll();
    const layer = ed.canvas.upperCanvasEl;
    const box = layer.getBoundingClientRect();
    let fullRedraws = 0;
    const renderAll = ed.canvas.renderAll;
    ed.canvas.renderAll = function (...args) {
      fullRedraws += 1;
      return renderAll.apply(this, args);
    };
    const move = (i) => {
      // alternately onto a rectangle's corner (snaps) and beside it (no snap)
      const k = 1 + 5 * (i % 200);
      const x = ((k * 37) % 1100) + 20 + (i % 2 ? 3 : 0);
      const y = ((k * 53) % 650) + 20 + (i % 2 ? 2 : 40);
      const t = performance.now();
      layer.dispatchEvent(new MouseEvent('mousemove', { clientX: box.left + x, clientY: box.top + y, bubbles: true }));
      return performance.now() - t;
    };
    for (let i = 0; i < 20; i++) move(i);
    await nextFrame();
    fullRedraws = 0;
    const script = [];
    const inputs = [];
    for (let i = 0; i < moves; i++) inputs.push(() => script.push(move(i)));
    const frames = await framed(inputs);
    ed.canvas.renderAll = renderAll;
    return { shapes: count, moves, script: window.stats(script), frames: window.stats(frames), fullRedraws };
  };

  /** One history step (the snapshot a finished edit takes) and one undo at `count` shapes. */
  window.benchHistory = async (count = 2000, steps = 20) => {
    const ed = window.editor;
    ed.addShapeObjects(window.mixedShapes(count));
    const ids = ed.getAllShapes().map((s) => s.id);
    const step = [];
    const undo = [];
    for (let i = 0; i < steps + 3; i++) {
      let t = performance.now();
      ed.updateShape(ids[(i * 7) % ids.length], { label: `step ${i}` });
      const a = performance.now() - t;
      t = performance.now();
      ed.undo();
      const b = performance.now() - t;
      ed.redo();
      if (i >= 3) {
        step.push(a);
        undo.push(b);
      }
    }
    return { shapes: count, step: window.stats(step), undo: window.stats(undo) };
  };
})();
