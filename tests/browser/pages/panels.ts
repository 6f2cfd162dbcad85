// Mounts one panel alone (?panel=tool|layer|status|calibration|properties), records every
// event it raises in window.__events and lets the test set its props.
import { flushSync, mount, type Component } from 'svelte';
import '../../../page/style.css';
import ToolPanel from '../../../page/panels/ToolPanel.svelte';
import LayerPanel from '../../../page/panels/LayerPanel.svelte';
import StatusBar from '../../../page/panels/StatusBar.svelte';
import CalibrationModal from '../../../page/panels/CalibrationModal.svelte';
import PropertiesPanel from '../../../page/panels/PropertiesPanel.svelte';
import { STATUS_SHORTCUTS, TOOL_BUTTONS } from '../../../page/app/panelTexts';
import { reactiveProps } from './panels.state.svelte';

const EVENTS: Record<string, string[]> = {
  tool: ['onToolChange', 'onDefineArea'],
  layer: ['onSelect', 'onToggleVisibility', 'onToggleLock', 'onDelete', 'onReorder'],
  status: [
    'onNew',
    'onOpen',
    'onOpenRecent',
    'onSave',
    'onSaveAs',
    'onShareFile',
    'onPrint',
    'onImport',
    'onRemoveBackground',
    'onUndo',
    'onRedo',
    'onCalibrate',
    'onShowHelp',
  ],
  calibration: ['onConfirm', 'onClose'],
  properties: ['onUpdate', 'onResizeShape', 'onClose'],
};

// What the controller hands a panel from its command table, as App.svelte does.
const FROM_CONTROLLER: Record<string, Record<string, unknown>> = {
  tool: { tools: TOOL_BUTTONS },
  status: { shortcuts: STATUS_SHORTCUTS },
};

type AnyPanel = Component<Record<string, unknown>>;
const COMPONENTS: Record<string, AnyPanel> = {
  tool: ToolPanel as unknown as AnyPanel,
  layer: LayerPanel as unknown as AnyPanel,
  status: StatusBar as unknown as AnyPanel,
  calibration: CalibrationModal as unknown as AnyPanel,
  properties: PropertiesPanel as unknown as AnyPanel,
};

const params = new URLSearchParams(location.search);
const which = params.get('panel') ?? 'tool';
const initial = JSON.parse(params.get('props') ?? '{}') as Record<string, unknown>;

const events: [string, unknown, boolean][] = [];
const handlers = Object.fromEntries(
  (EVENTS[which] ?? []).map((name) => [
    name,
    (arg?: unknown) => {
      // whether the File menu is still on screen when the event arrives
      flushSync();
      const menuShown = document.querySelector('.file-menu') !== null;
      events.push([name, arg === undefined ? null : JSON.parse(JSON.stringify(arg)), menuShown]);
    },
  ]),
);
const props = reactiveProps({ ...FROM_CONTROLLER[which], ...initial, ...handlers });

const target = document.getElementById('app');
if (!target) throw new Error('no #app');
mount(COMPONENTS[which]!, { target, props });

// clicks that reach the window (a row's buttons keep theirs)
let windowClicks = 0;
window.addEventListener('click', () => windowClicks++);

Object.assign(window, {
  __events: events,
  __windowClicks: () => windowClicks,
  __panel: {
    set(patch: Record<string, unknown>) {
      Object.assign(props, patch);
    },
  },
});
document.body.dataset.ready = 'true';
