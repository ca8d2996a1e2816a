// The district colours: ten light, clearly different hues (white columns
// stand on them and picked districts' column tops are drawn darker), given
// to the districts so that neighbouring districts differ as much as possible.

import { VISIONS, closestPairs, colourDifference, contrastRatio } from './vision.mjs';
export { rgb } from './vision.mjs';

// Ten light tints found by search-palette.mjs: any two stay at least 16
// CIELAB units apart under normal vision and under protanopia,
// deuteranopia and tritanopia (lib/vision.mjs), every one keeps the names'
// ink at a contrast of 5 or more, and each stands apart from the sea and
// from the white columns.
export const PALETTE = [
  '#b487be', // mauve
  '#8791e1', // periwinkle
  '#96a055', // olive
  '#e67d91', // rose
  '#55cdbe', // teal
  '#f0aa91', // peach
  '#beb9ff', // lavender
  '#f0cd82', // sand
  '#a0ebc3', // mint
  '#f0d2ff', // lilac
];

// The least distance the palette must keep under every vision.
export const MIN_DIFFERENCE = 8;

// Outside the state: a soft grey-blue, lighter than every district colour.
export const BACKGROUND = '#dde4ec';

// The names' ink, and the least contrast (WCAG) it keeps on every
// district colour, as body text needs.
export const INK = '#1f2933';
export const MIN_INK_CONTRAST = 5;

// Throws unless every two palette colours keep MIN_DIFFERENCE under every
// vision and the ink keeps MIN_INK_CONTRAST on each; returns the closest
// pair under each vision (closestPairs).
export function checkPalette(palette = PALETTE) {
  const closest = closestPairs(palette);
  for (const [vision, { distance, pair }] of Object.entries(closest)) {
    if (distance < MIN_DIFFERENCE)
      throw new Error(`${palette[pair[0]]} and ${palette[pair[1]]} are only ${distance.toFixed(1)} apart under ${vision}`);
  }
  for (const colour of palette) {
    const contrast = contrastRatio(colour, INK);
    if (contrast < MIN_INK_CONTRAST) throw new Error(`the names' ink has a contrast of only ${contrast.toFixed(2)} on ${colour}`);
  }
  return closest;
}

// Tries every way of giving the palette to the districts and keeps the one
// whose most similar pair of neighbouring districts, as the reader who
// tells them apart least well sees them, is least similar (ties:
// the larger sum over all neighbouring pairs, then the first found).
// `touching` lists the pairs [d, e] of districts that share a border.
export function assignColours(districtCount, touching) {
  const n = PALETTE.length;
  if (districtCount !== n) throw new Error('one palette colour per district is needed');
  const diff = PALETTE.map((a) => PALETTE.map((b) => Math.min(...VISIONS.map((v) => colourDifference(a, b, v)))));
  let best = null;
  let bestMin = -1;
  let bestSum = -1;
  const perm = [];
  const used = new Array(n).fill(false);
  const search = (d) => {
    if (d === n) {
      let min = Infinity;
      let sum = 0;
      for (const [a, b] of touching) {
        const v = diff[perm[a]][perm[b]];
        min = Math.min(min, v);
        sum += v;
      }
      if (min > bestMin + 1e-9 || (Math.abs(min - bestMin) <= 1e-9 && sum > bestSum + 1e-9)) {
        bestMin = min;
        bestSum = sum;
        best = perm.slice();
      }
      return;
    }
    for (let c = 0; c < n; ++c) {
      if (used[c]) continue;
      used[c] = true;
      perm[d] = c;
      search(d + 1);
      used[c] = false;
    }
  };
  search(0);
  return { colours: best.map((c) => PALETTE[c]), closest: bestMin };
}
