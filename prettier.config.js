// Layout of the page, its tests and benchmarks. The options follow the code as
// it was written by hand: single quotes, semicolons, trailing commas wherever
// allowed, and lines up to 120 characters (the production code keeps to that).
export default {
  printWidth: 120,
  singleQuote: true,
  trailingComma: 'all',
  plugins: ['prettier-plugin-svelte'],
  overrides: [{ files: '*.svelte', options: { parser: 'svelte' } }],
};
