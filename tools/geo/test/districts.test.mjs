// Tests of the district builder on small made-up maps where the distance
// assignment alone would cut a district in two or miss its size.
// Run: node --test tools/geo/test

import test from 'node:test';
import assert from 'node:assert/strict';
import { formDistricts, isConnected } from '../lib/districts.mjs';

// Builds neighbour lists from undirected edges.
function graph(count, edges) {
  const neighbours = Array.from({ length: count }, () => []);
  for (const [a, b] of edges) {
    neighbours[a].push(b);
    neighbours[b].push(a);
  }
  return neighbours;
}

const cases = [
  {
    // A chain whose end (county 4) lies next to district 0's city but is
    // reached only through district 1: it must not be given to district 0.
    what: 'a county near one city but reachable only through the other',
    positions: [[0, 0], [1, 0], [2, 0], [3, 0], [0, 1], [5, 0]],
    edges: [[0, 1], [1, 2], [2, 3], [3, 4], [4, 5]],
    seeds: [0, 5],
    sizes: [3, 3],
    strays: true,
    hops: 1,
  },
  {
    // Three districts in a row, the middle one squeezed: counties have to
    // pass along the chain 0 -> 1 -> 2 to give every district its size.
    what: 'sizes reachable only by a chain through a middle district',
    positions: [[0, 0], [1, 0], [2, 0], [3, 0], [4, 0], [5, 0], [6, 0], [7, 0], [3.4, 3]],
    edges: [[0, 1], [1, 2], [2, 3], [3, 4], [4, 5], [5, 6], [6, 7], [0, 8]],
    seeds: [0, 3, 7],
    sizes: [3, 2, 4],
    strays: true,
    hops: 2,
  },
  {
    what: 'a plain grid where the assignment is already contiguous',
    positions: Array.from({ length: 16 }, (_, i) => [i % 4, Math.floor(i / 4)]),
    edges: Array.from({ length: 16 }, (_, i) => [
      ...(i % 4 < 3 ? [[i, i + 1]] : []),
      ...(i < 12 ? [[i, i + 4]] : []),
    ]).flat(),
    seeds: [0, 15],
    sizes: [5, 11],
    strays: false,
    hops: 0,
  },
];

for (const c of cases) {
  test(c.what, () => {
    const neighbours = graph(c.positions.length, c.edges);
    const { assignment, stats } = formDistricts(c.positions, neighbours, c.seeds, c.sizes);
    c.sizes.forEach((size, d) => {
      assert.equal(assignment.filter((a) => a === d).length, size, `size of district ${d}`);
      assert.ok(isConnected(assignment, d, neighbours), `district ${d} is connected`);
      assert.equal(assignment[c.seeds[d]], d, `district ${d} holds its city`);
    });
    assert.equal(stats.strays > 0, c.strays, 'whether a stray piece had to be joined');
    assert.ok(stats.hops >= c.hops, `at least ${c.hops} counties handed on, got ${stats.hops}`);
    if (c.hops === 0) assert.equal(stats.hops, 0, 'nothing handed on');
  });
}

test('sizes that no contiguous grouping can meet are refused', () => {
  // A path 0-1-2-3 with cities at 0 and 1: district 0 can hold only county 0.
  const neighbours = graph(4, [[0, 1], [1, 2], [2, 3]]);
  assert.throws(() => formDistricts([[0, 0], [1, 0], [2, 0], [3, 0]], neighbours, [0, 1], [2, 2]));
});

test('the same input gives the same districts every time', () => {
  const c = cases[1];
  const neighbours = graph(c.positions.length, c.edges);
  const first = formDistricts(c.positions, neighbours, c.seeds, c.sizes).assignment;
  const second = formDistricts(c.positions, neighbours, c.seeds, c.sizes).assignment;
  assert.deepEqual(second, first);
});
