#!/usr/bin/env node
// Import in wasm beside JavaScript libraries, in one Node process:
//  1. decimating the Stanford bunny (69,451 triangles, in mm) to 10 %, then the other real OBJ models of
//     geometry/tests/models the same way: our MeshDecimator (decimate-bench.wasm) beside meshoptimizer's
//     simplify at the same target (its default flags, and with LockBorder, which is what ours does),
//     reporting the time and the symmetric Hausdorff distance of each result to the input, measured
//     here: closest-point queries on a three-mesh-bvh hierarchy of the other surface, from every vertex,
//     every triangle centre and 8 points spread over each triangle. Models smaller than one unit are
//     taken as metres, as the import does;
//  2. reading a 1,000,000-triangle binary STL written by our own exporter: the importFile call of
//     core.wasm (read, weld, place, add as a new document) beside three.js's STLLoader parsing the same
//     bytes (which does not weld).
//   node bench/import.mjs [filter]
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import * as THREE from 'three';
import { MeshBVH } from 'three-mesh-bvh';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { MeshoptSimplifier } from 'meshoptimizer';
import { CoreModule } from '../frontend/src/core/coreModule.js';
import { createSystemInterface } from '../web/wasi/wasi.js';

const filter = (process.argv[2] ?? '').toLowerCase();
const wanted = (name) => !filter || name.toLowerCase().includes(filter);
if (!wanted('importDecimate') && !wanted('importSTL')) process.exit(0);

const root = fileURLToPath(new URL('..', import.meta.url));
const version = (name) => JSON.parse(readFileSync(`${root}node_modules/${name}/package.json`, 'utf8')).version;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const time = (fn) => {
  const start = performance.now();
  const result = fn();
  return [performance.now() - start, result];
};
const runs = 7; // after one warm-up run each

// --- 1. decimation ---

// Positions and fan-triangulated faces of an OBJ file (the vertex index of each "v/vt/vn" token), scaled
// from metres to millimetres when the model is smaller than one unit.
function readOBJ(path) {
  const positions = [];
  const indices = [];
  for (const line of readFileSync(path, 'utf8').split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] === 'v') positions.push(+words[1], +words[2], +words[3]);
    else if (words[0] === 'f') {
      const at = words.slice(1).map((w) => parseInt(w, 10) - 1);
      for (let k = 1; k + 1 < at.length; k++) indices.push(at[0], at[k], at[k + 1]);
    }
  }
  const box = new THREE.Box3().setFromArray(positions);
  const size = box.getSize(new THREE.Vector3());
  const scale = Math.max(size.x, size.y, size.z) < 1 ? 1000 : 1;
  return { positions: new Float32Array(positions.map((v) => v * scale)), indices: new Uint32Array(indices) };
}

function bvhOf(mesh) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(mesh.positions, 3));
  geometry.setIndex(new THREE.BufferAttribute(mesh.indices.slice(), 1));
  return new MeshBVH(geometry);
}

// The largest distance from the sample points of `from` to the surface of `to`.
function oneSidedHausdorff(from, toBvh) {
  const p = from.positions;
  const point = new THREE.Vector3();
  const hit = {};
  let worst = 0;
  const measure = (x, y, z) => {
    point.set(x, y, z);
    toBvh.closestPointToPoint(point, hit);
    if (hit.distance > worst) worst = hit.distance;
  };
  const used = new Uint8Array(p.length / 3);
  for (const v of from.indices) used[v] = 1;
  for (let v = 0; v < used.length; v++) if (used[v]) measure(p[3 * v], p[3 * v + 1], p[3 * v + 2]);
  // the centre and 8 fixed interior points of each triangle (barycentric weights)
  const weights = [[1 / 3, 1 / 3], [0.6, 0.2], [0.2, 0.6], [0.2, 0.2], [0.45, 0.45], [0.45, 0.1], [0.1, 0.45], [0.8, 0.1], [0.1, 0.8]];
  const idx = from.indices;
  for (let t = 0; t < idx.length; t += 3) {
    const a = 3 * idx[t], b = 3 * idx[t + 1], c = 3 * idx[t + 2];
    for (const [u, v] of weights) {
      const w = 1 - u - v;
      measure(u * p[a] + v * p[b] + w * p[c], u * p[a + 1] + v * p[b + 1] + w * p[c + 1], u * p[a + 2] + v * p[b + 2] + w * p[c + 2]);
    }
  }
  return worst;
}

function symmetricHausdorff(mesh, inputBvh, input) {
  return Math.max(oneSidedHausdorff(mesh, inputBvh), oneSidedHausdorff(input, bvhOf(mesh)));
}

async function decimation() {
  const system = createSystemInterface();
  const { instance } = await WebAssembly.instantiate(readFileSync(`${root}build/wasm/bench/decimate-bench.wasm`), system.imports);
  system.attach(instance);
  const wasm = instance.exports;
  wasm._initialize();
  await MeshoptSimplifier.ready;

  console.log(`decimating the real models to 10 %: median of ${runs} runs; Hausdorff distance measured with three-mesh-bvh ${version('three-mesh-bvh')}`);
  const models = ['stanford-bunny.obj', 'fandisk.obj', 'teapot.obj', 'spot.obj', 'cow.obj'];
  for (const model of models) {
    const input = readOBJ(`${root}geometry/tests/models/${model}`);
    const triangles = input.indices.length / 3;
    const target = Math.floor(triangles / 10);
    const positionsAt = wasm.db_alloc(input.positions.byteLength);
    const indicesAt = wasm.db_alloc(input.indices.byteLength);
    new Float32Array(wasm.memory.buffer, positionsAt, input.positions.length).set(input.positions);
    new Uint32Array(wasm.memory.buffer, indicesAt, input.indices.length).set(input.indices);

    const ours = () => {
      const kept = wasm.db_decimate(positionsAt, input.positions.length / 3, indicesAt, triangles, target);
      const vertices = wasm.db_resultVertexCount();
      return {
        positions: new Float32Array(wasm.memory.buffer, wasm.db_resultPositions(), vertices * 3).slice(),
        indices: new Uint32Array(wasm.memory.buffer, wasm.db_resultTriangles(), kept * 3).slice(),
      };
    };
    const theirs = (flags) => () => {
      const [indices] = MeshoptSimplifier.simplify(input.indices, input.positions, 3, target * 3, 1, flags);
      return { positions: input.positions, indices };
    };
    const inputBvh = bvhOf(input);
    const box = new THREE.Box3().setFromBufferAttribute(new THREE.BufferAttribute(input.positions, 3));
    const diagonal = box.max.distanceTo(box.min);

    console.log(`${model} (${triangles} triangles, ${diagonal.toFixed(1)} mm across) to ${target}:`);
    const rows = [
      ['ours (wasm)', ours],
      [`meshoptimizer ${version('meshoptimizer')}`, theirs([])],
      [`meshoptimizer ${version('meshoptimizer')} LockBorder`, theirs(['LockBorder'])],
    ];
    const results = [];
    for (const [name, run] of rows) {
      run();
      const times = [];
      let mesh;
      for (let i = 0; i < runs; i++) {
        const [t, m] = time(run);
        times.push(t);
        mesh = m;
      }
      const distance = symmetricHausdorff(mesh, inputBvh, input);
      results.push({ name, ms: median(times), triangles: mesh.indices.length / 3, distance });
    }
    for (const r of results) {
      console.log(`  ${r.name.padEnd(36)} ${r.ms.toFixed(1).padStart(7)} ms  ${String(r.triangles).padStart(6)} triangles  ` +
        `Hausdorff ${r.distance.toFixed(3)} mm (${(100 * r.distance / diagonal).toFixed(2)} % of the diagonal)`);
    }
    for (const r of results.slice(1)) {
      console.log(`  ours / ${r.name}: time ${(results[0].ms / r.ms).toFixed(2)}x, Hausdorff ${(results[0].distance / r.distance).toFixed(2)}x`);
    }
    wasm.db_free(positionsAt);
    wasm.db_free(indicesAt);
  }
}

// --- 2. reading a binary STL ---

async function stlReading() {
  const core = await CoreModule.instantiate(new WebAssembly.Module(readFileSync(`${root}build/wasm/web/core.wasm`)), {
    log: () => {},
    warn: (line) => process.stderr.write(`${line}\n`),
  });
  const add = core.call('apply', JSON.stringify({
    command: JSON.stringify({ addPrimitive: { _0: { kind: 'sphere', size: [100, 100, 100], segments: 1000, rings: 501 } } }),
  }));
  if (!add.json.includes('"ok":true')) throw new Error(add.json);
  const exported = core.call('exportFiles', JSON.stringify({ command: JSON.stringify({ format: 'stl' }) }));
  if (!exported.json.includes('"ok":true')) throw new Error(exported.json);
  const bytes = exported.bin.slice();
  const triangles = new DataView(bytes.buffer).getUint32(80, true);

  const importArgs = JSON.stringify({ fileName: 'sphere.stl', asNewDocument: true });
  const ours = () => {
    const answer = core.call('importFile', importArgs, bytes);
    if (!answer.json.includes('"ok":true')) throw new Error(answer.json);
  };
  const loader = new STLLoader();
  const theirs = () => loader.parse(bytes.buffer);

  // The two alternate, one run each per round, so that a machine whose speed drifts (other work, clock
  // changes) weighs on both alike; the ratio is the median of the rounds' own ratios.
  const rounds = 21;
  console.log(`reading a binary STL of ${triangles} triangles (${(bytes.length / 1e6).toFixed(1)} MB, written by our exporter): ` +
    `${rounds} alternated rounds, medians`);
  ours();
  theirs();
  const oursTimes = [];
  const theirTimes = [];
  const ratios = [];
  for (let i = 0; i < rounds; i++) {
    oursTimes.push(time(ours)[0]);
    theirTimes.push(time(theirs)[0]);
    ratios.push(oursTimes[i] / theirTimes[i]);
  }
  console.log(`  ${'importFile (wasm: read, weld, place, add)'.padEnd(48)} ${median(oursTimes).toFixed(1).padStart(7)} ms`);
  console.log(`  ${`three.js ${version('three')} STLLoader.parse (no welding)`.padEnd(48)} ${median(theirTimes).toFixed(1).padStart(7)} ms`);
  console.log(`  ours / STLLoader: ${median(ratios).toFixed(2)}x (median of the rounds; rounds from ` +
    `${Math.min(...ratios).toFixed(2)}x to ${Math.max(...ratios).toFixed(2)}x)`);

  // the real STL files of the test models (ASCII but for block-binary.stl), the same two ways
  console.log(`the real STL files of geometry/tests/models: median of ${runs} runs`);
  for (const model of ['hourglass.stl', 'conveyor.stl', 'block-basic.stl', 'block-binary.stl']) {
    const file = readFileSync(`${root}geometry/tests/models/${model}`);
    const args = JSON.stringify({ fileName: model, asNewDocument: true });
    const pair = [
      () => {
        const answer = core.call('importFile', args, file);
        if (!answer.json.includes('"ok":true')) throw new Error(answer.json);
      },
      () => loader.parse(file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength)),
    ].map((run) => {
      run();
      const times = [];
      for (let i = 0; i < runs; i++) times.push(time(run)[0]);
      return median(times);
    });
    console.log(`  ${model.padEnd(22)} ${String(file.length).padStart(8)} bytes: importFile ${pair[0].toFixed(2).padStart(7)} ms, ` +
      `STLLoader.parse ${pair[1].toFixed(2).padStart(7)} ms, ours / STLLoader ${(pair[0] / pair[1]).toFixed(2)}x`);
  }
}

if (wanted('importDecimate')) await decimation();
if (wanted('importSTL')) await stlReading();
