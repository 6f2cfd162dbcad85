// Lint rules of the page, its tests, benchmarks and build configuration.
// Formatting is Prettier's job (prettier.config.js); nothing here checks layout.
import js from '@eslint/js';
import { defineConfig, globalIgnores } from 'eslint/config';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import { importX } from 'eslint-plugin-import-x';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import svelteParser from 'svelte-eslint-parser';
import ts from 'typescript-eslint';
import svelteConfig from './svelte.config.js';

// The page's layers, lowest first: the folders each folder of page/ may import
// besides its own. The model holds the records and their rules; host and canvas
// are the two things the page talks to; files and output are the project's
// files and documents; view holds pieces of look that several views share; the
// panels show what the controller hands them; app, the controller and the
// root view, may import every folder.
const LAYERS = {
  model: [],
  host: ['model'],
  canvas: ['model'],
  view: ['model'],
  files: ['model', 'host'],
  output: ['model', 'host', 'files', 'view'],
  panels: ['model', 'view'],
};
const PAGE_FOLDERS = [...Object.keys(LAYERS), 'app'];

const layerZones = Object.entries(LAYERS).map(([folder, allowed]) => ({
  target: `page/${folder}`,
  from: PAGE_FOLDERS.filter((other) => other !== folder && !allowed.includes(other)).map((other) => `page/${other}`),
  message: `page/${folder} imports only ${allowed.length ? allowed.map((f) => `page/${f}`).join(', ') : 'its own files'}.`,
}));

// Components read as dependencies get their script parsed as TypeScript, as when linted.
const svelteDependencyParser = {
  meta: svelteParser.meta,
  parseForESLint: (code, options) => svelteParser.parseForESLint(code, { ...options, parser: ts.parser }),
};

export default defineConfig(
  globalIgnores(['dist/', 'dist-test/', 'build/', 'node_modules/', 'test-results/']),
  js.configs.recommended,
  ts.configs.recommended,
  svelte.configs.recommended,
  {
    languageOptions: {
      globals: { ...globals.browser, ...globals.node },
      parserOptions: { extraFileExtensions: ['.svelte'] },
    },
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: './tsconfig.json' })],
      // no-cycle reads every imported file with the parser of its own kind.
      'import-x/parsers-next': [
        { parser: ts.parser, extensions: ['.ts', '.js', '.mjs'] },
        { parser: svelteDependencyParser, extensions: ['.svelte'] },
      ],
    },
    rules: {
      // A module cycle makes the order of evaluation decide what a module sees at load time.
      // A component's own imports count when the component is linted; a cycle through two
      // components is not seen (a component read as a dependency shows no imports).
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      // Parameters keep their names as part of a signature: callbacks and the
      // implementations of an interface take arguments their bodies do not read.
      '@typescript-eslint/no-unused-vars': ['error', { args: 'none', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // Where the page itself imports from: its layers in order, and nothing of the
    // test support. A test may reach higher to drive its module through the
    // controller or a fake, so tests are left out.
    files: ['page/**/*.ts', 'page/**/*.svelte'],
    ignores: ['**/*.test.ts'],
    rules: {
      'import-x/no-restricted-paths': [
        'error',
        {
          basePath: import.meta.dirname,
          zones: [...layerZones, { target: 'page', from: 'tests', message: 'Test support stays out of the page.' }],
        },
      ],
    },
  },
  {
    files: ['**/*.svelte', '**/*.svelte.ts'],
    languageOptions: {
      parserOptions: { parser: ts.parser, svelteConfig },
    },
  },
);
