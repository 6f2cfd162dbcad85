// Mounts CanvasEditor alone in a 1200 × 716 area at the window's top-left and
// exposes it to the tests: window.editor (the class), window.events (every
// raised event as [name, payload]), window.setProps (inputs), window.setArea
// (canvas area size), window.fabric, window.snapSearch (the snap search through
// its grid and as a pass over every object), window.pngRows (the strip PNG writers).
// Query ?page=<json> gives the page at mount.
import { flushSync, mount, type Component } from 'svelte';
import * as fabric from 'fabric';
import CanvasEditorView from '../../../page/canvas/CanvasEditor.svelte';
import type { CanvasEditor } from '../../../page/canvas/CanvasEditor';
import { candidatesOf, findSnapPoint, findSnapPointInAll } from '../../../page/canvas/snapping';
import { reactiveProps } from './canvas.state.svelte';
import { contextToPng, PngRows, pngFileParts } from '../../../page/files/import/pngWrite';

const EVENTS = [
  'onShapeSelect',
  'onShapeProperties',
  'onShapeUpdate',
  'onShapeCreate',
  'onShapesChange',
  'onShapesReordered',
  'onCalibrationPoint',
  'onCalibrationComplete',
  'onToolChange',
  'onMouseCoords',
  'onZoomChange',
  'onPageLoaded',
  'onImageLoaded',
  'onCalibrationChange',
];

const params = new URLSearchParams(location.search);
const page = params.has('page') ? (JSON.parse(params.get('page')!) as Record<string, unknown>) : null;

const events: [string, unknown][] = [];
const handlers = Object.fromEntries(
  EVENTS.map((prop) => {
    const name = prop.slice(2, 3).toLowerCase() + prop.slice(3);
    return [prop, (arg?: unknown) => events.push([name, arg === undefined ? null : JSON.parse(JSON.stringify(arg))])];
  }),
);

const props = reactiveProps({
  currentTool: 'select',
  page,
  calibration: (page?.calibration as unknown) ?? null,
  ...handlers,
});

type AnyComponent = Component<Record<string, unknown>, { getEditor(): CanvasEditor | null }>;
const view = mount(CanvasEditorView as unknown as AnyComponent, { target: document.getElementById('area')!, props });
flushSync();

const w = window as unknown as Record<string, unknown>;
w.editor = view.getEditor();
w.events = events;
w.fabric = fabric;
w.snapSearch = { indexed: findSnapPoint, plain: findSnapPointInAll, candidates: candidatesOf };
w.pngRows = { PngRows, pngFileParts, contextToPng };
w.setProps = (patch: Record<string, unknown>) => {
  Object.assign(props, patch);
  flushSync();
};
// Resizes the canvas area (the canvas follows through its own resizeCanvas).
w.setArea = (width: number, height: number) => {
  const area = document.getElementById('area')!;
  area.style.width = `${width}px`;
  area.style.height = `${height}px`;
  (w.editor as CanvasEditor).resizeCanvas();
};
document.body.dataset.ready = 'true';
