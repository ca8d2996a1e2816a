// Groups the counties into lottery districts of fixed sizes, each one
// contiguous (counties sharing a border) and holding its city's county.
//
// Step 1 assigns counties to districts by a minimum-cost transportation
// problem: every county goes to exactly one district, every district gets
// exactly its number of counties, and the sum of distances from each county
// to its district's centre is as small as possible. Its optimum is an
// additively weighted Voronoi diagram of the centres, so districts come out
// compact and almost always contiguous. The centres start at the cities and
// move, as in k-means, towards the middle of their districts until the
// assignment no longer changes. Step 2 repairs what is not contiguous: a
// stray piece cut off from its city joins a neighbouring district, and counts
// are then rebalanced by handing single border counties along chains of
// neighbouring districts, never cutting a district in two. Everything runs in a fixed order, so the
// result is the same on every run.

function distance([ax, ay], [bx, by]) {
  return Math.hypot(ax - bx, ay - by);
}

// Minimum-cost flow by successive shortest paths (Bellman-Ford), small
// enough here: one augmentation per county.
function transport(costs, supply, demandCount) {
  // Nodes: 0 source, 1..D districts, D+1..D+N counties, D+N+1 sink.
  const D = supply.length;
  const N = demandCount;
  const nodes = D + N + 2;
  const sink = nodes - 1;
  const edges = [];
  const adj = Array.from({ length: nodes }, () => []);
  const addEdge = (from, to, cap, cost) => {
    adj[from].push(edges.length);
    edges.push({ to, cap, cost });
    adj[to].push(edges.length);
    edges.push({ to: from, cap: 0, cost: -cost });
  };
  for (let d = 0; d < D; ++d) addEdge(0, 1 + d, supply[d], 0);
  for (let d = 0; d < D; ++d) for (let c = 0; c < N; ++c) addEdge(1 + d, 1 + D + c, 1, costs[d][c]);
  for (let c = 0; c < N; ++c) addEdge(1 + D + c, sink, 1, 0);

  for (let flow = 0; flow < N; ++flow) {
    const dist = new Array(nodes).fill(Infinity);
    const via = new Array(nodes).fill(-1);
    dist[0] = 0;
    for (let round = 0, changed = true; changed && round < nodes; ++round) {
      changed = false;
      for (let u = 0; u < nodes; ++u) {
        if (dist[u] === Infinity) continue;
        for (const e of adj[u]) {
          const { to, cap, cost } = edges[e];
          if (cap > 0 && dist[u] + cost < dist[to] - 1e-9) {
            dist[to] = dist[u] + cost;
            via[to] = e;
            changed = true;
          }
        }
      }
    }
    if (dist[sink] === Infinity) throw new Error('district sizes do not add up to the county count');
    for (let v = sink; v !== 0; v = edges[via[v] ^ 1].to) {
      edges[via[v]].cap -= 1;
      edges[via[v] ^ 1].cap += 1;
    }
  }
  const assignment = new Array(N).fill(-1);
  for (let d = 0; d < D; ++d)
    for (const e of adj[1 + d]) {
      const { to, cap } = edges[e];
      if (to > D && to <= D + N && cap === 0 && e % 2 === 0) assignment[to - 1 - D] = d;
    }
  return assignment;
}

// The counties of `members` reachable from `start` inside `members`.
function reach(start, members, neighbours) {
  const seen = new Set([start]);
  const queue = [start];
  while (queue.length) {
    const c = queue.shift();
    for (const n of neighbours[c]) {
      if (members.has(n) && !seen.has(n)) {
        seen.add(n);
        queue.push(n);
      }
    }
  }
  return seen;
}

function membersOf(assignment, d) {
  const members = new Set();
  assignment.forEach((a, c) => {
    if (a === d) members.add(c);
  });
  return members;
}

export function isConnected(assignment, d, neighbours) {
  const members = membersOf(assignment, d);
  if (members.size === 0) return false;
  const [first] = members;
  return reach(first, members, neighbours).size === members.size;
}

// May county c leave district d without cutting d in two?
function canLeave(assignment, c, d, seed, neighbours) {
  if (c === seed) return false;
  const members = membersOf(assignment, d);
  members.delete(c);
  if (members.size === 0) return false;
  return reach(seed, members, neighbours).size === members.size;
}

// positions: [x, y] per county; neighbours: county indices per county;
// seeds: the city county of each district; sizes: counties per district.
// A district's centre lies 60 % of the way from the middle of its counties
// to its city: distance to the city alone makes thin bands between close
// cities (Dallas and Fort Worth), pure k-means leaves cities at the edge.
const CITY_PULL = 0.6;
const MAX_ROUNDS = 20;

export function formDistricts(positions, neighbours, seeds, sizes) {
  const N = positions.length;
  const D = seeds.length;

  // Cities keep their own county; the rest go through the transport problem.
  const rest = [];
  for (let c = 0; c < N; ++c) if (!seeds.includes(c)) rest.push(c);
  const assign = (centres) => {
    const cost = centres.map((centre) => positions.map((p) => distance(p, centre)));
    const partial = transport(
      cost.map((row) => rest.map((c) => row[c])),
      sizes.map((s) => s - 1),
      rest.length,
    );
    const assignment = new Array(N).fill(-1);
    seeds.forEach((s, d) => (assignment[s] = d));
    rest.forEach((c, i) => (assignment[c] = partial[i]));
    return { cost, assignment };
  };
  let centres = seeds.map((s) => positions[s]);
  let { cost, assignment } = assign(centres);
  const stats = { rounds: 0, strays: 0, chains: 0, hops: 0 };
  for (let round = 0; round < MAX_ROUNDS; ++round) {
    stats.rounds = round + 1;
    centres = seeds.map((s, d) => {
      const members = [...membersOf(assignment, d)];
      const mean = [0, 1].map((k) => members.reduce((sum, c) => sum + positions[c][k], 0) / members.length);
      return [0, 1].map((k) => CITY_PULL * positions[s][k] + (1 - CITY_PULL) * mean[k]);
    });
    const next = assign(centres);
    const stable = next.assignment.every((a, c) => a === assignment[c]);
    ({ cost, assignment } = next);
    if (stable) break;
  }

  // Pieces cut off from their city join the neighbouring district that is
  // cheapest for them, repeated until every district is one piece.
  for (let guard = 0; ; ++guard) {
    if (guard > N) throw new Error('district pieces could not be joined to their cities');
    let moved = false;
    for (let d = 0; d < D; ++d) {
      const members = membersOf(assignment, d);
      const home = reach(seeds[d], members, neighbours);
      const strays = [...members].filter((c) => !home.has(c));
      for (const c of strays) {
        const options = neighbours[c].map((n) => assignment[n]).filter((e) => e !== d);
        if (options.length === 0) continue;
        const best = options.reduce((a, b) => (cost[b][c] < cost[a][c] || (cost[b][c] === cost[a][c] && b < a) ? b : a));
        assignment[c] = best;
        moved = true;
        ++stats.strays;
      }
    }
    if (!moved) break;
  }

  // Rebalance: find the shortest chain of districts from one with too many
  // counties to one with too few, each handing one border county to the
  // next, and carry it out. Each hop picks its cheapest county.
  const count = (d) => assignment.filter((a) => a === d).length;
  const banned = new Set();
  for (let guard = 0; ; ++guard) {
    if (guard > 4 * N) throw new Error('district sizes could not be met with connected districts');
    const over = [];
    for (let d = 0; d < D; ++d) if (count(d) > sizes[d]) over.push(d);
    if (over.length === 0) break;

    // Best single hop from each district to each neighbouring district.
    const hop = Array.from({ length: D }, () => new Array(D).fill(null));
    for (let c = 0; c < N; ++c) {
      const d = assignment[c];
      for (const n of neighbours[c]) {
        const e = assignment[n];
        if (e === d) continue;
        const extra = cost[e][c] - cost[d][c];
        if (hop[d][e] !== null && hop[d][e].extra <= extra) continue;
        if (banned.has(`${c}:${e}`)) continue;
        if (!canLeave(assignment, c, d, seeds[d], neighbours)) continue;
        hop[d][e] = { county: c, extra };
      }
    }
    // Breadth-first from the over-full districts, cheapest hop first on ties.
    const from = new Array(D).fill(-2);
    const queue = [];
    for (const d of over) {
      from[d] = -1;
      queue.push(d);
    }
    let target = -1;
    while (queue.length && target < 0) {
      const d = queue.shift();
      const next = [];
      for (let e = 0; e < D; ++e) if (hop[d][e] && from[e] === -2) next.push(e);
      next.sort((a, b) => hop[d][a].extra - hop[d][b].extra || a - b);
      for (const e of next) {
        from[e] = d;
        if (count(e) < sizes[e]) {
          target = e;
          break;
        }
        queue.push(e);
      }
    }
    if (target < 0) throw new Error('no chain of districts can rebalance the counts');
    const chain = [];
    for (let e = target; from[e] !== -1; e = from[e]) chain.push([from[e], e]);
    // A county may reach its new district only through a county that leaves
    // in the same chain; then the chain is undone and that hop not tried again.
    ++stats.chains;
    stats.hops += chain.length;
    const before = assignment.slice();
    for (const [d, e] of chain) assignment[hop[d][e].county] = e;
    const broken = chain.find(([, e]) => !isConnected(assignment, e, neighbours));
    if (broken) {
      const [d, e] = broken;
      banned.add(`${hop[d][e].county}:${e}`);
      before.forEach((a, c) => (assignment[c] = a));
    }
  }

  for (let d = 0; d < D; ++d) {
    if (count(d) !== sizes[d]) throw new Error(`district ${d} has ${count(d)} counties, wants ${sizes[d]}`);
    if (!isConnected(assignment, d, neighbours)) throw new Error(`district ${d} is not connected`);
    if (assignment[seeds[d]] !== d) throw new Error(`district ${d} lost its city`);
  }
  return { assignment, stats };
}
