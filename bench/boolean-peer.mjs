#!/usr/bin/env node
// Booleans in wasm beside manifold-3d, in one Node process, on the very same triangle meshes: our
// MeshBoolean (boolean-bench.wasm, which also builds the primitives) and manifold-3d's Manifold
// (building both solids from the meshes, the operation and reading the result's triangle count and
// volume are timed for it, as our call does the input repair, the boolean and the result).
// Pairs: the 25,000-triangle bumpy model against its copy turned 30 degrees and shifted (the native
// benchmark's pair), the cow Spot (a real closed model, scaled to 40 mm) against a turned, shifted copy
// and against a copy nudged by 1e-3 mm, and nearly coincident primitives: a sphere and its copy turned
// by 1e-3 rad or moved by 1e-3 mm, a cube and its copy turned by 1e-4 rad.
// Reports the median time of 5 runs (after one warm-up), the output triangle counts, the volumes and
// their relative difference, and our time over manifold-3d's.
//   node bench/boolean-peer.mjs [filter]
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import Module from 'manifold-3d';
import { createSystemInterface } from '../web/wasi/wasi.js';

const filter = (process.argv[2] ?? '').toLowerCase();
const wanted = (name) => !filter || name.toLowerCase().includes(filter);
if (!wanted('booleanPeer')) process.exit(0);

const root = fileURLToPath(new URL('..', import.meta.url));
const version = (name) => JSON.parse(readFileSync(`${root}node_modules/${name}/package.json`, 'utf8')).version;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = 5;

const system = createSystemInterface();
const { instance } = await WebAssembly.instantiate(readFileSync(`${root}build/wasm/bench/boolean-bench.wasm`), system.imports);
system.attach(instance);
const ours = instance.exports;
ours._initialize();
const manifold = await Module();
manifold.setup();

// --- meshes: { positions: Float32Array, indices: Uint32Array } ---

const kinds = { cube: 0, sphere: 1 };
function primitive(kind, size, segments, rings) {
  const triangles = ours.bb_primitive(kinds[kind], size[0], size[1], size[2], segments, rings);
  const vertices = ours.bb_outVertexCount();
  return {
    positions: new Float32Array(ours.memory.buffer, ours.bb_outPositions(), vertices * 3).slice(),
    indices: new Uint32Array(ours.memory.buffer, ours.bb_outTriangles(), triangles * 3).slice(),
  };
}

// Every point p becomes R p + t (R a 3 x 3 row-major matrix), computed in double and stored as Float32.
function transformed(mesh, rotation, translation) {
  const p = mesh.positions;
  const out = new Float32Array(p.length);
  for (let i = 0; i < p.length; i += 3) {
    for (let r = 0; r < 3; r++)
      out[i + r] = rotation[3 * r] * p[i] + rotation[3 * r + 1] * p[i + 1] + rotation[3 * r + 2] * p[i + 2] + translation[r];
  }
  return { positions: out, indices: mesh.indices };
}
const identity = [1, 0, 0, 0, 1, 0, 0, 0, 1];
function aboutAxis(axis, angle) {
  const l = Math.hypot(...axis);
  const [x, y, z] = axis.map((v) => v / l);
  const c = Math.cos(angle), s = Math.sin(angle), t = 1 - c;
  return [t * x * x + c, t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c, t * y * z - s * x,
    t * x * z - s * y, t * y * z + s * x, t * z * z + c];
}

// The bumpy model of bench/BooleanBench.cpp: a radius-20 sphere (160 x 79) with smooth bumps of 10 %.
function bumpy() {
  const s = primitive('sphere', [40, 40, 40], 160, 79);
  const p = s.positions;
  const out = new Float32Array(p.length);
  for (let i = 0; i < p.length; i += 3) {
    const r = Math.hypot(p[i], p[i + 1], p[i + 2]);
    const theta = Math.atan2(p[i + 1], p[i]), phi = Math.acos(Math.min(1, Math.max(-1, p[i + 2] / r)));
    const bump = 1 + 0.1 * Math.sin(5 * theta) * Math.sin(4 * phi) * Math.sin(phi);
    out[i] = p[i] * bump;
    out[i + 1] = p[i + 1] * bump;
    out[i + 2] = p[i + 2] * bump;
  }
  return { positions: out, indices: s.indices };
}
function boxOf(mesh) {
  const lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < mesh.positions.length; i++) {
    lo[i % 3] = Math.min(lo[i % 3], mesh.positions[i]);
    hi[i % 3] = Math.max(hi[i % 3], mesh.positions[i]);
  }
  return { lo, hi };
}

// Spot, triangulated by the fan rule and welded by position (its OBJ shares positions by index already).
function spot() {
  const positions = [], indices = [];
  for (const line of readFileSync(`${root}geometry/tests/models/spot.obj`, 'utf8').split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] === 'v') positions.push(+words[1] * 40, +words[2] * 40, +words[3] * 40);
    else if (words[0] === 'f') {
      const corners = words.slice(1).map((w) => parseInt(w, 10) - 1);
      for (let k = 1; k + 1 < corners.length; k++) indices.push(corners[0], corners[k], corners[k + 1]);
    }
  }
  return { positions: new Float32Array(positions), indices: new Uint32Array(indices) };
}

const turn30 = aboutAxis([0, 0, 1], (30 * Math.PI) / 180);
const pairs = [];
{
  const model = bumpy();
  const { lo, hi } = boxOf(model);
  pairs.push({ name: 'model 25k, turned 30 degrees', a: model, b: transformed(model, turn30, hi.map((h, i) => (h - lo[i]) * 0.2)) });
}
{
  const cow = spot();
  pairs.push({ name: 'Spot, turned 30 degrees', a: cow, b: transformed(cow, turn30, [8, 3, 2]) });
  pairs.push({ name: 'Spot, nudged 1e-3 mm', a: cow, b: transformed(cow, identity, [1e-3, 0, 0]) });
}
{
  const sphere = primitive('sphere', [20, 20, 20], 64, 32);
  pairs.push({ name: 'sphere, turned 1e-3 rad', a: sphere, b: transformed(sphere, aboutAxis([0.3, 0.5, 1], 1e-3), [0, 0, 0]) });
  pairs.push({ name: 'sphere, moved 1e-3 mm', a: sphere, b: transformed(sphere, identity, [1e-3, 0, 0]) });
  const cube = primitive('cube', [20, 20, 20], 1, 1);
  pairs.push({ name: 'cube, turned 1e-4 rad', a: cube, b: transformed(cube, aboutAxis([0.3, 0.5, 1], 1e-4), [0, 0, 0]) });
}

// --- the two peers ---

function copyIn(mesh) {
  const p = ours.bb_alloc(mesh.positions.byteLength), t = ours.bb_alloc(mesh.indices.byteLength);
  new Float32Array(ours.memory.buffer, p, mesh.positions.length).set(mesh.positions);
  new Uint32Array(ours.memory.buffer, t, mesh.indices.length).set(mesh.indices);
  return { p, t, vertices: mesh.positions.length / 3, triangles: mesh.indices.length / 3 };
}
const refusals = ['notClosed', 'tooComplex', 'emptyResult', 'cannotCombine'];
function runOurs(op, a, b) {
  const n = ours.bb_boolean(op, a.p, a.vertices, a.t, a.triangles, b.p, b.vertices, b.t, b.triangles);
  return n < 0 ? { refused: refusals[-1 - n] } : { triangles: n, volume: ours.bb_volume() };
}
function runManifold(op, a, b) {
  const solid = (mesh) => new manifold.Manifold(new manifold.Mesh({ numProp: 3, vertProperties: mesh.positions, triVerts: mesh.indices }));
  const x = solid(a), y = solid(b);
  const r = op === 0 ? x.add(y) : op === 1 ? x.subtract(y) : x.intersect(y);
  const result = { triangles: r.numTri(), volume: r.volume() };
  x.delete();
  y.delete();
  r.delete();
  return result;
}
function timed(fn) {
  fn(); // warm-up
  const times = [];
  let result;
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    result = fn();
    times.push(performance.now() - start);
  }
  return { ms: median(times), result };
}

console.log(`Node ${process.version}, manifold-3d ${version('manifold-3d')}; median of ${runs} runs after a warm-up`);
console.log('pair | op | ours ms | manifold-3d ms | ours / theirs | our triangles | their triangles | our volume | their volume | volume difference');
const opNames = ['union', 'difference', 'intersect'];
for (const pair of pairs) {
  const a = copyIn(pair.a), b = copyIn(pair.b);
  for (let op = 0; op < 3; op++) {
    const us = timed(() => runOurs(op, a, b));
    const them = timed(() => runManifold(op, pair.a, pair.b));
    const ourVolume = us.result.refused ? `refused (${us.result.refused})` : us.result.volume.toFixed(4);
    const difference = us.result.refused ? '-' : `${((100 * (us.result.volume - them.result.volume)) / Math.max(them.result.volume, 1e-12)).toFixed(4)} %`;
    console.log(
      [pair.name, opNames[op], us.ms.toFixed(1), them.ms.toFixed(1), (us.ms / them.ms).toFixed(2),
        us.result.triangles ?? '-', them.result.triangles, ourVolume, them.result.volume.toFixed(4), difference].join(' | '),
    );
  }
  for (const m of [a, b]) {
    ours.bb_free(m.p);
    ours.bb_free(m.t);
  }
}
