// Reactive props for the canvas mounted alone; the test changes them through window.setProps.
export function reactiveProps(initial: Record<string, unknown>): Record<string, unknown> {
  const props = $state(initial);
  return props;
}
