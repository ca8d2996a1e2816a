// Generates the geography of the survey's state from the Census county
// shapes: survey/county_data.cpp (county and district tables),
// data/maps/lotto_dist.bmp (the district map picture),
// data/maps/lotto_counties.bmp (which county each of its pixels shows) and
// survey/district_colours.inc (the picture's district colours).
// Every step is deterministic, so running it again writes the same bytes.
//
// Usage: cd tools/geo && npm ci && node generate.mjs

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadCounties, mapping, placeCounties, byteOrder } from './lib/counties.mjs';
import { formDistricts, isConnected } from './lib/districts.mjs';
import { PALETTE, assignColours, checkPalette } from './lib/colours.mjs';
import { VISIONS } from './lib/vision.mjs';
import { countyDataSource, districtColoursSource } from './lib/cpp.mjs';
import {
  pictureFrame,
  drawMap,
  drawCountyIds,
  rasterise,
  rasteriseIds,
  readBmp,
  readIdBmp,
  checkPicture,
  checkCountyIds,
  withTempDir,
} from './lib/picture.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const OUT = {
  table: path.join(ROOT, 'survey/county_data.cpp'),
  picture: path.join(ROOT, 'data/maps/lotto_dist.bmp'),
  ids: path.join(ROOT, 'data/maps/lotto_counties.bmp'),
  colours: path.join(ROOT, 'survey/district_colours.inc'),
};

// Texas: FIPS state code 48.
const STATE_PREFIX = '48';
const COUNTY_COUNT = 254;

// The lottery districts, each named after a city and grown around the
// city's county, with their number of counties.
const DISTRICTS = [
  { name: 'Abilene', county: 'Taylor', size: 54 },
  { name: 'Amarillo', county: 'Potter', size: 23 },
  { name: 'Austin', county: 'Travis', size: 12 },
  { name: 'Dallas', county: 'Dallas', size: 20 },
  { name: 'El Paso', county: 'El Paso', size: 16 },
  { name: 'Fort Worth', county: 'Tarrant', size: 43 },
  { name: 'Houston', county: 'Harris', size: 8 },
  { name: 'Lubbock', county: 'Lubbock', size: 25 },
  { name: 'San Antonio', county: 'Bexar', size: 34 },
  { name: 'Tyler', county: 'Smith', size: 19 },
];

// The map rectangle in map units and where the extreme county centres go.
const MAP = { width: 1882, height: 1388 };
const CENTRE_BOUNDS = { x0: 149, x1: 1761, y0: 48, y1: 1360 };
// The picture: a power of two on each side, as OpenGL 1.1 textures need.
const PICTURE = { width: 2048, height: 2048 };

const NAME_SIZE = 16;
const DISTRICT_NAME_SIZE = 14;

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function main() {
  const { topology, geometries, counties } = loadCounties(STATE_PREFIX);
  check(counties.length === COUNTY_COUNT, `expected ${COUNTY_COUNT} counties, found ${counties.length}`);
  for (const c of counties) {
    check(/^[A-Za-z]+( [A-Za-z]+)*$/.test(c.name), `county name ${JSON.stringify(c.name)} is not plain letters and spaces`);
    check(c.name.length < NAME_SIZE, `county name ${c.name} is too long for the table`);
  }
  check(new Set(counties.map((c) => c.name)).size === counties.length, 'county names are not unique');
  check(
    DISTRICTS.every((d, i) => i === 0 || byteOrder(DISTRICTS[i - 1].name, d.name) < 0),
    'district names must be in byte order',
  );
  check(DISTRICTS.every((d) => d.name.length < DISTRICT_NAME_SIZE), 'a district name is too long for the table');
  check(DISTRICTS.reduce((s, d) => s + d.size, 0) === COUNTY_COUNT, 'district sizes must add up to the county count');

  const lonLatToMap = mapping(counties, CENTRE_BOUNDS);
  placeCounties(counties, lonLatToMap);
  let closest = { distance: Infinity };
  for (let i = 0; i < counties.length; ++i)
    for (let j = i + 1; j < counties.length; ++j) {
      const distance = Math.hypot(counties[i].mapX - counties[j].mapX, counties[i].mapY - counties[j].mapY);
      if (distance < closest.distance) closest = { distance, pair: [counties[i].name, counties[j].name] };
    }

  const seeds = DISTRICTS.map((d) => {
    const index = counties.findIndex((c) => c.name === d.county);
    check(index >= 0, `no county ${d.county} for ${d.name}`);
    return index;
  });
  const neighbours = counties.map((c) => c.neighbours);
  const { assignment, stats } = formDistricts(
    counties.map((c) => [c.mapX, c.mapY]),
    neighbours,
    seeds,
    DISTRICTS.map((d) => d.size),
  );
  DISTRICTS.forEach((d, i) => {
    check(assignment.filter((a) => a === i).length === d.size, `${d.name} does not have ${d.size} counties`);
    check(isConnected(assignment, i, neighbours), `${d.name} is not one connected piece`);
    check(assignment[seeds[i]] === i, `${d.name} does not hold ${d.county}`);
  });

  const touching = [];
  for (let d = 0; d < DISTRICTS.length; ++d)
    for (let e = d + 1; e < DISTRICTS.length; ++e)
      if (counties.some((c, i) => assignment[i] === d && c.neighbours.some((n) => assignment[n] === e))) touching.push([d, e]);
  const palette = checkPalette();
  const { colours, closest: closestColours } = assignColours(DISTRICTS.length, touching);
  const districts = DISTRICTS.map((d, i) => ({ ...d, colour: colours[i], city: counties[seeds[i]] }));

  const frame = pictureFrame(PICTURE, MAP, lonLatToMap.forward);
  withTempDir((tmp) => {
    const { svg, legendBox } = drawMap(frame, topology, geometries, counties, assignment, districts, tmp);
    rasterise(svg, OUT.picture, tmp);
    rasteriseIds(drawCountyIds(frame, topology, geometries, legendBox), OUT.ids, frame, tmp);
  });
  const districtBmp = readBmp(OUT.picture);
  checkPicture(districtBmp, frame, counties, assignment, districts);
  const idCheck = checkCountyIds(readIdBmp(OUT.ids), districtBmp, frame, counties, assignment, districts);

  const blank = { name: '', x: 0, y: 0, district: 0 };
  const rows = [
    { ...blank, name: 'UNKNOWN' },
    ...counties.map((c, i) => ({ name: c.name, x: c.mapX, y: c.mapY, district: assignment[i] + 1 })),
    blank,
  ];
  fs.writeFileSync(OUT.table, countyDataSource(rows, ['UNKNOWN', ...DISTRICTS.map((d) => d.name)]));
  fs.mkdirSync(path.dirname(OUT.colours), { recursive: true });
  fs.writeFileSync(OUT.colours, districtColoursSource(districts));

  const report = [
    `counties: ${counties.length}`,
    `closest centres: ${closest.distance.toFixed(2)} map units (${closest.pair.join(', ')})`,
    `nearest county edge to its position: ${Math.min(...counties.map((c) => c.edgeDistance)).toFixed(2)} map units`,
    `county ids: ${idCheck.checked} district-colour pixels agree; the smallest county has ${Math.min(...idCheck.pixels.slice(1, 255))} pixels`,
    `placed at the pole of inaccessibility: ${counties.filter((c) => c.centreKind !== 'centroid').map((c) => c.name).join(', ') || 'none'}`,
    `districts: ${stats.rounds} assignment rounds, ${stats.strays} stray counties joined, ${stats.chains} rebalancing chains`,
    `least colour difference of neighbouring districts, under any vision: ${closestColours.toFixed(1)}`,
    ...VISIONS.map((v) => {
      const c = palette[v];
      const name = (i) => districts.find((d) => d.colour === PALETTE[c.pair[i]]).name;
      return `  closest districts under ${v}: ${c.distance.toFixed(1)} (${name(0)}, ${name(1)})`;
    }),
    ...districts.map((d, i) => `  ${d.name}: ${d.size} counties, ${d.colour}, ${counties.filter((_, c) => assignment[c] === i).map((c) => c.name).join(', ')}`),
  ];
  console.log(report.join('\n'));
}

main();
