// Stands in for the PDF writer's optional helpers (HTML capture, SVG drawing,
// HTML sanitising). The writer loads them only on its HTML and SVG paths, which
// the report never takes; without this stand-in the build would still emit and
// embed about 380 KB of them.
export default function absentHelper(): never {
  throw new Error('This helper of the PDF writer is not part of the program');
}
