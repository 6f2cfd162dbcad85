// Mounts the print dialog alone, records every event it raises in
// window.__events and lets the test set its props through window.__dialog.
import { mount } from 'svelte';
import '../../../page/style.css';
import PrintModal from '../../../page/output/PrintModal.svelte';
import { reactiveProps } from './panels.state.svelte';

const params = new URLSearchParams(location.search);
const initial = JSON.parse(params.get('props') ?? '{}') as Record<string, unknown>;

const events: [string, unknown][] = [];
const record = (name: string) => (arg?: unknown) =>
  events.push([name, arg === undefined ? null : JSON.parse(JSON.stringify(arg))]);
const props = reactiveProps({ ...initial, onExecute: record('onExecute'), onClose: record('onClose') });

const target = document.getElementById('app');
if (!target) throw new Error('no #app');
mount(PrintModal, { target, props });

Object.assign(window, {
  __events: events,
  __dialog: {
    set(patch: Record<string, unknown>) {
      Object.assign(props, patch);
    },
  },
});
document.body.dataset.ready = 'true';
