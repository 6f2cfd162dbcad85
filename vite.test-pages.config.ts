// Builds the test-only pages of tests/browser/pages/ (each an HTML file with its
// own entry script) into dist-test/, next to nothing of the real page.
import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { copyPdfWorker, pdfWriterHelpers } from './vite.config';

const root = resolve(import.meta.dirname, 'tests/browser/pages');
const outDir = resolve(import.meta.dirname, 'dist-test');
const input = Object.fromEntries(
  readdirSync(root)
    .filter((f) => f.endsWith('.html'))
    .map((f) => [f.replace(/\.html$/, ''), resolve(root, f)]),
);

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(import.meta.dirname, 'page/public'),
  resolve: { alias: pdfWriterHelpers },
  plugins: [svelte({ configFile: resolve(import.meta.dirname, 'svelte.config.js') }), copyPdfWorker(outDir)],
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: { input },
  },
});
