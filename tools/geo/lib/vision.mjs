// How far apart two colours look, for readers with normal colour vision and
// for the three common deficiencies: CIE L*a*b* distances (CIE76, D65
// white) of sRGB colours, after the simulation of Machado, Oliveira and
// Fernandes (2009) at full severity (protanopia, deuteranopia, tritanopia),
// which acts on linear RGB.

// Machado 2009, severity 1.0, rows giving linear R, G, B.
const DEFICIENCIES = {
  protanopia: [
    [0.152286, 1.052583, -0.204868],
    [0.114503, 0.786281, 0.099216],
    [-0.003882, -0.048116, 1.051998],
  ],
  deuteranopia: [
    [0.367322, 0.860646, -0.227968],
    [0.280085, 0.672501, 0.047413],
    [-0.01182, 0.04294, 0.968881],
  ],
  tritanopia: [
    [1.255528, -0.076749, -0.178779],
    [-0.078411, 0.930809, 0.147602],
    [0.004733, 0.691367, 0.3039],
  ],
};

export const VISIONS = ['normal', ...Object.keys(DEFICIENCIES)];

export function rgb(hex) {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

const toLinear = (v) => {
  const c = v / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};

// L*, a*, b* of linear RGB (each 0 to 1).
function labOfLinear([r, g, b]) {
  const xyz = [
    (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047,
    0.2126 * r + 0.7152 * g + 0.0722 * b,
    (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883,
  ].map((t) => (t > 216 / 24389 ? Math.cbrt(t) : ((24389 / 27) * t + 16) / 116));
  return [116 * xyz[1] - 16, 500 * (xyz[0] - xyz[1]), 200 * (xyz[1] - xyz[2])];
}

// L*a*b* of an sRGB colour ([r, g, b] bytes) as a reader with `vision`
// sees it; simulated colours outside the gamut are clipped.
export function labSeen(bytes, vision = 'normal') {
  const linear = bytes.map(toLinear);
  const m = DEFICIENCIES[vision];
  if (!m) return labOfLinear(linear);
  return labOfLinear(m.map((row) => Math.min(1, Math.max(0, row[0] * linear[0] + row[1] * linear[1] + row[2] * linear[2]))));
}

// Distance of two "#rrggbb" colours as a reader with `vision` sees them.
export function colourDifference(a, b, vision = 'normal') {
  const [p, q] = [labSeen(rgb(a), vision), labSeen(rgb(b), vision)];
  return Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The closest pair of `colours` under each vision: { vision: { distance,
// pair: [i, j] } }.
export function closestPairs(colours) {
  const out = {};
  for (const vision of VISIONS) {
    let best = { distance: Infinity, pair: null };
    for (let i = 0; i < colours.length; ++i)
      for (let j = i + 1; j < colours.length; ++j) {
        const distance = colourDifference(colours[i], colours[j], vision);
        if (distance < best.distance) best = { distance, pair: [i, j] };
      }
    out[vision] = best;
  }
  return out;
}

// WCAG contrast ratio of two sRGB colours: how well text of one reads on
// the other (4.5 and more for body text).
export function contrastRatio(a, b) {
  const luminance = (hex) => {
    const [r, g, b2] = rgb(hex).map(toLinear);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
