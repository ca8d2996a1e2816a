// Searches for ten district colours that stay apart for every reader: the
// largest least CIELAB distance between any two of them under normal
// vision, protanopia, deuteranopia and tritanopia (lib/vision.mjs), among
// light sRGB colours on which the map's dark names read well and which
// stand apart from the sea and from the white columns. Prints the palette
// for lib/colours.mjs. Deterministic (a fixed seed); takes a minute or two.
//
// Usage: cd tools/geo && node search-palette.mjs

import { VISIONS, labSeen, contrastRatio } from './lib/vision.mjs';
import { BACKGROUND, INK, MIN_INK_CONTRAST } from './lib/colours.mjs';

const COUNT = 10;
const STEP = 5; // sRGB grid of the candidates
const MAX_CHROMA = 45; // light tints, not loud ones
const MIN_CHROMA = 18; // each a hue, none a grey
const MIN_FROM_SURROUNDINGS = 12; // from the sea and from white, in every vision
const MAX_LIGHTNESS = 88; // white columns show on every district

const hex = (c) => '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
const dist = (p, q) => Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);

function candidates() {
  const around = [BACKGROUND, '#ffffff'].map((h) => VISIONS.map((v) => labSeen([1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16)), v)));
  const out = [];
  for (let r = 0; r <= 255; r += STEP)
    for (let g = 0; g <= 255; g += STEP)
      for (let b = 0; b <= 255; b += STEP) {
        const c = [r, g, b];
        const labs = VISIONS.map((v) => labSeen(c, v));
        const chroma = Math.hypot(labs[0][1], labs[0][2]);
        if (chroma > MAX_CHROMA || chroma < MIN_CHROMA || labs[0][0] > MAX_LIGHTNESS) continue;
        if (contrastRatio(hex(c), INK) < MIN_INK_CONTRAST) continue;
        if (around.some((a) => labs.some((l, k) => dist(l, a[k]) < MIN_FROM_SURROUNDINGS))) continue;
        out.push({ c, labs });
      }
  return out;
}

// The least distance of a set under every vision, and the sum of the ten
// least as a tie-break that keeps the rest apart too.
function score(set) {
  const ds = [];
  for (let i = 0; i < set.length; ++i)
    for (let j = i + 1; j < set.length; ++j)
      for (let k = 0; k < VISIONS.length; ++k) ds.push(dist(set[i].labs[k], set[j].labs[k]));
  ds.sort((a, b) => a - b);
  return { least: ds[0], tail: ds.slice(0, 10).reduce((s, d) => s + d, 0) };
}
const better = (a, b) => a.least > b.least + 1e-9 || (Math.abs(a.least - b.least) <= 1e-9 && a.tail > b.tail + 1e-9);

let seed = 20240917;
const random = () => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed / 2147483648;
};

function main() {
  const pool = candidates();
  console.error(`${pool.length} candidates`);
  let best = null;
  for (let restart = 0; restart < 12; ++restart) {
    let set = Array.from({ length: COUNT }, () => pool[Math.floor(random() * pool.length)]);
    let s = score(set);
    for (let round = 0; round < 60; ++round) {
      let improved = false;
      for (let i = 0; i < COUNT; ++i) {
        for (let tries = 0; tries < 400; ++tries) {
          const trial = set.slice();
          trial[i] = pool[Math.floor(random() * pool.length)];
          const t = score(trial);
          if (better(t, s)) {
            set = trial;
            s = t;
            improved = true;
          }
        }
      }
      if (!improved) break;
    }
    console.error(`restart ${restart}: least ${s.least.toFixed(2)}`);
    if (!best || better(s, best.s)) best = { set, s };
  }
  const sorted = best.set.slice().sort((a, b) => a.labs[0][0] - b.labs[0][0]);
  console.log(`least distance under every vision: ${best.s.least.toFixed(2)}`);
  for (const { c, labs } of sorted)
    console.log(`  '${hex(c)}', // L* ${labs[0][0].toFixed(1)}, a* ${labs[0][1].toFixed(1)}, b* ${labs[0][2].toFixed(1)}`);
}

main();
