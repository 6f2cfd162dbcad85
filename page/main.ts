import { mount } from 'svelte';
import './style.css';
import App from './app/App.svelte';
import { offerAutosaveTestPeriod } from './files/autosave';

// Moments of the start, left as User Timing marks for bench/host-launch.py; nothing in the program reads them.
// Module scripts run in order, so this one runs once every module the page starts with has run.
performance.mark('page modules evaluated');

const target = document.getElementById('app');
if (!target) throw new Error('the element "app" is missing');

offerAutosaveTestPeriod(window);

const app = mount(App, { target });
performance.mark('page mounted');
export default app;
