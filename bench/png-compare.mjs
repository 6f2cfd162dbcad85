// Compares the pixels of two 8-bit RGB or RGBA PNG files (any row filters,
// no interlacing), decoded by png-decode.mjs: prints "identical pixels", or
// how many samples differ and by how much at most.
// Run: node bench/png-compare.mjs A.png B.png
import { readFileSync } from 'node:fs';
import { decodePng } from './png-decode.mjs';

const [a, b] = process.argv.slice(2).map((path) => decodePng(readFileSync(path), path));
if (a.width !== b.width || a.height !== b.height) {
  console.log(`sizes differ: ${a.width} x ${a.height} against ${b.width} x ${b.height}`);
} else {
  let differ = 0;
  let worst = 0;
  for (let i = 0; i < a.rgba.length; i++) {
    if (a.rgba[i] !== b.rgba[i]) {
      differ += 1;
      worst = Math.max(worst, Math.abs(a.rgba[i] - b.rgba[i]));
    }
  }
  console.log(differ === 0 ? 'identical pixels' : `${differ} of ${a.rgba.length} samples differ, by at most ${worst}`);
}
