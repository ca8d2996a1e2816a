// Plane geometry on county polygons in plain longitude/latitude.
//
// A polygon is an array of rings (the first the outer ring, the rest holes),
// a ring an array of [x, y] points whose last point repeats the first; a
// county is an array of polygons (a GeoJSON MultiPolygon's coordinates).

// Signed area and area-weighted centre of one ring by the shoelace formula.
function ringMoments(ring) {
  let a = 0;
  let cx = 0;
  let cy = 0;
  for (let i = 0; i + 1 < ring.length; ++i) {
    const [x0, y0] = ring[i];
    const [x1, y1] = ring[i + 1];
    const cross = x0 * y1 - x1 * y0;
    a += cross;
    cx += (x0 + x1) * cross;
    cy += (y0 + y1) * cross;
  }
  return { area: a / 2, mx: cx / 6, my: cy / 6 };
}

// Unsigned area of a polygon: the outer ring less its holes.
export function polygonArea(polygon) {
  const outer = ringMoments(polygon[0]).area;
  let area = Math.abs(outer);
  for (const hole of polygon.slice(1)) area -= Math.abs(ringMoments(hole).area);
  return area;
}

// Planar centroid of a county in the coordinates it is given in: each ring's
// moments count with the sign that makes outer rings add and holes subtract,
// whatever the winding order of the source.
export function planarCentroid(county) {
  let area = 0;
  let mx = 0;
  let my = 0;
  for (const polygon of county) {
    const outerSign = Math.sign(ringMoments(polygon[0]).area);
    polygon.forEach((ring, index) => {
      const m = ringMoments(ring);
      const wanted = index === 0 ? 1 : -1;
      const sign = Math.sign(m.area) === outerSign * wanted ? outerSign : -outerSign;
      area += sign * m.area;
      mx += sign * m.mx;
      my += sign * m.my;
    });
  }
  return [mx / area, my / area];
}

// Even-odd point-in-ring test.
function insideRing([px, py], ring) {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

export function insideCounty(point, county) {
  return county.some(
    (polygon) => insideRing(point, polygon[0]) && !polygon.slice(1).some((hole) => insideRing(point, hole)),
  );
}

function segmentDistance([px, py], [x0, y0], [x1, y1]) {
  const dx = x1 - x0;
  const dy = y1 - y0;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - x0) * dx + (py - y0) * dy) / len2));
  return Math.hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// Distance from a point to the nearest edge of any ring of the county.
export function distanceToBoundary(point, county) {
  let best = Infinity;
  for (const polygon of county)
    for (const ring of polygon)
      for (let i = 0; i + 1 < ring.length; ++i) best = Math.min(best, segmentDistance(point, ring[i], ring[i + 1]));
  return best;
}

// The county's part with the largest area.
export function largestPart(county) {
  let best = county[0];
  for (const polygon of county) if (polygonArea(polygon) > polygonArea(best)) best = polygon;
  return best;
}

// Applies a point transform to every point of a county.
export function mapCounty(county, transform) {
  return county.map((polygon) => polygon.map((ring) => ring.map(transform)));
}
