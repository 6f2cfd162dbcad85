// Test doubles for the controller's unit tests: a canvas editor that keeps a
// shape list and a history the way the real one reports them, a scripted host,
// and the few window and document members the controller touches.
import type { ProjectPage, Shape } from '../model';
import type { CanvasApi, CloseRequest, ControllerDeps, ControllerHost } from './controller.svelte';

export interface FakeCanvasEvents {
  onShapesChange?: (shapes: Shape[]) => void;
}

export class FakeCanvas implements CanvasApi {
  shapes: Shape[] = [];
  width = 1200;
  height = 716;
  zoom = 100;
  loaded: ProjectPage[] = [];
  calls: string[] = [];
  private history: Shape[][] = [[]];
  private at = 0;
  private saved = 0;

  constructor(private readonly events: FakeCanvasEvents = {}) {}

  /** A history step, as drawing or deleting gives one. */
  push(shapes: Shape[]): void {
    this.shapes = shapes;
    this.history = [...this.history.slice(0, this.at + 1), structuredClone(shapes)];
    this.at = this.history.length - 1;
    this.events.onShapesChange?.(this.shapes);
  }

  getZoomLevel(): number {
    return this.zoom;
  }
  undo(): boolean {
    if (this.at <= 0) return false;
    this.at -= 1;
    this.shapes = structuredClone(this.history[this.at]);
    this.events.onShapesChange?.(this.shapes);
    return true;
  }
  redo(): boolean {
    if (this.at >= this.history.length - 1) return false;
    this.at += 1;
    this.shapes = structuredClone(this.history[this.at]);
    this.events.onShapesChange?.(this.shapes);
    return true;
  }
  markHistorySaved(): void {
    this.calls.push('markHistorySaved');
    this.saved = this.at;
  }
  isAtSavedState(): boolean {
    return this.at === this.saved;
  }
  selectShape(id: string): void {
    this.calls.push(`selectShape ${id}`);
  }
  deleteShape(id: string): void {
    this.push(this.shapes.filter((s) => s.id !== id));
  }
  clearAllShapes(): void {
    this.push([]);
  }
  updateShape(id: string): void {
    this.calls.push(`updateShape ${id}`);
  }
  resizeShape(): void {
    this.calls.push('resizeShape');
  }
  toggleShapeVisibility(id: string): void {
    this.calls.push(`toggleShapeVisibility ${id}`);
  }
  toggleShapeLock(id: string): void {
    this.calls.push(`toggleShapeLock ${id}`);
  }
  reorderShapes(ids: string[]): void {
    this.calls.push(`reorderShapes ${ids.join(',')}`);
  }
  clearBackground(): void {
    this.calls.push('clearBackground');
  }
  getCanvasWidth(): number {
    return this.width;
  }
  getCanvasHeight(): number {
    return this.height;
  }
  loadPage(page: ProjectPage): void {
    this.loaded.push(page);
    this.shapes = structuredClone(page.shapes);
    this.history = [structuredClone(this.shapes)];
    this.at = 0;
    this.saved = 0;
    this.zoom = 100;
  }
  startCalibrationMode(): void {
    this.calls.push('startCalibrationMode');
  }
  cancelCalibrationMode(): void {
    this.calls.push('cancelCalibrationMode');
  }
  setCalibration(): void {
    this.calls.push('setCalibration');
  }
  getAllShapes(): Shape[] {
    return structuredClone(this.shapes);
  }
}

export interface FakeHost extends ControllerHost {
  answers: unknown[];
  asked: { message: string; title: string; kind: string }[];
  focusCalls: number;
  closeHandler: ((request: CloseRequest) => unknown) | null;
  unlistened: number;
}

/** Answers questions from `answers` in turn (an Error rejects); Yes when they run out. */
export function fakeHost(answers: unknown[] = []): FakeHost {
  const host: FakeHost = {
    answers,
    asked: [],
    focusCalls: 0,
    closeHandler: null,
    unlistened: 0,
    async ask(message, options) {
      host.asked.push({ message, ...options });
      const answer = host.answers.length ? host.answers.shift() : true;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    async focusWindow() {
      host.focusCalls += 1;
    },
    async onCloseRequested(handler) {
      host.closeHandler = handler;
      return () => {
        host.unlistened += 1;
      };
    },
  };
  return host;
}

type Listener = (event: unknown) => void;

/** The window and document members the controller uses, with listener bookkeeping. */
export function fakeDom(innerWidth = 1200) {
  const listeners = new Map<string, Set<Listener>>();
  const add = (type: string, fn: Listener) => {
    if (!listeners.has(type)) listeners.set(type, new Set());
    listeners.get(type)!.add(fn);
  };
  const remove = (type: string, fn: Listener) => listeners.get(type)?.delete(fn);
  const body = {
    style: { pointerEvents: '' },
    tabIndex: 0,
    focused: 0,
    appended: 0,
    appendChild() {
      body.appended += 1;
    },
    focus() {
      body.focused += 1;
    },
  };
  const win = { innerWidth, addEventListener: add, removeEventListener: remove };
  const doc = {
    body,
    visibilityState: 'visible',
    addEventListener: add,
    removeEventListener: remove,
    createElement: () => ({ style: {}, offsetWidth: 0, remove() {} }),
  };
  const count = () => [...listeners.values()].reduce((n, s) => n + s.size, 0);
  const deps: Pick<ControllerDeps, 'window' | 'document' | 'storage'> = {
    window: win as unknown as Window,
    document: doc as unknown as Document,
    storage: null,
  };
  return { deps, body, win, listeners, count };
}
