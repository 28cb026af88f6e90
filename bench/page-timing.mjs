#!/usr/bin/env node
// The built page (build/web) in headless Chromium (software WebGL2): the time from navigation to the first
// frame the engine viewport draws and to the first frame after start-up (the document drawn), and the time
// of one refresh cycle after adding an object to a scene of 100 objects, against a refresh with nothing
// changed in the same run, a call's round trip from the idle page and the frames an idle second draws.
// Medians of several runs; for the engine viewport and for ?renderer=three.
//   node bench/page-timing.mjs [filter]
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const filter = process.argv[2] ?? '';
if (filter && !'page-timing'.includes(filter)) process.exit(0);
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

// Watches animation frames from before the page's own scripts run, noting when the engine first drew and
// the first frame after the page reported itself ready.
const watcher = () => {
  window.__timing = { firstFrame: null, readyFrame: null };
  const look = () => {
    const app = window.glyptane;
    const frames = app?.viewport?.frames ?? 0;
    if (frames > 0 && window.__timing.firstFrame === null) window.__timing.firstFrame = performance.now();
    if (document.documentElement.dataset.ready === 'true' && frames > 0) {
      // this callback runs after the viewport's own in the same frame only from the next frame on
      requestAnimationFrame(() => (window.__timing.readyFrame = performance.now()));
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
};

async function startup(query) {
  const page = await context.newPage();
  await page.addInitScript(watcher);
  await page.goto(`${address}index.html${query}`);
  await page.waitForFunction(() => window.__timing?.readyFrame !== null && window.__timing?.readyFrame !== undefined, null, { timeout: 60000 });
  const timing = await page.evaluate(() => window.__timing);
  await page.close();
  return timing;
}

async function refreshes(query, runs) {
  const page = await context.newPage();
  await page.goto(`${address}index.html${query}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: 60000 });
  const result = await page.evaluate(async (count) => {
    const app = window.glyptane;
    await app.engine.json('new');
    const kinds = ['cube', 'sphere', 'cylinder', 'cone', 'torus'];
    for (let i = 0; i < 100; i++) {
      const position = [(i % 10) * 30 - 135, Math.floor(i / 10) * 30 - 135, 0];
      const kind = kinds[i % kinds.length];
      const defaults = { cube: [20, 1, 1], sphere: [20, 32, 16], cylinder: [20, 32, 1], cone: [20, 32, 1], torus: [32, 32, 16] }[kind];
      const size = kind === 'torus' ? [32, 32, 8] : [20, 20, 20];
      await app.engine.apply({ addPrimitive: { _0: { kind, size, segments: defaults[1], rings: defaults[2] }, position } });
    }
    await app.refresh();
    const added = [];
    const unchanged = [];
    const calls = {};
    for (let run = 0; run < count; run++) {
      await app.engine.apply({ addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 }, position: [0, 200 + run * 25, 0] } });
      let start = performance.now();
      await app.refresh();
      added.push(performance.now() - start);
      start = performance.now();
      await app.refresh();
      unchanged.push(performance.now() - start);
      for (const name of ['state', 'renderList', 'renderProject']) {
        start = performance.now();
        await app.engine.call(name);
        (calls[name] ??= []).push(performance.now() - start);
      }
      await app.engine.json('undo');
      await app.refresh();
    }
    // a call's round trip from the page while nothing changes, and the frames an idle second draws
    const roundTrips = [];
    for (let i = 0; i < 20; i++) {
      const start = performance.now();
      await app.engine.call('info');
      roundTrips.push(performance.now() - start);
    }
    const framesBefore = app.viewport.frames;
    await new Promise((done) => setTimeout(done, 1000));
    const idleFrames = app.viewport.frames - framesBefore;
    return { added, unchanged, calls, objects: app.state.objects.length, roundTrips, idleFrames };
  }, runs);
  await page.close();
  return result;
}

try {
  for (const [label, query] of [['engine viewport', ''], ['fallback viewport (?renderer=three)', '?renderer=three']]) {
    const starts = [];
    for (let run = 0; run < 5; run++) starts.push(await startup(query));
    console.log(`${label}: navigation to first drawn frame median ${ms(median(starts.map((s) => s.firstFrame)))}, ` +
      `to the first frame after start-up ${ms(median(starts.map((s) => s.readyFrame)))} (5 loads)`);
    const { added, unchanged, calls, objects, roundTrips, idleFrames } = await refreshes(query, 9);
    const a = median(added);
    const u = median(unchanged);
    console.log(`${label}: refresh after adding an object to ${objects} objects median ${ms(a)} ` +
      `(min ${ms(Math.min(...added))}, max ${ms(Math.max(...added))}); refresh with nothing changed ${ms(u)}; ratio ${(a / u).toFixed(1)}x (9 runs)`);
    console.log(`${label}: the core's calls on ${objects + 1} objects alone: ` +
      Object.entries(calls).map(([name, times]) => `${name} ${ms(median(times))}`).join(', '));
    console.log(`${label}: an "info" call's round trip from the idle page median ${ms(median(roundTrips))} ` +
      `(max ${ms(Math.max(...roundTrips))}, 20 calls); frames drawn in one idle second: ${idleFrames}`);
  }
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
  server.kill();
}
