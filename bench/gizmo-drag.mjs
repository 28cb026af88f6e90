#!/usr/bin/env node
// The built page (build/web) in headless Chromium (software WebGL2), a scene of 100 objects with one
// selected and the Move tool: the time from a pointer move on the move handle to the first frame drawn
// after its preview (gizmoCommand, preview, the viewport's refresh), measured from the event's time stamp
// inside the page, and the page's own part of it (from the move's dispatch to the engine holding the
// preview). In the same run, against two peers: a mouse drag that orbits (the frame latency alone,
// no core call) and the same preview step when the engine is made to reload the whole scene (what a
// matrix change cost before objects were placed without reloading). Medians of many steps. While a
// drag runs the engine viewport draws interaction frames (the level its rule settled on is printed); the
// release draws the full frame, and the time from the pointer's release to that frame is printed too.
// Last, the same move drag on a real model (the Stanford bunny of geometry/tests/models, alone).
//   node bench/gizmo-drag.mjs [filter]
import { readFileSync } from 'node:fs';
import { fillScene, median, ms, openPage, root, skipUnlessNamed, startBrowser } from './lib/page.mjs';

skipUnlessNamed('gizmo-drag');
const browser = await startBrowser();
const steps = 15;
// Every wait is bounded, and so is each drag: a step that draws nothing within stepTimeout, or a drag
// that has run for dragBudget, ends that drag with the steps it has, and the figures say how many.
const stepTimeout = 30000;
const dragBudget = 90000;
let page;

try {
  page = await openPage(browser);
  const ids = await fillScene(page);
  await page.evaluate(async (ids) => {
    const app = window.glyptane;
    // the sphere nearest the middle, seen with a good part of the scene around it
    await app.engine.json('setSelection', { ids: [ids[56]], active: ids[56] });
    app.tool = 'move';
    await app.refresh();
    app.live().camera = { ...app.live().camera, target: app.state.pivot, distance: 300 };
    app.cameraChanged();
    await app.refresh();
    // every step's latency: from the pointer event to the first animation frame after the step's drawing
    // each move's time stamp (when the browser took it in) and when the page was handed it: on the
    // software rasteriser the browser holds moves back until the graphics side has drawn the last frame
    window.__bench = { starts: [], dispatched: [], latencies: [] };
    addEventListener('pointermove', (event) => {
      window.__bench.starts.push(event.timeStamp);
      window.__bench.dispatched.push(performance.now());
    }, { capture: true });
    window.__bench.frameAfter = () =>
      new Promise((done) => requestAnimationFrame(() => done(performance.now())));
    // the release's full frame: from the release to the first full frame after it being drawn (read back
    // from the canvas, so that the graphics side has finished it)
    window.__bench.released = [];
    window.__bench.releasedAt = null;
    addEventListener('pointerup', (event) => (window.__bench.releasedAt = event.timeStamp), { capture: true });
    const engine = app.engineView.engine;
    const gl = engine.renderer.device.gl;
    const render = engine.render.bind(engine);
    engine.render = (options) => {
      render(options);
      const at = window.__bench.releasedAt;
      if (at === null || options?.interaction || !gl) return;
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      window.__bench.released.push(performance.now() - at);
      window.__bench.releasedAt = null;
    };
  }, ids);

  // Waits for the n-th drawn step; false when it did not come within stepTimeout or the drag's budget.
  const drawn = async (n, deadline) => {
    const timeout = Math.max(1, Math.min(stepTimeout, deadline - Date.now()));
    try {
      await page.waitForFunction((k) => window.__bench.latencies.length >= k, n, { timeout, polling: 50 });
      return true;
    } catch {
      return false;
    }
  };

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
      window.__bench.synchronised = [];
      window.__bench.own = [];
      window.__bench.counts = { ...view.syncCounts };
      window.__bench.interactionFrames = view.interactionFrames;
      window.__bench.releasedBefore = window.__bench.released.length;
      app.input.gizmo.onStep = () => {
        const start = window.__bench.starts.at(-1);
        window.__bench.synchronised.push(performance.now() - start);
        window.__bench.own.push(performance.now() - window.__bench.dispatched.at(-1));
        void window.__bench.frameAfter().then((end) => window.__bench.latencies.push(end - start));
        // the peer: the viewport forgets what the engine draws, so the next preview reloads the whole scene
        if (forceReload) view.drawn = null;
      };
      if (forceReload) view.drawn = null;
    }, reload);
    await page.mouse.move(tip.x, tip.y);
    await page.mouse.down();
    if (!(await page.evaluate(() => window.glyptane.input.gizmo.dragging))) {
      const under = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.outerHTML.slice(0, 120), tip);
      throw new Error(`the press on the move handle started no drag (under the pointer: ${under})`);
    }
    const deadline = Date.now() + dragBudget;
    for (let i = 1; i <= steps; i++) {
      await page.mouse.move(tip.x + (i % 2 ? 12 : 24) + i, tip.y);
      if (!(await drawn(i, deadline))) break;
    }
    await page.mouse.up();
    // (a build without interaction frames draws nothing after the release: its last frame was full)
    await page.waitForFunction(() => !window.glyptane.engineView.quality || window.__bench.released.length > window.__bench.releasedBefore, null, {
      timeout: stepTimeout,
      polling: 50,
    });
    return page.evaluate(async () => {
      await window.glyptane.input.gizmo.settled;
      const view = window.glyptane.engineView;
      const counts = Object.fromEntries(Object.entries(view.syncCounts).map(([k, v]) => [k, v - window.__bench.counts[k]]));
      // (a build without interaction frames has no quality rule)
      const quality = view.quality ? { level: view.quality.level, ...view.quality.quality, interactionFrames: view.interactionFrames - window.__bench.interactionFrames } : null;
      const released = window.__bench.released.length > window.__bench.releasedBefore ? window.__bench.released.at(-1) : null;
      window.__bench.releasedAt = null;
      await window.glyptane.undo();
      window.glyptane.input.gizmo.onStep = null;
      return { latencies: window.__bench.latencies, synchronised: window.__bench.synchronised, own: window.__bench.own, counts, quality, released };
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
    const deadline = Date.now() + dragBudget;
    for (let i = 1; i <= steps; i++) {
      await page.mouse.move(from.x + 10 + i * 2, from.y);
      if (!(await drawn(i + 1, deadline))) break;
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

  // a real model alone, framed, the same drag on its move handle
  const bunny = readFileSync(`${root}geometry/tests/models/stanford-bunny.obj`).toString('base64');
  const triangles = await page.evaluate(async (base64) => {
    const app = window.glyptane;
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    await app.engine.json('new');
    const result = await app.engine.json('importFile', { fileName: 'stanford-bunny.obj', defaultName: 'Bunny', label: 'Import Model' }, bytes);
    if (!result?.ok) throw new Error(`the bunny was not imported: ${JSON.stringify(result)}`);
    await app.refresh();
    const id = app.state.objects[0].id;
    await app.engine.json('setSelection', { ids: [id], active: id });
    app.tool = 'move';
    await app.refresh();
    await app.frame(false);
    await app.refresh();
    return app.state.activeInfo?.triangles ?? '?';
  }, bunny);
  const model = await dragSteps(false);
  const p = median(placed.latencies);
  const o = median(orbit);
  const r = median(reloaded.latencies);
  const settledOn = (q) =>
    q ? `interaction frames at level ${q.level} (${q.full ? 'the full frame' : `scale ${q.scale}`}), ${q.interactionFrames} drawn` : 'full frames only';
  const shownAfter = (released) => (released === null ? 'no frame after the release' : `release to the full frame drawn ${ms(released)}`);
  const range = (values) => `min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))}, ${values.length} of ${steps} steps`;
  console.log(`move drag preview, 100 objects: pointer move to drawn frame median ${ms(p)} (${range(placed.latencies)}); ` +
    `to the preview synchronised (before the frame) median ${ms(median(placed.synchronised))}, of that the page's own ` +
    `work from the move's dispatch (gizmoCommand, preview, the engine's synchronisation) median ${ms(median(placed.own))}; ` +
    `the engine was sent ${JSON.stringify(placed.counts)}; ${settledOn(placed.quality)}; ${shownAfter(placed.released)}`);
  console.log(`orbit drag (no core call), same scene: pointer move to drawn frame median ${ms(o)} (${range(orbit)}); preview / orbit ${(p / o).toFixed(2)}x`);
  console.log(`the same preview with the whole scene reloaded every step: median ${ms(r)} (${range(reloaded.latencies)}; ` +
    `reloads ${reloaded.counts.reloads}); reload / placement ${(r / p).toFixed(1)}x`);
  console.log(`move drag preview on a real model (stanford-bunny.obj, ${triangles} triangles, alone): pointer move to drawn frame median ` +
    `${ms(median(model.latencies))} (${range(model.latencies)}); ${settledOn(model.quality)}; ${shownAfter(model.released)}`);
} finally {
  await browser.close();
}
