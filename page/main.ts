import { mount } from 'svelte';
import './style.css';
import App from './app/App.svelte';

const target = document.getElementById('app');
if (!target) throw new Error('the element "app" is missing');

export default mount(App, { target });
