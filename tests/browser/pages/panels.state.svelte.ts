// Reactive props for a panel mounted alone: the test changes them through
// window.__panel.set and the mounted component follows.
export function reactiveProps(initial: Record<string, unknown>): Record<string, unknown> {
  const props = $state(initial);
  return props;
}
