// Draws the district map as SVG, rasterises it with rsvg-convert and writes
// it as an uncompressed 24-bit BMP with ImageMagick, then reads the BMP back
// to check it.
//
// The picture is stretched over the map rectangle at run time, so it is
// drawn with the table's own mapping scaled to the picture: x = mapX * W / MW
// and the row from the bottom = mapY * H / MH. A square picture over a wide
// rectangle is squeezed vertically at run time, so everything meant to keep
// its shape (text, legend) is drawn stretched vertically by the inverse.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import * as topojson from 'topojson-client';
import { geoPath, geoTransform } from 'd3-geo';
import { BACKGROUND, INK, rgb } from './colours.mjs';
import { insideCounty } from './geometry.mjs';

const FONT = 'DejaVu Sans';

const HALO = '#ffffff';
const COUNTY_BORDER = { colour: '#4b5560', opacity: 0.5, width: 1.2 };
const DISTRICT_BORDER = { colour: '#2f3a44', width: 3.6 };
const CITY_LABEL = { size: 40, halo: 8 };
// How far from its city's position, in map units, a name may be placed.
const LABEL_REACH = 240;
// Share of a name's box that must lie over its own district or off the state.
const OWN_GROUND = 0.7;
const LEGEND = { title: 'Lottery districts', titleSize: 30, size: 28, swatch: 30, row: 42, pad: 18, gap: 12, columns: 2 };
// Map units kept free between a name's halo and every county position, so
// that the picture under a position keeps its district's colour. Columns
// (10 x 10 units) may still touch a name's halo where counties are dense;
// a wider margin drives names too far from their cities.
const POSITION_MARGIN = 3;
// Map units between the legend and the map rectangle's edge.
const LEGEND_INSET = 28;

// The picture's size, the map rectangle it is stretched over and the
// mapping from longitude/latitude to map units.
export function pictureFrame(picture, map, lonLatToMap) {
  const sx = picture.width / map.width;
  const sy = picture.height / map.height;
  return {
    ...picture,
    map,
    lonLatToMap,
    toPixel: ([x, y]) => [x * sx, picture.height - y * sy],
    // Vertical scale for shapes that must keep their proportions once the
    // picture is squeezed over the rectangle.
    stretch: sy / sx,
    // Map units per natural picture pixel of such a shape, across and up.
    unit: 1 / sx,
  };
}

function svgPath(projection, geometry) {
  return geoPath(projection).digits(2)(geometry);
}

function escapeXml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

function textElement(text, size, attrs) {
  return `<text font-family="${FONT}" font-weight="bold" font-size="${size}" ${attrs}>${escapeXml(text)}</text>`;
}

// Ink box of a bold text drawn at the origin with its left end at x = 0 and
// its baseline at y = 0, in natural picture pixels, found by rendering it.
function measureText(text, size, tmp) {
  const file = path.join(tmp, 'measure.svg');
  const origin = [50, 2 * size];
  fs.writeFileSync(
    file,
    `<svg xmlns="http://www.w3.org/2000/svg" width="${Math.ceil(text.length * size + 100)}" height="${3 * size}">` +
      `<rect width="100%" height="100%" fill="#fff"/>` +
      textElement(text, size, `x="${origin[0]}" y="${origin[1]}"`) +
      `</svg>`,
  );
  const png = execFileSync('rsvg-convert', [file]);
  const [w, h, x, y] = execFileSync('convert', ['png:-', '-trim', '-format', '%w %h %X %Y', 'info:'], { input: png })
    .toString()
    .split(' ')
    .map((v) => parseInt(v, 10));
  return { left: x - origin[0], top: y - origin[1], width: w, height: h };
}

const overlaps = (a, b) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
const grow = (box, m) => ({ x0: box.x0 - m, y0: box.y0 - m, x1: box.x1 + m, y1: box.y1 + m });
const holds = (box, [x, y]) => x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;

// Legend in the bottom right corner of the map rectangle (the Gulf), with
// its box in map units.
function buildLegend(frame, districts, tmp) {
  const L = LEGEND;
  const nameWidth = Math.max(...districts.map((d) => measureText(d.name, L.size, tmp).width));
  const rows = Math.ceil(districts.length / L.columns);
  const columnWidth = L.swatch + L.gap + nameWidth;
  const width = 2 * L.pad + L.columns * columnWidth + (L.columns - 1) * 2 * L.gap;
  const titleHeight = L.titleSize + L.gap;
  const height = 2 * L.pad + titleHeight + rows * L.row - (L.row - L.swatch);
  // Natural pixels to map units, the same across and up once stretched.
  const w = width * frame.unit;
  const h = height * frame.unit;
  const box = {
    x0: frame.map.width - LEGEND_INSET - w,
    x1: frame.map.width - LEGEND_INSET,
    y0: LEGEND_INSET,
    y1: LEGEND_INSET + h,
  };
  const [px, py] = frame.toPixel([box.x0, box.y1]);
  let svg = `<g transform="translate(${px.toFixed(2)} ${py.toFixed(2)}) scale(1 ${frame.stretch.toFixed(6)})">`;
  svg += `<rect width="${width}" height="${height}" rx="10" fill="#ffffff" fill-opacity="0.9" stroke="${DISTRICT_BORDER.colour}" stroke-width="2"/>`;
  svg += textElement(L.title, L.titleSize, `x="${L.pad}" y="${L.pad + L.titleSize * 0.8}" fill="${INK}"`);
  districts.forEach((d, i) => {
    const col = Math.floor(i / rows);
    const row = i % rows;
    const x = L.pad + col * (columnWidth + 2 * L.gap);
    const y = L.pad + titleHeight + row * L.row;
    svg += `<rect x="${x}" y="${y}" width="${L.swatch}" height="${L.swatch}" fill="${d.colour}" stroke="${DISTRICT_BORDER.colour}" stroke-width="1.5"/>`;
    svg += textElement(d.name, L.size, `x="${x + L.swatch + L.gap}" y="${y + L.swatch / 2 + L.size * 0.36}" fill="${INK}"`);
  });
  svg += '</g>';
  return { svg, box };
}

// The county under a point in map units, or -1 off the state.
function countyLocator(counties) {
  const boxes = counties.map((c) => {
    const points = c.mapShape.flat(2);
    const xs = points.map((p) => p[0]);
    const ys = points.map((p) => p[1]);
    return { x0: Math.min(...xs), x1: Math.max(...xs), y0: Math.min(...ys), y1: Math.max(...ys) };
  });
  return (point) => counties.findIndex((c, i) => holds(boxes[i], point) && insideCounty(point, c.mapShape));
}

// Places each city's name near its county, in a gap between county
// positions, over its own district or off the state, clear of the legend,
// the other names and the rectangle's edge.
function placeLabels(frame, counties, assignment, districts, avoid, tmp) {
  const spots = counties.map((c) => [c.mapX, c.mapY]);
  const locate = countyLocator(counties);
  const taken = [...avoid];
  const labels = [];
  districts.forEach((d, index) => {
    const ink = measureText(d.name, CITY_LABEL.size, tmp);
    const u = frame.unit;
    const halfW = (ink.width / 2 + CITY_LABEL.halo / 2) * u;
    const halfH = (ink.height / 2 + CITY_LABEL.halo / 2) * u;
    const city = [d.city.mapX, d.city.mapY];
    // Most of the name must lie over its own district or off the state.
    const ownGround = (box) => {
      let own = 0;
      for (let i = 0; i <= 8; ++i)
        for (let j = 0; j <= 2; ++j) {
          const at = locate([box.x0 + ((box.x1 - box.x0) * i) / 8, box.y0 + ((box.y1 - box.y0) * j) / 2]);
          if (at < 0 || assignment[at] === index) ++own;
        }
      return own >= OWN_GROUND * 27;
    };
    let best = null;
    // Candidate centres on a 2-unit grid; the nearest to the city wins.
    for (let dy = -LABEL_REACH; dy <= LABEL_REACH; dy += 2) {
      for (let dx = -LABEL_REACH; dx <= LABEL_REACH; dx += 2) {
        const score = Math.hypot(dx, dy);
        if (best && score >= best.score) continue;
        const centre = [city[0] + dx, city[1] + dy];
        const box = { x0: centre[0] - halfW, x1: centre[0] + halfW, y0: centre[1] - halfH, y1: centre[1] + halfH };
        if (box.x0 < 4 || box.y0 < 4 || box.x1 > frame.map.width - 4 || box.y1 > frame.map.height - 4) continue;
        const clear = grow(box, POSITION_MARGIN);
        if (spots.some((s) => holds(clear, s))) continue;
        if (taken.some((t) => overlaps(grow(box, 6), t))) continue;
        if (!ownGround(box)) continue;
        best = { score, centre, box };
      }
    }
    if (!best) throw new Error(`no room for the label ${d.name}`);
    taken.push(best.box);
    // The text's left end and baseline from the ink box's centre.
    const [px, py] = frame.toPixel(best.centre);
    const tx = -(ink.left + ink.width / 2);
    const ty = -(ink.top + ink.height / 2);
    const at = `transform="translate(${px.toFixed(2)} ${py.toFixed(2)}) scale(1 ${frame.stretch.toFixed(6)})"`;
    const text = (attrs) => textElement(d.name, CITY_LABEL.size, `x="${tx.toFixed(2)}" y="${ty.toFixed(2)}" ${attrs}`);
    labels.push(
      `<g ${at}>` +
        text(`fill="none" stroke="${HALO}" stroke-opacity="0.9" stroke-width="${CITY_LABEL.halo}" stroke-linejoin="round"`) +
        text(`fill="${INK}"`) +
        '</g>',
    );
  });
  return labels.join('');
}

// districts: [{ name, colour, city }] in table order; assignment: the
// district index of each county. Returns the SVG and the legend's box in
// map units.
export function drawMap(frame, topology, geometries, counties, assignment, districts, tmp) {
  const projection = geoTransform({
    point(lon, lat) {
      const [x, y] = frame.toPixel(frame.lonLatToMap([lon, lat]));
      this.stream.point(x, y);
    },
  });
  const collection = { type: 'GeometryCollection', geometries };
  const districtOf = new Map(geometries.map((g, i) => [g, assignment[i]]));

  let svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${frame.width}" height="${frame.height}">`;
  svg += `<rect width="${frame.width}" height="${frame.height}" fill="${BACKGROUND}"/>`;
  geometries.forEach((g, i) => {
    svg += `<path fill="${districts[assignment[i]].colour}" d="${svgPath(projection, topojson.feature(topology, g))}"/>`;
  });
  const stroke = (filter, s) =>
    `<path fill="none" stroke="${s.colour}" stroke-width="${s.width}"${s.opacity ? ` stroke-opacity="${s.opacity}"` : ''} ` +
    `stroke-linejoin="round" stroke-linecap="round" d="${svgPath(projection, topojson.mesh(topology, collection, filter))}"/>`;
  svg += stroke((a, b) => a !== b && districtOf.get(a) === districtOf.get(b), COUNTY_BORDER);
  svg += stroke((a, b) => a === b || districtOf.get(a) !== districtOf.get(b), DISTRICT_BORDER);

  const legend = buildLegend(frame, districts, tmp);
  checkLegendClear(legend.box, counties);
  svg += placeLabels(frame, counties, assignment, districts, [legend.box], tmp);
  svg += legend.svg;
  svg += '</svg>';
  return { svg, legendBox: legend.box };
}

// The legend must lie wholly off the state: no county position under it,
// and no point of a fine grid over it on a county.
function checkLegendClear(box, counties) {
  for (let y = box.y0; y <= box.y1; y += 2)
    for (let x = box.x0; x <= box.x1; x += 2)
      for (const c of counties)
        if (insideCounty([x, y], c.mapShape)) throw new Error(`the legend covers ${c.name}`);
}

// The county-id picture: the same frame and shapes as the district map,
// each pixel the county row (1 to 254) whose shape holds its centre, 0 off
// the state and KEY_ID under the map's key of the districts. Drawn without
// anti-aliasing, so that every pixel is one exact id.
export const KEY_ID = 255;
// Map units added round the key's box, for its border.
const KEY_MARGIN = 2;

export function drawCountyIds(frame, topology, geometries, legendBox) {
  const projection = geoTransform({
    point(lon, lat) {
      const [x, y] = frame.toPixel(frame.lonLatToMap([lon, lat]));
      this.stream.point(x, y);
    },
  });
  const grey = (v) => `rgb(${v},${v},${v})`;
  let svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${frame.width}" height="${frame.height}" shape-rendering="crispEdges">`;
  svg += `<rect width="${frame.width}" height="${frame.height}" fill="${grey(0)}"/>`;
  geometries.forEach((g, i) => {
    svg += `<path fill="${grey(i + 1)}" d="${svgPath(projection, topojson.feature(topology, g))}"/>`;
  });
  const box = grow(legendBox, KEY_MARGIN);
  const [x0, y0] = frame.toPixel([box.x0, box.y1]);
  const [x1, y1] = frame.toPixel([box.x1, box.y0]);
  svg += `<rect x="${x0.toFixed(2)}" y="${y0.toFixed(2)}" width="${(x1 - x0).toFixed(2)}" height="${(y1 - y0).toFixed(2)}" fill="${grey(KEY_ID)}"/>`;
  svg += '</svg>';
  return svg;
}

// Rasterises the county-id SVG and writes it as an uncompressed 8-bit BMP
// (a grey palette, 40-byte info header), each pixel byte the id itself.
// Returns the ids, bottom row first, as the BMP holds them.
export function rasteriseIds(svg, bmpFile, frame, tmp) {
  const svgFile = path.join(tmp, 'ids.svg');
  const pngFile = path.join(tmp, 'ids.png');
  fs.writeFileSync(svgFile, svg);
  execFileSync('rsvg-convert', ['-o', pngFile, svgFile]);
  // One grey byte a pixel, the top row first.
  const grey = execFileSync('convert', [pngFile, '-alpha', 'off', '-colorspace', 'Gray', '-depth', '8', 'gray:-'], {
    maxBuffer: frame.width * frame.height + 1024,
  });
  if (grey.length !== frame.width * frame.height) throw new Error('the county ids came out at the wrong size');
  const { width, height } = frame;
  const stride = Math.ceil(width / 4) * 4;
  const offset = 14 + 40 + 256 * 4;
  const b = Buffer.alloc(offset + stride * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(offset, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(8, 28);
  b.writeUInt32LE(0, 30);
  b.writeUInt32LE(stride * height, 34);
  b.writeInt32LE(2835, 38);
  b.writeInt32LE(2835, 42);
  b.writeUInt32LE(256, 46);
  b.writeUInt32LE(0, 50);
  for (let i = 0; i < 256; ++i) b.writeUInt32LE(i * 0x010101, 54 + 4 * i);
  const ids = Buffer.alloc(width * height);
  for (let row = 0; row < height; ++row) {
    const from = (height - 1 - row) * width;
    grey.copy(b, offset + row * stride, from, from + width);
    grey.copy(ids, row * width, from, from + width);
  }
  fs.mkdirSync(path.dirname(bmpFile), { recursive: true });
  fs.writeFileSync(bmpFile, b);
  return ids;
}

// Reads an 8-bit bottom-up BMP back: the header fields the program's reader
// relies on, and the pixel bytes, bottom row first.
export function readIdBmp(file) {
  const b = fs.readFileSync(file);
  const fail = (what) => {
    throw new Error(`${file}: ${what}`);
  };
  if (b.toString('latin1', 0, 2) !== 'BM') fail('not a BMP');
  if (b.readUInt32LE(2) !== b.length) fail('file size field is wrong');
  if (b.readUInt32LE(14) !== 40) fail('info header is not 40 bytes');
  if (b.readUInt16LE(28) !== 8) fail('not 8 bits per pixel');
  if (b.readUInt32LE(30) !== 0) fail('compressed');
  const width = b.readInt32LE(18);
  const height = b.readInt32LE(22);
  const offset = b.readUInt32LE(10);
  const stride = Math.ceil(width / 4) * 4;
  if (b.length < offset + stride * height) fail('truncated');
  const ids = Buffer.alloc(width * height);
  for (let row = 0; row < height; ++row) b.copy(ids, row * width, offset + row * stride, offset + row * stride + width);
  return { width, height, ids };
}

// The ids agree with the counties and with the district map: the pixel
// under every county's position holds its row; every county has pixels;
// wherever the district map shows a district's own fill colour (but in the
// key's swatches), the id is a county of that district; the id under the
// district map's sea colour is 0 or the key's.
export function checkCountyIds(idBmp, districtBmp, frame, counties, assignment, districts) {
  if (idBmp.width !== frame.width || idBmp.height !== frame.height) throw new Error('the county ids have the wrong size');
  const { ids, width, height } = idBmp;
  counties.forEach((c, i) => {
    const x = Math.floor((c.mapX * frame.width) / frame.map.width);
    const y = Math.floor((c.mapY * frame.height) / frame.map.height);
    if (ids[y * width + x] !== i + 1) throw new Error(`${c.name}: id ${ids[y * width + x]} at its position, wants ${i + 1}`);
  });
  const pixels = new Array(256).fill(0);
  for (const id of ids) ++pixels[id];
  counties.forEach((c, i) => {
    if (pixels[i + 1] === 0) throw new Error(`${c.name} has no pixel in the county ids`);
  });
  const fills = districts.map((d) => rgb(d.colour).join(','));
  const sea = rgb(BACKGROUND).join(',');
  let checked = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const colour = districtBmp.pixel(x, y).join(',');
      const id = ids[y * width + x];
      const district = fills.indexOf(colour);
      if (district >= 0 && id !== KEY_ID) {
        ++checked;
        if (id === 0 || assignment[id - 1] !== district)
          throw new Error(`pixel ${x},${y}: district ${districts[district].name} on the map, id ${id}`);
      } else if (colour === sea && id !== 0 && id !== KEY_ID) {
        throw new Error(`pixel ${x},${y}: sea on the map, county id ${id}`);
      }
    }
  return { checked, pixels };
}

// SVG to PNG to BMP3: 24-bit, uncompressed, 40-byte info header.
export function rasterise(svg, bmpFile, tmp) {
  const svgFile = path.join(tmp, 'map.svg');
  const pngFile = path.join(tmp, 'map.png');
  fs.writeFileSync(svgFile, svg);
  execFileSync('rsvg-convert', ['-o', pngFile, svgFile]);
  fs.mkdirSync(path.dirname(bmpFile), { recursive: true });
  execFileSync('convert', [pngFile, '-alpha', 'off', '-type', 'TrueColor', `BMP3:${bmpFile}`]);
}

// Reads a 24-bit bottom-up BMP and checks the header fields the program's
// reader relies on.
export function readBmp(file) {
  const b = fs.readFileSync(file);
  const fail = (what) => {
    throw new Error(`${file}: ${what}`);
  };
  if (b.toString('latin1', 0, 2) !== 'BM') fail('not a BMP');
  if (b.readUInt32LE(2) !== b.length) fail('file size field is wrong');
  if (b.readUInt32LE(10) !== 54) fail('pixels do not start at byte 54');
  if (b.readUInt32LE(14) !== 40) fail('info header is not 40 bytes');
  if (b.readUInt16LE(28) !== 24) fail('not 24 bits per pixel');
  if (b.readUInt32LE(30) !== 0) fail('compressed');
  const width = b.readInt32LE(18);
  const height = b.readInt32LE(22);
  const stride = Math.ceil((3 * width) / 4) * 4;
  if (b.length < 54 + stride * height) fail('truncated');
  return {
    width,
    height,
    // Colour at column x, row y counted from the bottom, as [r, g, b].
    pixel: (x, y) => {
      const at = 54 + y * stride + 3 * x;
      return [b[at + 2], b[at + 1], b[at]];
    },
  };
}

// The pixel under every county's position must be its district's colour.
export function checkPicture(bmp, frame, counties, assignment, districts) {
  if (bmp.width !== frame.width || bmp.height !== frame.height) throw new Error('picture has the wrong size');
  counties.forEach((c, i) => {
    const x = Math.floor((c.mapX * frame.width) / frame.map.width);
    const y = Math.floor((c.mapY * frame.height) / frame.map.height);
    const got = bmp.pixel(x, y);
    const want = rgb(districts[assignment[i]].colour);
    if (got.some((v, k) => v !== want[k])) throw new Error(`${c.name}: pixel ${x},${y} is ${got}, wants ${want}`);
  });
}

export function withTempDir(fn) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quorbel-geo-'));
  try {
    return fn(tmp);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}
