// The stand-in of a flow that is wired to its trigger but not built yet: it
// logs its name and changes nothing.
export function notYet(name: string): void {
  console.info(`[App] ${name}: not available yet`);
}
