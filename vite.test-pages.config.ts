// Builds the test-only pages of tests/browser/pages/ (each an HTML file with its
// own entry script) into dist-test/, next to nothing of the real page.
import { defineConfig, type Plugin } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { copyPdfWorker, pageAliases } from './vite.config';

const root = resolve(import.meta.dirname, 'tests/browser/pages');
const outDir = resolve(import.meta.dirname, 'dist-test');
const input = Object.fromEntries(
  readdirSync(root)
    .filter((f) => f.endsWith('.html'))
    .map((f) => [f.replace(/\.html$/, ''), resolve(root, f)]),
);

/** Where a test page takes the real page's base style. */
const BASE_STYLE_MARK = '<!-- base style of page/index.html -->';

/**
 * The real page's inline base style (resets, a full-window body), taken from
 * page/index.html and put in place of BASE_STYLE_MARK, so that the test pages
 * start from the same look as the program's page and no copy of it can drift.
 */
function baseStyle(): Plugin {
  const page = readFileSync(resolve(import.meta.dirname, 'page/index.html'), 'utf8');
  const style = /<style\b[^>]*>[\s\S]*?<\/style>/.exec(page)?.[0];
  if (!style) throw new Error('page/index.html holds no <style> block');
  return {
    name: 'kestrovane-base-style',
    transformIndexHtml: { order: 'pre', handler: (html) => html.replace(BASE_STYLE_MARK, style) },
  };
}

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(import.meta.dirname, 'page/public'),
  resolve: { alias: pageAliases },
  plugins: [
    svelte({ configFile: resolve(import.meta.dirname, 'svelte.config.js') }),
    copyPdfWorker(outDir),
    baseStyle(),
  ],
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: { input },
  },
});
