// The web edition offline: the page is loaded once so that its service worker installs and caches the
// build, the server is stopped, and the page must start again from the cache and still add, edit, save
// and export a model.
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { launchChromium, type TestBrowser } from '../../tools/testing/browser';
import { errorsIn, started } from '../../tools/testing/page';
import { serveRepository, type RepositoryServer } from '../../tools/testing/server';

const webRoot = fileURLToPath(new URL('../../build/web/', import.meta.url));
let server: RepositoryServer | null = null;
let browser: TestBrowser;

beforeAll(async () => {
  if (!existsSync(`${webRoot}index.html`)) throw new Error('build/web is missing: run "npm run build" first');
  server = await serveRepository(webRoot);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

it('starts and works from its offline cache once the server is gone', async () => {
  const { page, log } = await browser.newPage();
  await page.addInitScript(() => {
    localStorage.setItem('glyptane.onboarded', '1');
    for (const name of ['showOpenFilePicker', 'showSaveFilePicker']) Object.defineProperty(window, name, { value: undefined, configurable: true });
  });
  const address = `${server!.url}/index.html?renderer=three`;
  await page.goto(address);
  await started(page, log);
  // the worker installs, caches the build and takes over this page at once
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }));
  });
  const cached = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names[0]!);
    return { names, files: (await cache.keys()).map((request) => new URL(request.url).pathname) };
  });
  expect(cached.names).toEqual([expect.stringMatching(/^glyptane-\d+\.\d+\.\d+-[0-9a-f]{12}$/)]);
  expect(cached.files).toEqual(expect.arrayContaining(['/', '/index.html', '/core.wasm', '/engine.wasm', '/manifest.webmanifest', '/icon-64.png',
    '/icon-192.png', '/icon-512.png']));

  await server!.close();
  server = null;
  await page.reload();
  await started(page, log);
  const result = await page.evaluate(async () => {
    const app = window.glyptane;
    await app.add('cylinder');
    const id = app.selectedIds()[0]!;
    await app.run({ setTransform: { _0: { rawValue: id }, _1: { position: [15, 5, 10], rotation: [0, 0, 0, 1], scale: [1, 1, 2] } } });
    const exported = await app.engine.call<{ ok: boolean; names: string[] }>('exportFiles', {
      command: JSON.stringify({ format: 'stl', objects: null, applyModifiers: true, fileName: 'Offline', fallbackFileName: 'Model' }),
    });
    const object = app.state!.objects[0]!;
    return { kind: object.kind, position: object.position, scale: object.scale, names: exported.data.names, bytes: exported.bin.length };
  });
  expect(result).toEqual({ kind: 'cylinder', position: [15, 5, 10], scale: [1, 1, 2], names: ['Offline.stl'], bytes: expect.any(Number) });
  expect(result.bytes).toBeGreaterThan(84);

  const downloaded = page.waitForEvent('download');
  await page.keyboard.press('Control+s');
  const project = JSON.parse(await readFile((await (await downloaded).path())!, 'utf8')) as { formatVersion: number; scene: { objects: unknown[] } };
  expect([project.formatVersion, project.scene.objects.length]).toEqual([1, 1]);
  expect(errorsIn(log)).toEqual([]);
  await page.close();
}, 180000);
