// Reads the state's counties from the Census shapes of us-atlas: names,
// shapes in longitude/latitude, neighbours by shared border, and each
// county's centre, and places the centres on the map.

import fs from 'node:fs';
import { createRequire } from 'node:module';
import * as topojson from 'topojson-client';
import polylabel from 'polylabel';
import { planarCentroid, insideCounty, largestPart, distanceToBoundary, mapCounty } from './geometry.mjs';

const require = createRequire(import.meta.url);

// Byte-wise order, as strcmp compares the table's names.
export function byteOrder(a, b) {
  const x = Buffer.from(a, 'latin1');
  const y = Buffer.from(b, 'latin1');
  return Buffer.compare(x, y);
}

// Returns the topology and the counties whose FIPS code starts with
// `statePrefix`, sorted by name in byte order, each with
// { name, fips, shape, neighbours, centre, centreKind }.
export function loadCounties(statePrefix) {
  const topology = JSON.parse(fs.readFileSync(require.resolve('us-atlas/counties-10m.json'), 'utf8'));
  const geometries = topology.objects.counties.geometries.filter((g) => String(g.id).startsWith(statePrefix));
  const order = geometries.map((_, i) => i).sort((i, j) => byteOrder(geometries[i].properties.name, geometries[j].properties.name));
  const rank = new Array(order.length);
  order.forEach((i, r) => (rank[i] = r));
  const neighbours = topojson.neighbors(geometries);

  const counties = order.map((i) => {
    const geometry = geometries[i];
    const feature = topojson.feature(topology, geometry).geometry;
    const shape = feature.type === 'Polygon' ? [feature.coordinates] : feature.coordinates;
    let centre = planarCentroid(shape);
    let centreKind = 'centroid';
    // A bent or broken county can have its centroid outside it (a coastal
    // county whose barrier island pulls it into the bay); its column must
    // still stand on the county, so use the point farthest from its edges.
    if (!insideCounty(centre, shape)) {
      const pole = polylabel(largestPart(shape), 1e-5);
      centre = [pole[0], pole[1]];
      centreKind = 'pole of inaccessibility';
    }
    return {
      name: geometry.properties.name,
      fips: String(geometry.id),
      geometry,
      shape,
      neighbours: neighbours[i].map((j) => rank[j]).sort((a, b) => a - b),
      centre,
      centreKind,
    };
  });
  return { topology, geometries: order.map((i) => geometries[i]), counties };
}

// The linear map from longitude/latitude to map units that puts the extreme
// centres on the given bounds, north up. No projection: the table and the
// picture share it, and a straight scale keeps every shape's relation to its
// centre.
export function mapping(counties, bounds) {
  const xs = counties.map((c) => c.centre[0]);
  const ys = counties.map((c) => c.centre[1]);
  const [lon0, lon1] = [Math.min(...xs), Math.max(...xs)];
  const [lat0, lat1] = [Math.min(...ys), Math.max(...ys)];
  const sx = (bounds.x1 - bounds.x0) / (lon1 - lon0);
  const sy = (bounds.y1 - bounds.y0) / (lat1 - lat0);
  const forward = ([lon, lat]) => [bounds.x0 + (lon - lon0) * sx, bounds.y0 + (lat - lat0) * sy];
  const inverse = ([x, y]) => [lon0 + (x - bounds.x0) / sx, lat0 + (y - bounds.y0) / sy];
  return { forward, inverse };
}

// Rounds each centre to whole map units and checks that it still lies on
// its own county, well away from the edge, and on no other county's spot.
export function placeCounties(counties, map) {
  for (const county of counties) {
    const [x, y] = map.forward(county.centre);
    county.mapX = Math.round(x);
    county.mapY = Math.round(y);
    county.mapShape = mapCounty(county.shape, map.forward);
    const spot = [county.mapX, county.mapY];
    if (!insideCounty(spot, county.mapShape)) throw new Error(`${county.name}: map position ${spot} is outside the county`);
    county.edgeDistance = distanceToBoundary(spot, county.mapShape);
  }
  const seen = new Map();
  for (const county of counties) {
    const key = `${county.mapX},${county.mapY}`;
    if (seen.has(key)) throw new Error(`${county.name} and ${seen.get(key)} share the map position ${key}`);
    seen.set(key, county.name);
  }
}
