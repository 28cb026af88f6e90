#!/usr/bin/env node
// The refresh cycle with the panels drawn, on the built page (build/web) in headless Chromium: a scene of
// 100 objects (every one with a modifier, one of them active with two), timing one whole refresh cycle
// (the core's state, the viewport, the top bar, outliner, inspector and tool shelf) and as the baseline in
// the same run the refresh cycle with the panels' redraws taken out, the two alternating; then the panels'
// redraw alone, without and with the style and layout it causes.
// Medians of 25 runs each, after 10 untimed ones, for the engine viewport and for ?renderer=three.
//   node bench/panels-timing.mjs [filter]
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const filter = process.argv[2] ?? '';
if (filter && !'panels-timing'.includes(filter)) process.exit(0);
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
const ms = (value) => `${value.toFixed(2)} ms`;

async function measure(query) {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 860 });
  // the welcome sheet of a first start is left out: the panels are timed as a person works with them
  await page.addInitScript(() => localStorage.setItem('glyptane.onboarded', '1'));
  await page.goto(`${address}index.html${query}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout: 300000 });
  const result = await page.evaluate(async () => {
    const app = window.glyptane;
    await app.engine.json('new');
    const kinds = ['cube', 'sphere', 'cylinder', 'cone', 'torus'];
    const segments = { cube: [1, 1], sphere: [32, 16], cylinder: [32, 1], cone: [32, 1], torus: [32, 16] };
    const ids = [];
    for (let i = 0; i < 100; i++) {
      const kind = kinds[i % kinds.length];
      const size = kind === 'torus' ? [32, 32, 8] : [20, 20, 20];
      const position = [(i % 10) * 30 - 135, Math.floor(i / 10) * 30 - 135, 0];
      const [s, r] = segments[kind];
      const added = await app.engine.apply({ addPrimitive: { _0: { kind, size, segments: s, rings: r }, position } });
      ids.push(added.created[0]);
      await app.engine.apply({ addModifier: { _0: { rawValue: added.created[0] }, _1: { mirror: { _0: { axis: 0, merge: true, mergeDistance: 0.01 } } } } });
    }
    await app.engine.apply({ addModifier: { _0: { rawValue: ids[0] }, _1: { solidify: { _0: { thickness: 2, offset: -1 } } } } });
    await app.engine.json('setSelection', { ids: [ids[0], ids[1]], active: ids[0] });
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const all = app.redraws.slice();
    const cycle = async (withPanels) => {
      if (!withPanels) app.redraws.splice(0);
      const start = performance.now();
      await app.refresh();
      const elapsed = performance.now() - start;
      if (!withPanels) app.redraws.push(...all);
      return elapsed;
    };
    // The cycles with and without the panels alternate (which one goes first alternates too), so that
    // whatever else the page is doing meanwhile (the browser compiling the wasm modules' hot functions
    // in the background for the first seconds, a garbage collection) weighs on both alike.
    for (let run = 0; run < 10; run++) await cycle(run % 2 === 0);
    const withTimes = [];
    const withoutTimes = [];
    for (let run = 0; run < 25; run++) {
      const first = run % 2 === 0;
      (first ? withTimes : withoutTimes).push(await cycle(first));
      (first ? withoutTimes : withTimes).push(await cycle(!first));
    }
    const refresh = median(withTimes);
    const withoutPanels = median(withoutTimes);
    // the panels' redraw as the refresh cycle runs it (the gizmo overlay's included), and again with the
    // style and layout it causes, forced here (otherwise paid at the next frame)
    const redrawTimes = [];
    const laidOutTimes = [];
    for (let run = 0; run < 25; run++) {
      let start = performance.now();
      for (const redraw of app.redraws) redraw();
      redrawTimes.push(performance.now() - start);
      start = performance.now();
      for (const redraw of app.redraws) redraw();
      void document.body.offsetHeight;
      laidOutTimes.push(performance.now() - start);
    }
    const redraw = median(redrawTimes);
    const panels = median(laidOutTimes);
    return {
      refresh, panels, redraw, withoutPanels,
      rows: document.querySelectorAll('#outliner .row').length,
      controls: document.querySelectorAll('#inspector button, #inspector input').length,
    };
  });
  await page.close();
  return result;
}

try {
  for (const [label, query] of [['engine viewport', ''], ['fallback viewport (?renderer=three)', '?renderer=three']]) {
    const r = await measure(query);
    console.log(`${label}: refresh cycle with the panels drawn, 100 objects (${r.rows} outliner rows, ${r.controls} inspector ` +
      `controls): median ${ms(r.refresh)}; the same cycle without the panels ${ms(r.withoutPanels)}, ratio ` +
      `${(r.refresh / r.withoutPanels).toFixed(2)}x (25 runs each, alternating); the panels' redraw alone ${ms(r.redraw)}, ` +
      `with the style and layout it causes ${ms(r.panels)}`);
  }
} finally {
  await context.close();
  await rm(profile, { recursive: true, force: true });
  server.kill();
}
