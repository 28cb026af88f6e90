#!/usr/bin/env node
// The built page (build/web) in headless Chromium (software WebGL2), a scene of 100 objects with one
// selected and the Move tool: the time from a pointer move on the move handle to the first frame drawn
// after its preview (gizmoCommand, preview, the viewport's refresh), measured from the event's time stamp
// inside the page. In the same run, against two peers: a mouse drag that orbits (the frame latency alone,
// no core call) and the same preview step when the engine is made to reload the whole scene (what a
// matrix change cost before objects were placed without reloading). Medians of many steps.
//   node bench/gizmo-drag.mjs [filter]
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const filter = process.argv[2] ?? '';
if (filter && !'gizmo-drag'.includes(filter)) process.exit(0);
const root = fileURLToPath(new URL('..', import.meta.url));
const flags = ['--headless', '--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const server = spawn(process.execPath, [`${root}tools/serve.mjs`, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((resolve, reject) => {
  server.stdout.on('data', (chunk) => {
    const match = /http:\/\/[\d.:]+\//.exec(String(chunk));
    if (match) resolve(match[0]);
  });
  server.on('exit', () => reject(new Error('the web server stopped (is build/web built?)')));
});
const profile = await mkdtemp(join(tmpdir(), 'glyptane-bench-'));
const context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true, args: flags });

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const steps = 15;
// every wait is bounded: a step that draws nothing within this ends the run with a message
const stepTimeout = 120000;
const waitFor = async (what, check, arg) => {
  try {
    await page.waitForFunction(check, arg, { timeout: stepTimeout, polling: 50 });
  } catch {
    throw new Error(`no ${what} within ${stepTimeout / 1000} s`);
  }
};
let page;

try {
  page = await context.newPage();
  await page.addInitScript(() => indexedDB.deleteDatabase('glyptane'));
  // the welcome sheet of a first start would cover the viewport and take the pointer
  await page.addInitScript(() => localStorage.setItem('glyptane.onboarded', '1'));
  await page.goto(`${address}index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: 300000 });
  await page.evaluate(async () => {
    const app = window.glyptane;
    await app.engine.json('new');
    const kinds = ['cube', 'sphere', 'cylinder', 'cone', 'torus'];
    const ids = [];
    for (let i = 0; i < 100; i++) {
      const position = [(i % 10) * 30 - 135, Math.floor(i / 10) * 30 - 135, 0];
      const kind = kinds[i % kinds.length];
      const defaults = { cube: [20, 1, 1], sphere: [20, 32, 16], cylinder: [20, 32, 1], cone: [20, 32, 1], torus: [32, 32, 16] }[kind];
      const size = kind === 'torus' ? [32, 32, 8] : [20, 20, 20];
      const result = await app.engine.apply({ addPrimitive: { _0: { kind, size, segments: defaults[1], rings: defaults[2] }, position } });
      ids.push(result.created[0]);
    }
    // the sphere nearest the middle, seen with a good part of the scene around it
    await app.engine.json('setSelection', { ids: [ids[56]], active: ids[56] });
    app.tool = 'move';
    await app.refresh();
    app.live().camera = { ...app.live().camera, target: app.state.pivot, distance: 300 };
    app.cameraChanged();
    await app.refresh();
    // every step's latency: from the pointer event to the first animation frame after the step's drawing
    window.__bench = { starts: [], latencies: [] };
    addEventListener('pointermove', (event) => window.__bench.starts.push(event.timeStamp), { capture: true });
    window.__bench.frameAfter = () =>
      new Promise((done) => requestAnimationFrame(() => done(performance.now())));
  });

  // the X handle's tip in page coordinates (measured before each drag: the orbit in between moves it)
  const handleTip = () =>
    page.evaluate(() => {
      const r = document.querySelector('#gizmoLayer .gizmo-handle[data-tool="move"][data-axis="0"] .gizmo-tip').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });

  async function dragSteps(reload) {
    const tip = await handleTip();
    await page.evaluate((forceReload) => {
      const app = window.glyptane;
      const view = app.engineView;
      window.__bench.latencies = [];
      window.__bench.counts = { ...view.syncCounts };
      app.input.gizmo.onStep = () => {
        const start = window.__bench.starts.at(-1);
        void window.__bench.frameAfter().then((end) => window.__bench.latencies.push(end - start));
        // the peer: the engine forgets its layout, so the next preview reloads the whole scene
        if (forceReload) view.lastPlacementFreeKey = null;
      };
      if (forceReload) view.lastPlacementFreeKey = null;
    }, reload);
    await page.mouse.move(tip.x, tip.y);
    await page.mouse.down();
    if (!(await page.evaluate(() => window.glyptane.input.gizmo.dragging))) {
      const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.outerHTML.slice(0, 120), tip);
      throw new Error(`the press on the move handle started no drag (under the pointer: ${under})`);
    }
    for (let i = 1; i <= steps; i++) {
      await page.mouse.move(tip.x + (i % 2 ? 12 : 24) + i, tip.y);
      await waitFor(`drawn preview after drag step ${i}`, (n) => window.__bench.latencies.length >= n, i);
    }
    await page.mouse.up();
    return page.evaluate(async () => {
      await window.glyptane.input.gizmo.settled;
      const view = window.glyptane.engineView;
      const counts = Object.fromEntries(Object.entries(view.syncCounts).map(([k, v]) => [k, v - window.__bench.counts[k]]));
      await window.glyptane.undo();
      window.glyptane.input.gizmo.onStep = null;
      return { latencies: window.__bench.latencies, counts };
    });
  }

  async function orbitSteps() {
    const from = await page.evaluate(() => {
      const r = document.getElementById('viewport').getBoundingClientRect();
      return { x: r.left + 30, y: r.top + r.height - 30 };
    });
    await page.evaluate(() => {
      window.__bench.latencies = [];
      window.__bench.camera = { ...window.glyptane.live().camera };
      window.__bench.orbit = (event) => {
        const start = event.timeStamp;
        void window.__bench.frameAfter().then((end) => window.__bench.latencies.push(end - start));
      };
      addEventListener('pointermove', window.__bench.orbit);
    });
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    for (let i = 1; i <= steps; i++) {
      await page.mouse.move(from.x + 10 + i * 2, from.y);
      await waitFor(`drawn frame after orbit step ${i}`, (n) => window.__bench.latencies.length >= n, i + 1);
    }
    await page.mouse.up();
    return page.evaluate(() => {
      removeEventListener('pointermove', window.__bench.orbit);
      // the same view again for the next drag
      window.glyptane.live().camera = window.__bench.camera;
      window.glyptane.cameraChanged();
      return window.__bench.latencies.slice(1);
    });
  }

  const placed = await dragSteps(false);
  const orbit = await orbitSteps();
  const reloaded = await dragSteps(true);
  const p = median(placed.latencies);
  const o = median(orbit);
  const r = median(reloaded.latencies);
  console.log(`move drag preview, 100 objects: pointer move to drawn frame median ${ms(p)} ` +
    `(min ${ms(Math.min(...placed.latencies))}, max ${ms(Math.max(...placed.latencies))}, ${placed.latencies.length} steps; ` +
    `engine scene reloads ${placed.counts.reloads}, placements ${placed.counts.placements}, meshes read ${placed.counts.meshes})`);
  console.log(`orbit drag (no core call), same scene: pointer move to drawn frame median ${ms(o)}; preview / orbit ${(p / o).toFixed(2)}x`);
  console.log(`the same preview with the whole scene reloaded every step: median ${ms(r)} ` +
    `(reloads ${reloaded.counts.reloads}); reload / placement ${(r / p).toFixed(1)}x`);
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
  server.kill();
}
