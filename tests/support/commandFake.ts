// A controller fake for the key handler and the palette: state fields as the
// controller holds them, and every operation logged by name.
import type { Shape, ToolId } from '../../page/model';
import type { KeyController } from '../../page/app/keys';
import { FakeCanvas } from './fakes';

export interface FakeCommandApp extends KeyController {
  canvasEditor: FakeCanvas | null;
  log: string[];
  focused: { tagName: string; style?: { opacity?: string }; offsetWidth?: number } | null;
  answers: (boolean | Error)[];
  flushLater(): void;
}

export function fakeCommandApp(): FakeCommandApp {
  const log: string[] = [];
  const pending: (() => unknown)[] = [];
  const op = (name: string) => () => {
    log.push(name);
  };
  const asyncOp = (name: string) => async () => {
    log.push(name);
  };
  const app: FakeCommandApp = {
    log,
    focused: null,
    answers: [],
    canvasEditor: new FakeCanvas(),
    currentTool: 'select' as ToolId,
    selectedShape: null as Shape | null,
    showPropertiesPanel: false,
    isSelectingArea: false,
    isCalibrating: false,
    activePageIndex: 2,
    commandPaletteOpen: false,
    commandInput: '',
    commandInputEl: { focus: op('focus palette input') },
    helpOpen: false,
    focusedElement: () => app.focused,
    showToast: (text) => log.push(`toast ${text}`),
    markDirty: op('markDirty'),
    markSaved: op('markSaved'),
    async askAndRefocus(message, options) {
      log.push(`ask ${message} (${options.title}, ${options.kind})`);
      const answer = app.answers.shift() ?? true;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    wakePointerTracking: op('wakePointerTracking'),
    later: (ms, run) => {
      log.push(`later ${ms}`);
      pending.push(run);
    },
    flushLater: () => {
      for (const run of pending.splice(0)) void run();
    },
    startCalibration: op('startCalibration'),
    cancelCalibration: op('cancelCalibration'),
    newProject: asyncOp('newProject'),
    openProject: asyncOp('openProject'),
    saveProject: asyncOp('saveProject'),
    saveProjectAs: asyncOp('saveProjectAs'),
    importFile: asyncOp('importFile'),
    openPrintDialog: asyncOp('openPrintDialog'),
    quickExportPDF: asyncOp('quickExportPDF'),
    quickExportPNG: asyncOp('quickExportPNG'),
    quickExportCSV: asyncOp('quickExportCSV'),
    quickExportRegion: asyncOp('quickExportRegion'),
    appendPage: op('appendPage'),
    duplicatePage: (i) => log.push(`duplicatePage ${i}`),
    removePage: async (i) => {
      log.push(`removePage ${i}`);
    },
    performUndo: op('performUndo'),
    performRedo: op('performRedo'),
    clearShapes: asyncOp('clearShapes'),
    runCommand: (text) => log.push(`runCommand ${text}`),
  };
  app.canvasEditor!.calls = log;
  return app;
}
