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
    files: ['**/*.svelte', '**/*.svelte.ts'],
    languageOptions: {
      parserOptions: { parser: ts.parser, svelteConfig },
    },
  },
);
