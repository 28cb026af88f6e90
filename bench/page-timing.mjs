#!/usr/bin/env node
// The built page (build/web) in headless Chromium on the software rasteriser (SwiftShader WebGL2), where
// every frame is slow, so whatever waits on frames shows:
// - start-up: navigation to the first frame the engine viewport draws, and to the first frame after the
//   page reported itself ready (5 loads);
// - in a scene of 100 objects, the refresh cycle after adding one object, moving one and recolouring one
//   (the core's calls, the engine's synchronisation and the panels' redraw; no frame is drawn inside it,
//   as it runs from one task to the next without giving the page a display refresh), with its parts, and
//   against a refresh with nothing changed; the core's state calls alone;
// - the time until the controller's `add` resolves, and the round trip of one "apply" from the page, each
//   started right after a change, when a frame is due;
// - an idle page (after the autosave of the last change): the processor time its main thread spends per
//   second (Chromium's own task accounting) and the frames it draws.
// Medians; for the engine viewport and for ?renderer=three.
//   node bench/page-timing.mjs [filter]
import { fillScene, median, ms, openPage, skipUnlessNamed, spread, startBrowser } from './lib/page.mjs';

skipUnlessNamed('page-timing');
const browser = await startBrowser();

// Watches animation frames from before the page's own scripts run, noting when the engine first drew and
// the first frame after the page reported itself ready.
const watcher = () => {
  window.__timing = { firstFrame: null, readyFrame: null };
  const look = () => {
    const marked = performance.getEntriesByName('glyptane:firstFrame')[0];
    const frames = window.glyptane?.viewport?.frames ?? 0;
    if (window.__timing.firstFrame === null && (marked || frames > 0)) window.__timing.firstFrame = marked?.startTime ?? performance.now();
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
  const page = await browser.context.newPage();
  await page.addInitScript(watcher);
  await page.goto(`${browser.address}index.html${query}`);
  await page.waitForFunction(() => window.__timing?.readyFrame !== null && window.__timing?.readyFrame !== undefined, null, { timeout: 120000 });
  const timing = await page.evaluate(() => window.__timing);
  await page.close();
  return timing;
}

async function cycles(query, runs) {
  const page = await openPage(browser, query);
  const ids = await fillScene(page);
  const result = await page.evaluate(async ({ ids, runs }) => {
    const app = window.glyptane;
    // two display refreshes: the frame of the last change has been drawn (or is on its way)
    const settle = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const parts = () => ({ ...app.refreshTimes });
    const changes = {
      add: () => app.engine.apply({ addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 }, position: [0, 200, 0] } }),
      move: (run) => app.engine.apply({ translate: { _0: [{ rawValue: ids[(run * 7) % ids.length] }], by: [0, 0, 5] } }),
      recolour: (run) => app.engine.apply({
        setMaterial: { _0: [{ rawValue: ids[(run * 11) % ids.length] }], _1: { name: 'Custom', baseColor: { r: 0.2, g: 0.4, b: 0.9, a: 1 }, metallic: 0, roughness: 0.5 } },
      }),
    };
    const timed = { add: [], move: [], recolour: [], unchanged: [] };
    const breakdown = { add: [], move: [], recolour: [], unchanged: [] };
    for (let run = 0; run < runs + 2; run++) {
      for (const [name, change] of Object.entries(changes)) {
        await settle();
        await change(run);
        const start = performance.now();
        await app.refresh();
        const elapsed = performance.now() - start;
        const split = parts();
        await settle();
        const again = performance.now();
        await app.refresh();
        const unchanged = performance.now() - again;
        const unchangedSplit = parts();
        await app.engine.json('undo');
        await app.refresh();
        if (run < 2) continue; // the first runs warm the page up
        timed[name].push(elapsed);
        breakdown[name].push(split);
        timed.unchanged.push(unchanged);
        breakdown.unchanged.push(unchangedSplit);
      }
    }
    const calls = {};
    for (let run = 0; run < runs; run++) {
      for (const name of ['state', 'renderList', 'renderProject']) {
        const start = performance.now();
        await app.engine.call(name);
        (calls[name] ??= []).push(performance.now() - start);
      }
    }

    // `add` as a person's choice runs it: from the call to its promise resolving, right after a change
    const adds = [];
    for (let run = 0; run < runs; run++) {
      await settle();
      const start = performance.now();
      await app.add('cube');
      adds.push(performance.now() - start);
      await app.undo();
    }
    // one "apply" from the page, sent just after a refresh that changed the scene, while its frame is due
    const applies = [];
    for (let run = 0; run < 20; run++) {
      await app.engine.apply({ translate: { _0: [{ rawValue: ids[run] }], by: [0, 0, 1] } });
      await app.refresh();
      const start = performance.now();
      await app.engine.apply({ translate: { _0: [{ rawValue: ids[run] }], by: [0, 0, -1] } });
      applies.push(performance.now() - start);
      await app.refresh();
    }
    const roundTrips = [];
    for (let i = 0; i < 20; i++) {
      const start = performance.now();
      await app.engine.call('info');
      roundTrips.push(performance.now() - start);
    }
    return { timed, breakdown, calls, adds, applies, roundTrips, objects: app.state.objects.length, counts: app.engineView?.syncCounts ?? null };
  }, { ids, runs });

  // The idle page: Chromium's task time on the page's main thread over three quiet seconds, once the
  // autosave of the last change (written 800 ms after it) has been written.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.evaluate(async () => {
    await new Promise((done) => setTimeout(done, 1500));
    await window.glyptane.autosave.pending;
    await new Promise((done) => setTimeout(done, 500));
  });
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const framesBefore = await page.evaluate(() => window.glyptane.viewport.frames);
  const before = await taskTime();
  const idleStart = Date.now();
  await new Promise((done) => setTimeout(done, 3000));
  const idle = ((await taskTime()) - before) * 1000 / ((Date.now() - idleStart) / 1000);
  const idleFrames = (await page.evaluate(() => window.glyptane.viewport.frames)) - framesBefore;
  await cdp.detach();
  await page.close();
  return { ...result, idle, idleFrames };
}

const splitText = (splits) => {
  const part = (key) => ms(median(splits.map((s) => s[key] ?? 0)));
  return `state ${part('state')}, viewport ${part('viewport')}, chrome and panels ${part('panels')}`;
};

try {
  for (const [label, query] of [['engine viewport', ''], ['fallback viewport (?renderer=three)', '?renderer=three']]) {
    const starts = [];
    for (let run = 0; run < 5; run++) starts.push(await startup(query));
    console.log(`${label}: navigation to first drawn frame median ${ms(median(starts.map((s) => s.firstFrame)))}, ` +
      `to the first frame after start-up ${ms(median(starts.map((s) => s.readyFrame)))} (5 loads)`);
    const r = await cycles(query, 9);
    const u = median(r.timed.unchanged);
    for (const name of ['add', 'move', 'recolour']) {
      const what = { add: 'adding an object', move: 'moving one object', recolour: 'recolouring one object' }[name];
      console.log(`${label}: refresh cycle after ${what} in ${r.objects} objects ${spread(r.timed[name])}; ` +
        `${splitText(r.breakdown[name])}; against a refresh with nothing changed ${(median(r.timed[name]) / u).toFixed(1)}x`);
    }
    console.log(`${label}: refresh with nothing changed ${spread(r.timed.unchanged)}; ${splitText(r.breakdown.unchanged)}`);
    console.log(`${label}: the core's calls on ${r.objects} objects alone: ` +
      Object.entries(r.calls).map(([name, times]) => `${name} ${ms(median(times))}`).join(', '));
    console.log(`${label}: add('cube') until it resolves ${spread(r.adds)}; one "apply" from the page while a frame is due ` +
      `${spread(r.applies, 2)}; an "info" call's round trip from the idle page median ${ms(median(r.roundTrips), 2)}`);
    console.log(`${label}: idle page: main-thread processor time ${ms(r.idle, 2)} per second, ${r.idleFrames} frames drawn in 3 s`);
    if (r.counts) console.log(`${label}: the engine's synchronisations sent ${JSON.stringify(r.counts)}`);
  }
} finally {
  await browser.close();
}
