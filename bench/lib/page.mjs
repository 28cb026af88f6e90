// What the page benchmarks share: the built web edition (build/web) served on a local port, headless
// Chromium on the software rasteriser (the flags of the browser tests), pages opened on it and made
// ready, the scene of 100 objects they time, and the small statistics they print.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = fileURLToPath(new URL('../..', import.meta.url));

const flags = ['--headless', '--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

/** Exits quietly when the run's filter names another benchmark. */
export function skipUnlessNamed(name) {
  const filter = process.argv[2] ?? '';
  if (filter && !name.includes(filter)) process.exit(0);
}

/** The server and the browser; close() ends both and removes the browser's profile. */
export async function startBrowser() {
  const server = spawn(process.execPath, [`${root}tools/serve.mjs`, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    server.stdout.on('data', (chunk) => {
      const match = /http:\/\/[\d.:]+\//.exec(String(chunk));
      if (match) resolve(match[0]);
    });
    server.on('exit', () => reject(new Error('the web server stopped (is build/web built?)')));
  });
  const profile = await mkdtemp(join(tmpdir(), 'glyptane-bench-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', headless: true, args: flags });
  } catch (error) {
    server.kill();
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    context,
    address,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
      server.kill();
    },
  };
}

/**
 * Opens the page (query: "" for the engine viewport, "?renderer=three" for the fallback) and waits until
 * it is ready. The welcome sheet of a first start is left out unless asked for (it covers the viewport),
 * and so is an autosave of an earlier page.
 */
export async function openPage(browser, query = '', { size = { width: 1280, height: 860 }, initScript = null, timeout = 300000 } = {}) {
  const page = await browser.context.newPage();
  await page.setViewportSize(size);
  await page.addInitScript(() => {
    indexedDB.deleteDatabase('glyptane');
    localStorage.setItem('glyptane.onboarded', '1');
  });
  if (initScript) await page.addInitScript(initScript);
  await page.goto(`${browser.address}index.html${query}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', null, { timeout });
  return page;
}

/**
 * Fills the page's document with `count` objects (cubes, spheres, cylinders, cones and tori in turn, on a
 * 30 mm grid), each with a mirror modifier when asked, and refreshes; answers their ids.
 */
export function fillScene(page, { count = 100, modifiers = false } = {}) {
  return page.evaluate(async ({ count, modifiers }) => {
    const app = window.glyptane;
    await app.engine.json('new');
    const kinds = ['cube', 'sphere', 'cylinder', 'cone', 'torus'];
    const segments = { cube: [1, 1], sphere: [32, 16], cylinder: [32, 1], cone: [32, 1], torus: [32, 16] };
    const ids = [];
    for (let i = 0; i < count; i++) {
      const kind = kinds[i % kinds.length];
      const size = kind === 'torus' ? [32, 32, 8] : [20, 20, 20];
      const position = [(i % 10) * 30 - 135, Math.floor(i / 10) * 30 - 135, 0];
      const [s, r] = segments[kind];
      const added = await app.engine.apply({ addPrimitive: { _0: { kind, size, segments: s, rings: r }, position } });
      ids.push(added.created[0]);
      if (modifiers) {
        await app.engine.apply({ addModifier: { _0: { rawValue: added.created[0] }, _1: { mirror: { _0: { axis: 0, merge: true, mergeDistance: 0.01 } } } } });
      }
    }
    await app.refresh();
    return ids;
  }, { count, modifiers });
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const ms = (value, digits = 1) => `${value.toFixed(digits)} ms`;
/** "median M ms (min, max, n runs)" */
export const spread = (values, digits = 1) =>
  `median ${ms(median(values), digits)} (min ${ms(Math.min(...values), digits)}, max ${ms(Math.max(...values), digits)}, ${values.length} runs)`;
