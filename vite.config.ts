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

export default defineConfig({
  root,
  base: '/',
  publicDir: resolve(root, 'public'),
  resolve: { alias: pdfWriterHelpers },
  plugins: [svelte({ configFile: resolve(import.meta.dirname, 'svelte.config.js') }), copyPdfWorker(outDir)],
  build: {
    outDir,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // The host embeds these files as they are; no source maps.
    sourcemap: false,
  },
});
