#!/usr/bin/env node
// The renderer in headless Chromium (software rasterisers): the processor time of one render call for
// an empty scene, one object and 100 objects, on WebGL2 and on WebGPU when this browser offers it
// (median and mean over 60 frames after 10 warm-up frames), and the time WebEngine.create takes,
// which includes the engine module's lighting precomputation and its upload.
//   node bench/render-frame.mjs [filter]
import { fileURLToPath } from 'node:url';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const filter = process.argv[2] ?? '';
if (filter && !'renderFrame'.toLowerCase().includes(filter.toLowerCase())) process.exit(0);

const root = fileURLToPath(new URL('..', import.meta.url));
const flags = [
  '--headless', '--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--enable-unsafe-webgpu', '--enable-features=Vulkan', '--use-vulkan=swiftshader',
];

// scenes: objects laid out on a 10 x 10 raster 30 mm apart, cubes, spheres (32 x 16) and tori (32 x 16)
function box(s) {
  const h = s / 2;
  return {
    positions: [-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0, -h, -h, s, h, -h, s, h, h, s, -h, h, s],
    faces: [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]],
    smoothShading: false,
  };
}
function sphere(r, segments, rings) {
  const positions = [0, 0, 0];
  for (let i = 1; i < rings; i++) {
    const t = (Math.PI * i) / rings;
    for (let j = 0; j < segments; j++) {
      const p = (2 * Math.PI * j) / segments;
      positions.push(r * Math.sin(t) * Math.cos(p), r * Math.sin(t) * Math.sin(p), r - r * Math.cos(t));
    }
  }
  const top = positions.length / 3;
  positions.push(0, 0, 2 * r);
  const at = (i, j) => 1 + (i - 1) * segments + (j % segments);
  const faces = [];
  for (let j = 0; j < segments; j++) faces.push([0, at(1, j + 1), at(1, j)]);
  for (let i = 1; i < rings - 1; i++) for (let j = 0; j < segments; j++) faces.push([at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)]);
  for (let j = 0; j < segments; j++) faces.push([at(rings - 1, j), at(rings - 1, j + 1), top]);
  return { positions, faces, smoothShading: true };
}
function torus(R, r, segments, sides) {
  const positions = [];
  for (let i = 0; i < segments; i++) {
    const u = (2 * Math.PI * i) / segments;
    for (let j = 0; j < sides; j++) {
      const v = (2 * Math.PI * j) / sides;
      positions.push((R + r * Math.cos(v)) * Math.cos(u), (R + r * Math.cos(v)) * Math.sin(u), r + r * Math.sin(v));
    }
  }
  const at = (i, j) => (i % segments) * sides + (j % sides);
  const faces = [];
  for (let i = 0; i < segments; i++) for (let j = 0; j < sides; j++) faces.push([at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)]);
  return { positions, faces, smoothShading: true };
}
function project(count) {
  const objects = [];
  for (let n = 0; n < count; n++) {
    const mesh = n % 3 === 0 ? box(16) : n % 3 === 1 ? sphere(8, 32, 16) : torus(7, 3, 32, 16);
    objects.push({
      id: { rawValue: `OBJECT-${n}` },
      isLocked: false,
      isVisible: true,
      material: { baseColor: { a: 1, b: 0.66, g: 0.79, r: 0.91 }, metallic: n % 4 === 0 ? 1 : 0, name: 'Clay', roughness: 0.2 + (n % 5) * 0.15 },
      mesh,
      modifiers: [],
      name: `Object ${n}`,
      transform: { position: [((n % 10) - 4.5) * 30, (Math.floor(n / 10) - 4.5) * 30, 0], rotation: [0, 0, 0, 1], scale: [1, 1, 1] },
    });
  }
  return JSON.stringify({
    appVersion: '0.1.0', createdAt: '2026-03-14T09:26:53Z', formatVersion: 1, modifiedAt: '2026-03-14T09:30:00Z',
    scene: { objects }, selection: { elements: { edges: [], faces: [], vertices: [] }, objects: [] },
  });
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
const camera = JSON.stringify({ target: [0, 0, 10], distance: 420, yawDegrees: 30, pitchDegrees: 35, fovDegrees: 45, isOrthographic: false });

const server = await createServer({ root, configFile: false, logLevel: 'silent', server: { host: '127.0.0.1', port: 0 }, optimizeDeps: { noDiscovery: true } });
await server.listen();
const url = server.resolvedUrls.local[0].replace(/\/$/, '');
const profile = await mkdtemp(join(tmpdir(), 'glyptane-bench-'));
const context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true, args: flags });
try {
  for (const backend of ['WebGL2', 'WebGPU']) {
    const page = await context.newPage();
    await page.goto(`${url}/engine/web/tests/engine-page.html`);
    await page.waitForFunction(() => 'engineTest' in window);
    if (backend === 'WebGPU') {
      const problem = await page.evaluate(() => window.engineTest.webGpuProblem());
      if (problem) {
        console.log(`${backend}: not available here (${problem})`);
        continue;
      }
    }
    const starts = [];
    for (let i = 0; i < 5; i++) starts.push(await page.evaluate((force) => window.engineTest.timeStart(force), backend === 'WebGL2'));
    await page.evaluate(() => window.engineTest.resize(1280, 800));
    console.log(`${backend}: WebEngine.create ${median(starts).toFixed(1)} ms median of 5 (first ${starts[0].toFixed(1)} ms)`);
    const rows = [];
    for (const count of [0, 1, 100]) {
      await page.evaluate(({ text, cam }) => {
        window.engineTest.openProject(text);
        window.engineTest.setCamera(cam);
      }, { text: project(count), cam: camera });
      const times = (await page.evaluate(() => window.engineTest.timeRenders(70))).slice(10);
      rows.push({ count, median: median(times), mean: mean(times) });
    }
    const base = rows[0].median;
    for (const r of rows) {
      console.log(`${backend}: render, ${String(r.count).padStart(3)} objects, 1280 x 800: median ${r.median.toFixed(3)} ms, mean ${r.mean.toFixed(3)} ms (${(r.median / base).toFixed(2)}x the empty scene)`);
    }
    await page.close();
  }
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
  await server.close();
}
