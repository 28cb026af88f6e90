#!/usr/bin/env node
// The engine's hierarchy (engine-bench.wasm) beside three-mesh-bvh on the same spheres, in one Node
// process: build time and ray casts on 261,120 and 1,048,576 triangles; then the time of one brush dab of
// radius 4 mm (with normal renewal and the renderer's vertex update) on a 500,002-vertex sphere.
//   node bench/engine-bvh.mjs [filter]      (filter sculptDab: the dabs alone)
// ENGINE_BENCH_WASM=path runs another build of the module (a copy kept from before a change, to alternate
// runs of both under the same load).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import * as THREE from 'three';
import { MeshBVH } from 'three-mesh-bvh';
import { createSystemInterface } from '../web/wasi/wasi.js';

const filter = process.argv[2] ?? '';
if (filter && !'engineBvh sculptDab'.toLowerCase().includes(filter.toLowerCase())) process.exit(0);

const root = fileURLToPath(new URL('..', import.meta.url));
const system = createSystemInterface();
const { instance } = await WebAssembly.instantiate(readFileSync(process.env.ENGINE_BENCH_WASM ?? `${root}build/wasm/bench/engine-bench.wasm`), system.imports);
system.attach(instance);
const wasm = instance.exports;
wasm._initialize();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
const time = (fn) => {
  const start = performance.now();
  fn();
  return performance.now() - start;
};

let seed = 1;
const uniform = () => {
  seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
  return (seed >>> 8) / 16777216 * 2 - 1;
};

function sphere(segments, rings) {
  const triangles = wasm.eb_sphere(segments, rings);
  const vertices = wasm.eb_sphereVertexCount();
  const positions = new Float32Array(wasm.memory.buffer, wasm.eb_spherePositions(), vertices * 3).slice();
  const indices = new Uint32Array(wasm.memory.buffer, wasm.eb_sphereTriangles(), triangles * 3).slice();
  return { triangles, positions, indices };
}

function rays(count) {
  const out = new Float32Array(count * 6);
  for (let i = 0; i < count; i++) {
    const from = new THREE.Vector3(uniform(), uniform(), uniform()).normalize().multiplyScalar(60);
    const at = new THREE.Vector3(uniform() * 15, uniform() * 15, uniform() * 15);
    const direction = at.sub(from).normalize();
    out.set([from.x, from.y, from.z, direction.x, direction.y, direction.z], i * 6);
  }
  return out;
}

const dabsOnly = filter.toLowerCase() === 'sculptdab';
if (!dabsOnly) console.log('engine hierarchy (wasm, binned SAH, 12 bins) vs three-mesh-bvh ' +
  `${JSON.parse(readFileSync(`${root}node_modules/three-mesh-bvh/package.json`, 'utf8')).version} (default options)`);
for (const [segments, rings] of dabsOnly ? [] : [[512, 256], [1024, 513]]) {
  const mesh = sphere(segments, rings);
  const runs = 5;
  const ours = [];
  const theirs = [];
  for (let run = 0; run <= runs; run++) {
    const t = time(() => wasm.eb_bvhBuild());
    if (run) ours.push(t); // the first run warms up
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(mesh.positions, 3));
    geometry.setIndex(new THREE.BufferAttribute(mesh.indices.slice(), 1)); // the library reorders it
    let bvh;
    const s = time(() => (bvh = new MeshBVH(geometry)));
    if (run) theirs.push(s);
    if (run === runs) globalThis.lastBvh = bvh;
  }
  const rayCount = 100000;
  const rayData = rays(rayCount);
  const address = wasm.eb_alloc(rayData.byteLength);
  const outAddress = wasm.eb_alloc(rayCount * 4);
  new Float32Array(wasm.memory.buffer, address, rayData.length).set(rayData);
  wasm.eb_rayCasts(address, 1000, outAddress); // warm-up
  const oursCast = time(() => wasm.eb_rayCasts(address, rayCount, outAddress));
  const ourT = new Float32Array(wasm.memory.buffer, outAddress, rayCount).slice();
  const bvh = globalThis.lastBvh;
  const ray = new THREE.Ray();
  const theirT = new Float32Array(rayCount);
  const castAll = () => {
    for (let i = 0; i < rayCount; i++) {
      ray.origin.fromArray(rayData, i * 6);
      ray.direction.fromArray(rayData, i * 6 + 3);
      const hit = bvh.raycastFirst(ray, THREE.DoubleSide);
      theirT[i] = hit ? hit.distance : -1;
    }
  };
  castAll(); // warm-up
  const theirsCast = time(castAll);
  let disagree = 0;
  for (let i = 0; i < rayCount; i++) if ((ourT[i] < 0) !== (theirT[i] < 0) || Math.abs(ourT[i] - theirT[i]) > 1e-3) disagree++;
  wasm.eb_free(address);
  wasm.eb_free(outAddress);
  const a = median(ours);
  const b = median(theirs);
  console.log(`  ${mesh.triangles} triangles: build ${a.toFixed(1)} ms vs ${b.toFixed(1)} ms (${(b / a).toFixed(2)}x faster); ` +
    `ray casts ${(oursCast / rayCount * 1000).toFixed(2)} us vs ${(theirsCast / rayCount * 1000).toFixed(2)} us per ray ` +
    `(${(theirsCast / oursCast).toFixed(2)}x); hits disagreeing: ${disagree} of ${rayCount}`);
}

// dabs 1 mm apart along a spiral over the sphere whose turns are 4 mm apart, as the C++ benchmark places them
wasm.eb_sphere(1000, 501);
console.log(`dab of radius 4 mm on a sphere of ${wasm.eb_sphereVertexCount()} vertices (radius 20 mm), wasm:`);
for (const mirror of [1, 0]) {
  wasm.eb_dabSetup(4, mirror);
  const times = [];
  let changed = 0;
  let azimuth = 0;
  let polar = 0.3;
  for (let step = 0; step < 2100; step++) {
    const p = [Math.cos(azimuth) * Math.sin(polar) * 20, Math.sin(azimuth) * Math.sin(polar) * 20, Math.cos(polar) * 20];
    const ring = 20 * Math.sin(polar);
    azimuth += 1 / ring;
    polar += 4 / (2 * Math.PI * ring) / 20;
    if (polar > 2.8) polar = 0.3;
    let renewed = 0;
    const t = time(() => (renewed = wasm.eb_dab(p[0], p[1], p[2])));
    if (step >= 100) {
      times.push(t);
      changed += renewed;
    }
  }
  const sorted = [...times].sort((x, y) => x - y);
  console.log(`  ${mirror ? 'X mirror on (two centres, the default brush)' : 'no mirror (one centre)'}: ` +
    `median ${median(times).toFixed(3)} ms, mean ${mean(times).toFixed(3)} ms, ` +
    `90th percentile ${sorted[Math.floor(sorted.length * 0.9)].toFixed(3)} ms, ${Math.round(changed / times.length)} vertices renewed per dab`);
}
