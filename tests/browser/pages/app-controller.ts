// The whole application, as the program's entry mounts it, with its controller
// handed to the test as window.__app (for states no finished flow reaches yet,
// such as a page with a background picture or the busy layer).
import { mount } from 'svelte';
import '../../../page/style.css';
import App from '../../../page/app/App.svelte';
import type { AppController } from '../../../page/app/controller.svelte';

declare global {
  interface Window {
    __app?: AppController;
  }
}

const app = mount(App, { target: document.getElementById('app')! });
window.__app = app.getController();
