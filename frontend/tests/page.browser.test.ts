// The built page (build/web) in headless Chromium: start-up with every element and panel in place, the two
// viewports, undo, the edit overlay, a refusal's toast, the autosave across a reload and the forced WebGL2
// backend. The page is driven
// through its controller (window.glyptane) and its buttons; what it draws is read back from the canvases.
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppController } from '../src/app/AppController';
import { launchChromium, type TestBrowser } from '../../tools/testing/browser';
import { serveRepository, type RepositoryServer } from '../../tools/testing/server';

declare global {
  interface Window {
    glyptane: AppController;
  }
}

const webRoot = fileURLToPath(new URL('../../build/web/', import.meta.url));
let server: RepositoryServer;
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

const errorsIn = (log: string[]) => log.filter((line) => line.startsWith('error'));

/** Waits until the page has started; a start-up failure ends the wait with its message and the log. */
async function started(page: Page, log: string[]): Promise<void> {
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true' || document.querySelector('.start-failure'));
  const failure = await page.evaluate(() => document.querySelector('.start-failure')?.textContent ?? null);
  if (failure) throw new Error(`${failure}\n${log.join('\n')}`);
}

/** Opens the page with an empty browser database, so no autosave from another test is restored. */
async function open(query = ''): Promise<{ page: Page; log: string[] }> {
  const { page, log } = await browser.newPage();
  page.on('dialog', (dialog) => void dialog.accept());
  // the welcome sheet is for people: these tests start as someone who has seen it
  await page.addInitScript(() => localStorage.setItem('glyptane.onboarded', '1'));
  await page.goto(`${server.url}/index.html${query}`);
  await started(page, log);
  await page.evaluate(async () => {
    await window.glyptane.autosave.pending;
    await new Promise((done) => {
      const request = indexedDB.deleteDatabase('glyptane');
      request.onsuccess = request.onerror = request.onblocked = done;
    });
  });
  await page.reload();
  await started(page, log);
  return { page, log };
}

/**
 * Mean RGB of a 5 x 5 patch of a canvas around a CSS point (the centre when none), read right after a frame.
 * Both viewports draw only when something changed, and a WebGL canvas can be read only in the frame that
 * drew it: the second frame is asked for.
 */
function sample(page: Page, canvasId: string, at?: [number, number]): Promise<number[]> {
  return page.evaluate(
    ([id, point]) =>
      new Promise<number[]>((resolve) => {
        // two frames: the first may still draw the scene of before the last refresh
        requestAnimationFrame(() => {
          window.glyptane.engineView?.invalidate();
          window.glyptane.fallbackView?.invalidate();
          requestAnimationFrame(() => {
            const canvas = document.getElementById(id) as HTMLCanvasElement;
            const copy = document.createElement('canvas');
            copy.width = canvas.width;
            copy.height = canvas.height;
            const context = copy.getContext('2d')!;
            context.drawImage(canvas, 0, 0);
            const scale = canvas.width / canvas.clientWidth;
            const [x, y] = point ?? [canvas.clientWidth / 2, canvas.clientHeight / 2];
            const data = context.getImageData(Math.round(x * scale) - 2, Math.round(y * scale) - 2, 5, 5).data;
            const sum = [0, 0, 0];
            for (let i = 0; i < data.length; i += 4) for (let c = 0; c < 3; c++) sum[c]! += data[i + c]!;
            resolve(sum.map((v) => v / 25));
          });
        });
      }),
    [canvasId, at ?? null] as const,
  );
}

/** The whole canvas as RGBA bytes (base64), read like sample's patch in the frame after the one asked for. */
function picture(page: Page, canvasId: string): Promise<string> {
  return page.evaluate(
    (id) =>
      new Promise<string>((resolve) => {
        requestAnimationFrame(() => {
          window.glyptane.engineView?.invalidate();
          window.glyptane.fallbackView?.invalidate();
          requestAnimationFrame(() => {
            const canvas = document.getElementById(id) as HTMLCanvasElement;
            const copy = document.createElement('canvas');
            copy.width = canvas.width;
            copy.height = canvas.height;
            const context = copy.getContext('2d')!;
            context.drawImage(canvas, 0, 0);
            const data = context.getImageData(0, 0, copy.width, copy.height).data;
            let text = '';
            for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
            resolve(btoa(text));
          });
        });
      }),
    canvasId,
  );
}

const distance = (a: number[], b: number[]) => Math.max(...a.map((v, i) => Math.abs(v - (b[i] ?? 0))));

describe('the page', () => {
  it('starts on the engine viewport with every element in place and no console errors', async () => {
    const { page, log } = await open();
    const ids = [
      'menuBtn', 'menu', 'title', 'undoBtn', 'redoBtn', 'modePicker', 'sayBtn', 'exportBtn', 'shelf', 'viewport', 'viewport3',
      'gizmoLayer', 'boxSel', 'viewCube', 'addBtn', 'addMenu', 'snapBtn', 'extendBtn', 'toast', 'busy', 'outliner', 'inspector',
      'hint', 'sheet',
    ];
    await page.waitForFunction(() => (window.glyptane.engineView?.frames ?? 0) > 0);
    const found = await page.evaluate((list) => ({
      missing: list.filter((id) => !document.getElementById(id)),
      // each panel holds its controls
      shelf: [...document.querySelectorAll('#shelf button')].map((b) => [b.getAttribute('aria-label'), b.getAttribute('title')]),
      addMenu: [...document.querySelectorAll('#addMenu [role="menuitem"]')].map((b) => [b.textContent!.trim(), b.querySelector('svg') !== null]),
      outliner: document.getElementById('outliner')!.textContent!.trim(),
      inspector: document.getElementById('inspector')!.textContent!.trim(),
      backend: document.documentElement.dataset.backend,
      fallbackHidden: (document.getElementById('viewport3') as HTMLCanvasElement).hidden,
      title: document.title,
      hint: document.getElementById('hint')!.textContent,
    }), ids);
    expect(found).toEqual({
      missing: [],
      shelf: [['Select', 'Select (Q)'], ['Move', 'Move (W)'], ['Rotate', 'Rotate (E)'], ['Scale', 'Scale (S)'], ['Sculpt', 'Sculpt (B)']],
      addMenu: ['Cube', 'Sphere', 'Cylinder', 'Cone', 'Torus', 'Plane', 'Blob'].map((name) => [name, true]),
      outliner: 'The scene is empty.',
      inspector: 'Nothing selected. Click an object, or use + Add.',
      backend: 'webgl2',
      fallbackHidden: true,
      title: 'Glyptane',
      hint: 'Drag to orbit · Right drag or two fingers to pan · Scroll or pinch to zoom · Click to select',
    });
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('draws the engine viewport only when something that shows changed', async () => {
    const { page, log } = await open();
    await page.waitForFunction(() => (window.glyptane.engineView?.frames ?? 0) > 0);
    // frames drawn over the next ten display refreshes, after the given change
    const framesAfter = (change: string) =>
      page.evaluate(async (what) => {
        const app = window.glyptane;
        const view = app.engineView!;
        const refresh = () => new Promise((next) => requestAnimationFrame(next));
        await refresh();
        const before = view.frames;
        if (what === 'orbit') view.camera = { ...view.camera, yawDegrees: view.camera.yawDegrees + 15 };
        if (what === 'add') {
          await app.engine.apply({ addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 } } });
          await app.refresh();
        }
        for (let i = 0; i < 10; i++) await refresh();
        return view.frames - before;
      }, change);
    // the start-up's last refreshes may still be on their way: a quiet stretch comes first
    await expect.poll(() => framesAfter('nothing')).toBe(0);
    expect(await framesAfter('nothing')).toBe(0);
    expect(await framesAfter('orbit')).toBe(1);
    expect(await framesAfter('add')).toBeGreaterThanOrEqual(1);
    expect(await framesAfter('nothing')).toBe(0);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('shows an added cube in the engine viewport and takes it away again on undo', async () => {
    const { page, log } = await open();
    const empty = await sample(page, 'viewport');
    await page.click('#addBtn');
    await page.click('#addMenu [data-kind="cube"]');
    await page.waitForFunction(() => window.glyptane.state?.objects.length === 1);
    const withCube = await sample(page, 'viewport');
    expect(distance(withCube, empty), `${empty} -> ${withCube}`).toBeGreaterThan(30);
    expect(await page.evaluate(() => [window.glyptane.selectedIds().length, document.querySelector('#undoBtn .label')!.textContent]))
      .toEqual([1, expect.stringMatching(/^Undo \S/)]);
    // the panels show it: a selected outliner row, the inspector's groups
    expect(await page.evaluate(() => ({
      rows: [...document.querySelectorAll('#outliner .row')].map((r) => [r.textContent!.trim(), r.classList.contains('selected')]),
      groups: [...document.querySelectorAll('#inspector .group')].map((g) => g.getAttribute('aria-label')),
    }))).toEqual({ rows: [['Cube', true]], groups: ['Object', 'Transform', 'Material', 'Modifiers'] });
    await page.click('#undoBtn');
    await page.waitForFunction(() => window.glyptane.state?.objects.length === 0);
    expect(distance(await sample(page, 'viewport'), empty)).toBeLessThan(3);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('sends the engine only what changed, and draws the same as when it reloads the whole scene', async () => {
    const { page, log } = await open();
    // every change as the person makes it, then what the engine was sent for it and what it draws
    const change = (what: string) =>
      page.evaluate(async (step) => {
        const app = window.glyptane;
        const view = app.engineView!;
        const before = { ...view.syncCounts };
        const ids = app.state!.objects.map((o) => o.id);
        const first = { rawValue: ids[0] };
        if (step === 'add') await app.add(['cube', 'sphere', 'torus'][ids.length % 3] as 'cube');
        if (step === 'move') await app.run({ translate: { _0: [first], by: [15, 5, 0] } });
        if (step === 'recolour') await app.run({ setMaterial: { _0: [first], _1: { name: 'Custom', baseColor: { r: 0.1, g: 0.3, b: 0.9, a: 1 }, metallic: 0.5, roughness: 0.2 } } });
        if (step === 'subdivide') await app.run({ addModifier: { _0: first, _1: { subdivision: { _0: { levels: 1 } } } } });
        if (step === 'hide') await app.run({ setVisibility: { _0: [{ rawValue: ids[1] }], _1: false } });
        if (step === 'undo') await app.undo();
        const sent = Object.fromEntries(Object.entries(view.syncCounts).map(([k, v]) => [k, v - before[k as keyof typeof before]]).filter(([, v]) => v !== 0));
        const listed = ((await app.engine.json('renderList')) as { objects: { id: string }[] }).objects.map((o) => o.id);
        return { sent, inOrder: JSON.stringify(view.drawnIds()) === JSON.stringify(listed) };
      }, what);
    expect(await change('add')).toEqual({ sent: { added: 1 }, inOrder: true });
    expect(await change('add')).toEqual({ sent: { added: 1 }, inOrder: true });
    expect(await change('add')).toEqual({ sent: { added: 1 }, inOrder: true });
    expect(await change('move')).toEqual({ sent: { placements: 1 }, inOrder: true });
    expect(await change('recolour')).toEqual({ sent: { recoloured: 1 }, inOrder: true });
    expect(await change('subdivide')).toEqual({ sent: { meshes: 1 }, inOrder: true });
    expect(await change('hide')).toEqual({ sent: { removed: 1 }, inOrder: true });
    // the object comes back where it was in the order
    expect(await change('undo')).toEqual({ sent: { added: 1 }, inOrder: true });
    const stepwise = await picture(page, 'viewport');
    await page.evaluate(async () => {
      const view = window.glyptane.engineView as unknown as { drawn: unknown };
      view.drawn = null; // forgotten: the next refresh reloads the whole scene
      await window.glyptane.refresh();
    });
    expect(await page.evaluate(() => window.glyptane.engineView!.syncCounts.reloads)).toBe(2);
    // the same picture, pixel for pixel (and not an empty one)
    const reloaded = await picture(page, 'viewport');
    expect(reloaded === stepwise).toBe(true);
    expect(new Set(Buffer.from(reloaded, 'base64')).size).toBeGreaterThan(20);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('draws with the fallback viewport throughout with ?renderer=three', async () => {
    const { page, log } = await open('?renderer=three');
    const empty = await sample(page, 'viewport3');
    await page.evaluate(() => window.glyptane.add('cube'));
    expect(distance(await sample(page, 'viewport3'), empty)).toBeGreaterThan(30);
    await page.evaluate(() => window.glyptane.setMode('vertex'));
    expect(await page.evaluate(() => [window.glyptane.mode, window.glyptane.engineView, window.glyptane.viewport === window.glyptane.fallbackView]))
      .toEqual(['vertex', null, true]);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('duplicates and deletes the selection, only duplicating in object mode, and frames it', async () => {
    const { page, log } = await open('?renderer=three');
    const result = await page.evaluate(async () => {
      const app = window.glyptane;
      const snapshot = () => ({
        positions: app.state!.objects.map((o) => o.position),
        selected: app.state!.selection.map((id) => app.state!.objects.findIndex((o) => o.id === id)),
      });
      await app.add('cube');
      await app.duplicateSelected();
      const duplicated = snapshot();
      await app.setMode('vertex');
      await app.duplicateSelected();
      const inVertexMode = { ...snapshot(), mode: app.mode };
      await app.setMode('object');
      app.live().camera = { ...app.live().camera, target: [100, 100, 100], distance: 400 };
      await app.frame();
      const framed = [app.live().camera.target, Math.round(app.live().camera.distance * 1000) / 1000];
      await app.deleteSelected();
      const deleted = snapshot();
      return { duplicated, inVertexMode, framed, deleted, dirty: app.dirty };
    });
    // the copy's box is [0, 20] x [0, 20] x [0, 20]: radius sqrt(300), distance sqrt(300) / sin(22.5 deg) x 1.15
    expect(result).toEqual({
      duplicated: { positions: [[0, 0, 10], [10, 10, 10]], selected: [1] },
      inVertexMode: { positions: [[0, 0, 10], [10, 10, 10]], selected: [1], mode: 'vertex' },
      framed: [[10, 10, 10], Math.round(((Math.sqrt(300) / Math.sin(Math.PI / 8)) * 1.15) * 1000) / 1000],
      deleted: { positions: [[0, 0, 10]], selected: [] },
      dirty: true,
    });
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('zooms with the wheel (three times the step with Ctrl) and frames the selection on a double click', async () => {
    const { page, log } = await open();
    const box = (await page.locator('#viewport').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const distance = () => page.evaluate(() => window.glyptane.live().camera.distance);
    await page.mouse.wheel(0, 100);
    await expect.poll(distance).toBeCloseTo(120 * Math.exp(0.15), 6);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    await expect.poll(distance).toBeCloseTo(120 * Math.exp(0.15 - 0.45), 6);
    await page.evaluate(() => window.glyptane.add('cube'));
    await page.mouse.dblclick(box.x + 20, box.y + box.height - 20);
    await expect.poll(distance).toBeCloseTo((Math.sqrt(300) / Math.sin(Math.PI / 8)) * 1.15, 6);
    expect(await page.evaluate(() => [window.scrollY, window.glyptane.live().camera.target])).toEqual([0, [0, 0, 10]]);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('switches to the fallback viewport with the edit overlay in vertex mode, and back', async () => {
    const { page, log } = await open();
    await page.evaluate(() => window.glyptane.add('cube'));
    // the cube's corner nearest the eye lies inside its outline, where only the overlay's dot can change the colour
    const corner = (await page.evaluate(() => window.glyptane.live().project([10, -10, 20]))).slice(0, 2) as [number, number];
    // the same cube in the fallback viewport in object mode, without the overlay
    await page.evaluate(async () => {
      await window.glyptane.useRenderer(true);
      await window.glyptane.fallbackView!.refresh();
    });
    const surface = await sample(page, 'viewport3', corner);
    await page.evaluate(() => window.glyptane.useRenderer(false));

    await page.click('#modePicker [data-mode="vertex"]');
    await page.waitForFunction(() => window.glyptane.mode === 'vertex');
    const shown = await page.evaluate(() => ({
      fallback: window.glyptane.viewport === window.glyptane.fallbackView,
      engineActive: window.glyptane.engineView!.active,
      engineOpacity: document.getElementById('viewport')!.style.opacity,
      fallbackHidden: (document.getElementById('viewport3') as HTMLCanvasElement).hidden,
      checked: document.querySelector('#modePicker [aria-checked="true"]')!.getAttribute('data-mode'),
      hint: document.getElementById('hint')!.textContent,
    }));
    expect(shown).toEqual({
      fallback: true,
      engineActive: false,
      engineOpacity: '0',
      fallbackHidden: false,
      checked: 'vertex',
      hint: 'Editing · Click vertices to select · Shift adds · Tab returns to Object',
    });
    const dot = await sample(page, 'viewport3', corner);
    // the unselected dot is dark grey on the light scheme
    expect(distance(dot, surface), `${surface} -> ${dot}`).toBeGreaterThan(40);
    expect(Math.max(...dot)).toBeLessThan(Math.min(...surface));

    await page.click('#modePicker [data-mode="object"]');
    await page.waitForFunction(() => window.glyptane.mode === 'object');
    expect(await page.evaluate(() => [window.glyptane.viewport === window.glyptane.engineView, window.glyptane.engineView!.active]))
      .toEqual([true, true]);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('shows a refusal of the core as a toast and keeps the viewport of the mode in force', async () => {
    const { page } = await open();
    await page.click('#modePicker [data-mode="face"]');
    await page.waitForFunction(() => !document.getElementById('toast')!.hidden);
    expect(await page.evaluate(() => ({
      toast: document.getElementById('toast')!.textContent,
      mode: window.glyptane.mode,
      engine: window.glyptane.viewport === window.glyptane.engineView,
    }))).toEqual({ toast: 'Click an object first, then switch to Edit.', mode: 'object', engine: true });
    await page.evaluate(() => window.glyptane.run({ renameObject: { _0: { rawValue: '00000000-0000-4000-8000-000000000001' }, _1: 'x' } }));
    expect(await page.textContent('#toast')).toBe("That object isn't in the scene any more.");
    await page.close();
  });

  it('restores the autosaved document, title and camera after a reload', async () => {
    const { page, log } = await open();
    await page.evaluate(async () => {
      const app = window.glyptane;
      await app.add('sphere');
      app.setTitle('Marble');
      app.live().camera = { ...app.live().camera, yawDegrees: 60, distance: 200 };
      app.changed();
    });
    // the autosave is written 800 ms after the last change
    const stored = () =>
      page.evaluate(async () => {
        await window.glyptane.autosave.pending;
        return new Promise<string | null>((done) => {
          const request = indexedDB.open('glyptane', 1);
          request.onsuccess = () => {
            const db = request.result;
            const get = db.transaction('autosave').objectStore('autosave').get('current');
            get.onsuccess = () => {
              db.close();
              done((get.result as { title?: string } | undefined)?.title ?? null);
            };
          };
        });
      });
    // (no check that nothing is stored yet: on a busy machine adding the sphere can outlast the 800 ms)
    await expect.poll(stored, { timeout: 10000 }).toBe('Marble');
    await page.reload();
    await started(page, log);
    expect(await page.evaluate(() => ({
      objects: window.glyptane.state!.objects.map((o) => o.kind),
      title: document.title,
      field: (document.getElementById('title') as HTMLInputElement).value,
      camera: [window.glyptane.live().camera.yawDegrees, window.glyptane.live().camera.distance],
      dirty: window.glyptane.dirty,
    })), log.join('\n')).toEqual({ objects: ['sphere'], title: 'Marble · Glyptane', field: 'Marble', camera: [60, 200], dirty: false });
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it.each([
    ['?webgl', true],
    ['', false],
  ])('asks the engine for WebGL2 only with ?webgl (query "%s")', async (query, forced) => {
    const { page } = await open(query);
    expect(await page.evaluate(() => [document.documentElement.dataset.backend, window.glyptane.engineView?.forceWebGL]))
      .toEqual(['webgl2', forced]);
    await page.close();
  });
});
