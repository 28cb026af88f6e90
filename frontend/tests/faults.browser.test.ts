// The built page (build/web) in headless Chromium when parts of it fail: a lost WebGL2 context and a
// destroyed WebGPU device are made again and the page keeps drawing and editing; an exception in the
// engine's frame hands every mode to the fallback viewport and says so once; a worker script that does not
// load ends in the start-up failure box; a trap inside the core worker (core-faults.wasm served as the
// core) leaves the document and its undo history as they were and says what happened.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { engineStoppedMessage, recoveryMessages } from '../src/app/faults';
import type { WebEngine } from '../../engine/web/WebEngine';
import { launchChromium, type TestBrowser } from '../../tools/testing/browser';
import { errorsIn, started } from '../../tools/testing/page';
import { writeTestPicture } from '../../tools/testing/png';
import { serveRepository, type RepositoryServer } from '../../tools/testing/server';

const webRoot = fileURLToPath(new URL('../../build/web/', import.meta.url));
const faultyCore = readFileSync(new URL('../../build/wasm/tests/core-faults.wasm', import.meta.url));
// WebGPU canvases need Vulkan on SwiftShader; WebGL2 keeps working beside it
const webGpuFlags = ['--enable-unsafe-webgpu', '--enable-features=Vulkan', '--use-vulkan=swiftshader'];

let server: RepositoryServer;
let browser: TestBrowser;

beforeAll(async () => {
  server = await serveRepository(webRoot);
  browser = await launchChromium(webGpuFlags);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface OpenOptions {
  query?: string;
  /** set up before the page loads (routes) */
  before?: (page: Page) => Promise<void>;
  /** wait for the page to start (false: the test waits for what it expects) */
  start?: boolean;
}

/**
 * Opens the page on an empty browser database and without the service worker, whose cache would answer
 * requests that a test routes elsewhere.
 */
async function open({ query = '', before, start = true }: OpenOptions = {}): Promise<{ page: Page; log: string[] }> {
  const { page, log } = await browser.newPage();
  await page.addInitScript(() => {
    localStorage.setItem('glyptane.onboarded', '1');
    delete (Navigator.prototype as { serviceWorker?: unknown }).serviceWorker;
    indexedDB.deleteDatabase('glyptane');
  });
  await before?.(page);
  await page.goto(`${server.url}/index.html${query}`);
  if (start) await started(page, log);
  return { page, log };
}

const cube = { addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 } } };
const placed = (id: string, x: number) => ({
  setTransform: { _0: { rawValue: id }, _1: { position: [x, 0, 10], rotation: [0, 0, 0, 1], scale: [1, 1, 1] } },
});

/** The engine viewport's engine and the parts of it these tests reach into. */
interface EngineViewportInside {
  engine: Pick<WebEngine, 'render' | 'readCanvas' | 'restorations'> & {
    renderer: { render: () => void };
    device: { device?: GPUDevice };
  };
}

/**
 * The engine's next frame as drawn on its canvas: the colour at a world point (RGB); with a picture name,
 * the whole frame is kept under build/test-output/faults/.
 */
async function engineColourAt(page: Page, point: [number, number, number], picture?: string): Promise<number[]> {
  const image = await page.evaluate(
    async ([p, whole]) => {
      const app = window.glyptane;
      const engine = (app.engineView as unknown as EngineViewportInside).engine;
      engine.render();
      const { width, height, rgba } = await engine.readCanvas();
      const canvas = app.engineView!.canvas;
      const [x, y] = app.engineView!.project(p);
      const scale = width / canvas.clientWidth;
      const at = (Math.round(y * scale) * width + Math.round(x * scale)) * 4;
      let text = '';
      if (whole) for (let i = 0; i < rgba.length; i += 0x8000) text += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
      return { width, height, rgba: whole ? btoa(text) : '', colour: Array.from(rgba.slice(at, at + 3), Number) };
    },
    [point, picture !== undefined] as const,
  );
  if (picture) await writeTestPicture(`faults/${picture}.png`, image.width, image.height, new Uint8Array(Buffer.from(image.rgba, 'base64')));
  return image.colour;
}

/** The clay colour lit: warm (red above blue) and well away from the grey background. */
function expectClay(colour: number[], what: string): void {
  const [r = 0, g = 0, b = 0] = colour;
  expect(r, `${what}: ${colour.join(', ')}`).toBeGreaterThan(b + 15);
  expect(Math.abs(r - 237) + Math.abs(g - 237) + Math.abs(b - 240), `${what}: ${colour.join(', ')}`).toBeGreaterThan(40);
}

/** Adds a cube through the controller; its id. */
async function addCube(page: Page): Promise<string> {
  return page.evaluate(async (command) => {
    const result = (await window.glyptane.run(command)) as { created?: string[] };
    return result.created![0]!;
  }, cube);
}

async function moveTo(page: Page, id: string, x: number): Promise<void> {
  await page.evaluate(async (command) => {
    await window.glyptane.run(command);
  }, placed(id, x));
}

const positions = (page: Page) => page.evaluate(() => window.glyptane.state!.objects.map((o) => o.position));

describe('the page survives its graphics device', () => {
  it('makes a lost WebGL2 context again and draws the edits made while it was gone', async () => {
    const { page, log } = await open({ query: '?webgl' });
    await page.waitForFunction(() => (window.glyptane.engineView?.frames ?? 0) > 0);
    const id = await addCube(page);
    expectClay(await engineColourAt(page, [0, 0, 10]), 'the cube before the context is lost');

    await page.evaluate(() => {
      const gl = window.glyptane.engineView!.canvas.getContext('webgl2')!;
      const lose = gl.getExtension('WEBGL_lose_context')!;
      (window as unknown as { loseContext: WEBGL_lose_context }).loseContext = lose;
      lose.loseContext();
    });
    await page.waitForFunction(() => window.glyptane.engineView!.canvas.getContext('webgl2')!.isContextLost());
    // editing goes on while the context is away
    await moveTo(page, id, 30);
    expect(await positions(page)).toEqual([[30, 0, 10]]);
    await page.evaluate(() => (window as unknown as { loseContext: WEBGL_lose_context }).loseContext.restoreContext());
    await page.waitForFunction(() => (window.glyptane.engineView as unknown as EngineViewportInside).engine.restorations === 1);

    // the new context shows the scene as it is now, not the last frame before the loss
    expectClay(await engineColourAt(page, [30, 0, 10], 'webgl2-restored'), 'the moved cube after the context came back');
    await moveTo(page, id, -30);
    expectClay(await engineColourAt(page, [-30, 0, 10]), 'the cube moved after the context came back');
    const after = await page.evaluate(() => ({
      backend: document.documentElement.dataset.backend,
      fallbackHidden: (document.getElementById('viewport3') as HTMLCanvasElement).hidden,
      sculpting: window.glyptane.brushes !== null,
    }));
    expect(after).toEqual({ backend: 'webgl2', fallbackHidden: true, sculpting: true });
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('makes a destroyed WebGPU device again and draws the edits made meanwhile', async () => {
    const { page, log } = await open();
    const backend = await page.evaluate(() => document.documentElement.dataset.backend);
    if (backend !== 'webgpu') {
      console.warn(`WebGPU cannot be had in this headless Chromium (the page chose ${backend}); the device test is skipped`);
      await page.close();
      return;
    }
    await page.waitForFunction(() => (window.glyptane.engineView?.frames ?? 0) > 0);
    const id = await addCube(page);
    expectClay(await engineColourAt(page, [0, 0, 10]), 'the cube before the device is destroyed');

    await page.evaluate(() => (window.glyptane.engineView as unknown as EngineViewportInside).engine.device.device!.destroy());
    await moveTo(page, id, 30);
    await page.waitForFunction(() => (window.glyptane.engineView as unknown as EngineViewportInside).engine.restorations === 1);
    expectClay(await engineColourAt(page, [30, 0, 10], 'webgpu-restored'), 'the moved cube on the new device');
    await moveTo(page, id, -30);
    expectClay(await engineColourAt(page, [-30, 0, 10]), 'the cube moved on the new device');
    expect(await positions(page)).toEqual([[-30, 0, 10]]);
    expect(await page.evaluate(() => document.documentElement.dataset.backend)).toBe('webgpu');
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('hands every mode to the fallback viewport after an exception in the engine frame, and says so once', async () => {
    const { page, log } = await open({ query: '?webgl' });
    await page.waitForFunction(() => (window.glyptane.engineView?.frames ?? 0) > 0);
    await addCube(page);
    await page.evaluate(() => {
      const view = window.glyptane.engineView!;
      (view as unknown as EngineViewportInside).engine.renderer.render = () => {
        throw new Error('a fault in the frame');
      };
      view.invalidate();
    });
    await page.waitForFunction(() => window.glyptane.engineView === null && !(document.getElementById('viewport3') as HTMLCanvasElement).hidden);
    expect(await page.evaluate(() => document.getElementById('toast')!.textContent)).toBe(engineStoppedMessage);

    // the fallback draws and edits in every mode from now on, and the engine is not asked again
    const id = await page.evaluate(() => window.glyptane.state!.objects[0]!.id);
    await page.evaluate(async () => {
      await window.glyptane.setMode('face');
      await window.glyptane.setMode('object');
    });
    await moveTo(page, id, 20);
    const after = await page.evaluate(() => ({
      viewport: window.glyptane.viewport === window.glyptane.fallbackView,
      fallbackHidden: (document.getElementById('viewport3') as HTMLCanvasElement).hidden,
      engineOpacity: (document.getElementById('viewport') as HTMLCanvasElement).style.opacity,
      sculpting: window.glyptane.brushes !== null,
      positions: window.glyptane.state!.objects.map((o) => o.position),
    }));
    expect(after).toEqual({ viewport: true, fallbackHidden: false, engineOpacity: '0', sculpting: false, positions: [[20, 0, 10]] });
    await expect
      .poll(() =>
        page.evaluate(() => {
          // the fallback's canvas is read in the frame it was drawn in
          return new Promise<number[]>((resolve) =>
            requestAnimationFrame(() => {
              const canvas = document.getElementById('viewport3') as HTMLCanvasElement;
              const copy = document.createElement('canvas');
              copy.width = canvas.width;
              copy.height = canvas.height;
              const context = copy.getContext('2d')!;
              context.drawImage(canvas, 0, 0);
              const [x, y] = window.glyptane.live().project([20, 0, 10]);
              const scale = canvas.width / canvas.clientWidth;
              resolve(Array.from(context.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data.slice(0, 3)));
            }),
          );
        }),
      )
      .not.toEqual([244, 241, 236]);
    expect(log.filter((line) => line.includes('The render engine stopped'))).toHaveLength(1);
    expect(log.filter((line) => line.includes('The engine could not draw'))).toHaveLength(1);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });
});

describe('the page survives its core worker', () => {
  it('shows the start-up failure box when the worker script does not load', async () => {
    const { page } = await open({
      start: false,
      before: async (p) => {
        await p.route('**/assets/coreWorkerMain-*.js', (route) => route.fulfill({ status: 404, body: 'missing' }));
      },
    });
    const box = page.locator('.start-failure');
    await box.waitFor();
    expect(await box.textContent()).toBe("Glyptane couldn't start: the modelling core's worker could not be loaded");
    expect(await page.evaluate(() => document.documentElement.dataset.ready)).toBeUndefined();
    await page.close();
  });

  it('keeps the document and its undo history through a trap in the core, and says what happened', async () => {
    const { page, log } = await open({
      query: '?webgl',
      before: async (p) => {
        await p.route('**/core.wasm', (route) => route.fulfill({ status: 200, contentType: 'application/wasm', body: faultyCore }));
      },
    });
    const id = await addCube(page);
    await moveTo(page, id, 15);
    const before = await page.evaluate(() => window.glyptane.engine.json('state'));
    // a group of two commands that traps at its 40th allocation, after the first command is in
    const trapped = await page.evaluate(async (group) => {
      const args = { label: 'applyGroup', command: JSON.stringify({ command: JSON.stringify(group) }), bytes: 40 };
      return window.glyptane.engine.call('trapAfterAllocations', args).then(
        () => 'answered',
        (error: { name: string; recovery?: string }) => `${error.name} ${error.recovery}`,
      );
    }, { label: 'Two', commands: [cube, cube] });
    expect(trapped).toBe('CoreCallError restored');
    await expect.poll(() => page.evaluate(() => document.getElementById('toast')!.textContent)).toBe(recoveryMessages.restored);
    expect(await page.evaluate(() => window.glyptane.engine.json('state'))).toEqual(before);
    // the page's snapshot follows, and the steps before the trap still undo
    expect(await positions(page)).toEqual([[15, 0, 10]]);
    await page.evaluate(() => window.glyptane.undo());
    expect(await positions(page)).toEqual([[0, 0, 10]]);
    await page.evaluate(() => window.glyptane.undo());
    expect(await page.evaluate(() => window.glyptane.state!.objects.length)).toBe(0);
    expect(log.some((line) => line.includes('the core was restarted after a failed call'))).toBe(true);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });
});
