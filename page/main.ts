import { mount } from 'svelte';
import './style.css';
import App from './app/App.svelte';
import { offerAutosaveTestPeriod } from './files/autosave';

const target = document.getElementById('app');
if (!target) throw new Error('the element "app" is missing');

offerAutosaveTestPeriod(window);

export default mount(App, { target });
