import { defineConfig, type Plugin } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { copyFileSync, mkdirSync } from 'node:fs';
import { resolve } from 'node:path';

const root = resolve(import.meta.dirname, 'page');
const outDir = resolve(import.meta.dirname, 'dist');

/** The PDF rasteriser's worker is served as "/pdf.worker.min.js", next to index.html. */
export function copyPdfWorker(outDir: string): Plugin {
  return {
    name: 'kestrovane-pdf-worker',
    apply: 'build',
    writeBundle() {
      mkdirSync(outDir, { recursive: true });
      copyFileSync(
        resolve(import.meta.dirname, 'node_modules/pdfjs-dist/build/pdf.worker.min.mjs'),
        resolve(outDir, 'pdf.worker.min.js'),
      );
    },
  };
}

/** The PDF writer's optional helpers, never loaded by the report, resolve to one stand-in. */
const absentHelper = resolve(import.meta.dirname, 'absentHelper.ts');
export const pdfWriterHelpers = {
  html2canvas: absentHelper,
  dompurify: absentHelper,
  canvg: absentHelper,
};

/**
 * The drawing library as its package's "es" entry: one module file per part,
 * so that the build keeps only the parts the page uses (its main entry is one
 * file that holds all of it, text, filters and SVG reading included). Every
 * build and test takes the same entry, so there is one copy of its classes.
 */
export const drawingLibraryParts = [{ find: /^fabric$/, replacement: 'fabric/es' }];

/** The aliases of every build of the page and its tests. */
export const pageAliases = [
  ...Object.entries(pdfWriterHelpers).map(([find, replacement]) => ({ find, replacement })),
  ...drawingLibraryParts,
];

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(root, 'public'),
  resolve: { alias: pageAliases },
  plugins: [svelte({ configFile: resolve(import.meta.dirname, 'svelte.config.js') }), copyPdfWorker(outDir)],
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // The host embeds these files as they are; no source maps.
    sourcemap: false,
    // One style sheet, loaded with the page: a part loaded later (see
    // page/app/lazy.ts) brings no style of its own to wait for.
    cssCodeSplit: false,
  },
});
