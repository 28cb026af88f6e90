#!/usr/bin/env node
// The refresh cycle with the panels drawn, on the built page (build/web) in headless Chromium: a scene of
// 100 objects (every one with a modifier, one of them active with two), timing one whole refresh cycle
// (the core's state, the viewport, the top bar, outliner, inspector and tool shelf) and as the baseline in
// the same run the refresh cycle with the panels' redraws taken out, the two alternating; then the panels'
// redraw alone, without and with the style and layout it causes.
// Medians of 25 runs each, after 10 untimed ones, for the engine viewport and for ?renderer=three.
//   node bench/panels-timing.mjs [filter]
import { fillScene, ms as milliseconds, openPage, skipUnlessNamed, startBrowser } from './lib/page.mjs';

skipUnlessNamed('panels-timing');
const browser = await startBrowser();
const ms = (value) => milliseconds(value, 2);

async function measure(query) {
  const page = await openPage(browser, query);
  const ids = await fillScene(page, { modifiers: true });
  const result = await page.evaluate(async (ids) => {
    const app = window.glyptane;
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
  }, ids);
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
  await browser.close();
}
