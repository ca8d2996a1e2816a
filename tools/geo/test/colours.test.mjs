// Tests of the palette guard: the colour-vision simulation reproduces the
// distances the earlier district colours were found to have, and a palette
// whose colours merge for some readers is refused.
// Run: node --test tools/geo/test

import test from 'node:test';
import assert from 'node:assert/strict';
import { PALETTE, checkPalette } from '../lib/colours.mjs';
import { colourDifference } from '../lib/vision.mjs';

// The ColorBrewer tints the map had before.
const EARLIER = ['#8dd3c7', '#fdb462', '#bebada', '#fb8072', '#80b1d3', '#b3de69', '#f4a9ca', '#bc80bd', '#e5c494', '#f4d35e'];

test('the simulation gives the distances found for the earlier colours', () => {
  const cases = [
    ['#8dd3c7', '#f4a9ca', 'deuteranopia', 0.86],
    ['#f4d35e', '#b3de69', 'protanopia', 4.71],
    ['#f4d35e', '#e5c494', 'tritanopia', 5.22],
    ['#8dd3c7', '#f4a9ca', 'normal', 57.04],
  ];
  for (const [a, b, vision, distance] of cases) assert.ok(Math.abs(colourDifference(a, b, vision) - distance) < 0.01, `${a} ${b} ${vision}`);
});

test('a palette that merges under deuteranopia is refused', () => {
  assert.throws(() => checkPalette(EARLIER), /deuteranopia|protanopia|tritanopia/);
});

test('a palette on which the names do not read is refused', () => {
  const dark = PALETTE.slice();
  dark[0] = '#303848';
  assert.throws(() => checkPalette(dark), /contrast/);
});

test('the palette in use keeps every reader apart', () => {
  const closest = checkPalette();
  for (const { distance } of Object.values(closest)) assert.ok(distance >= 8);
});
