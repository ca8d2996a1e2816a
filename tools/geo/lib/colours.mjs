// The district colours: ten light, clearly different hues (white columns
// stand on them and picked districts' column tops are drawn darker), given
// to the districts so that neighbouring districts differ as much as possible.

// Light tints from the ColorBrewer qualitative sets, none close to the
// background or to each other.
export const PALETTE = [
  '#8dd3c7', // teal
  '#fdb462', // orange
  '#bebada', // lavender
  '#fb8072', // salmon
  '#80b1d3', // blue
  '#b3de69', // green
  '#f4a9ca', // pink
  '#bc80bd', // purple
  '#e5c494', // tan
  '#f4d35e', // yellow
];

// Outside the state: a soft grey-blue, lighter than every district colour.
export const BACKGROUND = '#dde4ec';

export function rgb(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

// CIE L*a*b* of an sRGB colour (D65 white).
function lab(hex) {
  const [r, g, b] = rgb(hex).map((v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  const xyz = [
    (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047,
    0.2126 * r + 0.7152 * g + 0.0722 * b,
    (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883,
  ].map((t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116));
  return [116 * xyz[1] - 16, 500 * (xyz[0] - xyz[1]), 200 * (xyz[1] - xyz[2])];
}

export function colourDifference(a, b) {
  const [p, q] = [lab(a), lab(b)];
  return Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Tries every way of giving the palette to the districts and keeps the one
// whose most similar pair of neighbouring districts is least similar (ties:
// the larger sum over all neighbouring pairs, then the first found).
// `touching` lists the pairs [d, e] of districts that share a border.
export function assignColours(districtCount, touching) {
  const n = PALETTE.length;
  if (districtCount !== n) throw new Error('one palette colour per district is needed');
  const diff = PALETTE.map((a) => PALETTE.map((b) => colourDifference(a, b)));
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
