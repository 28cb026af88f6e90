// Pointer input and the gizmo on the built page (build/web) in headless Chromium, driven with real
// pointer events (mouse through Playwright, pen and touch through the DevTools protocol) as a person
// would: clicks that select, handle drags that move, rotate and scale, box selection, pen, mouse and
// right drags, and sculpt strokes. Every test reads the outcome from the core's state, not from pixels.
// The gizmo's pictures on both viewports are kept under build/test-output/gizmo/.
import { existsSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { CDPSession, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppController } from '../src/app/AppController';
import { launchChromium, type TestBrowser } from '../../tools/testing/browser';
import { pagePoint } from '../../tools/testing/page';
import { testOutputFolder } from '../../tools/testing/png';
import { serveRepository, type RepositoryServer } from '../../tools/testing/server';

declare global {
  interface Window {
    glyptane: AppController;
  }
}

const webRoot = fileURLToPath(new URL('../../build/web/', import.meta.url));
const pictures = join(testOutputFolder, 'gizmo');
// the pages start slowly on a busy machine (software WebGL2, two wasm modules)
const slow = { timeout: 300000 };
let server: RepositoryServer;
let browser: TestBrowser;
let page: Page;
let log: string[];

type Xy = { x: number; y: number };

/** Opens the page with an empty browser database, so no autosave is restored. */
async function open(query = ''): Promise<{ page: Page; log: string[] }> {
  const opened = await browser.newPage();
  await opened.page.addInitScript(() => indexedDB.deleteDatabase('glyptane'));
  // the welcome sheet is for people: these tests start as someone who has seen it
  await opened.page.addInitScript(() => localStorage.setItem('glyptane.onboarded', '1'));
  await opened.page.goto(`${server.url}/index.html${query}`, slow);
  await opened.page.waitForFunction(() => document.documentElement.dataset.ready === 'true' || document.querySelector('.start-failure'), null, slow);
  const failure = await opened.page.evaluate(() => document.querySelector('.start-failure')?.textContent ?? null);
  if (failure) throw new Error(`${failure}\n${opened.log.join('\n')}`);
  return opened;
}

beforeAll(async () => {
  if (!existsSync(`${webRoot}index.html`)) throw new Error('build/web is missing: run "npm run build" first');
  server = await serveRepository(webRoot);
  browser = await launchChromium();
  ({ page, log } = await open());
}, 300000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const errorsIn = (lines: string[]) => lines.filter((line) => line.startsWith('error'));

/** A new empty document, the select tool, default camera and chips; what the previous test left is gone. */
async function reset(on: Page = page): Promise<void> {
  await on.evaluate(async () => {
    const app = window.glyptane;
    await app.input?.gizmo?.settled;
    await app.input?.pointer.settled;
    await app.engine.json('new');
    app.tool = 'select';
    app.snap = true;
    app.extend = false;
    app.dirty = false;
    app.live().camera = { target: [0, 0, 10], distance: 120, yawDegrees: 35, pitchDegrees: 25, fovDegrees: 45, isOrthographic: false };
    const toast = document.getElementById('toast')!;
    toast.hidden = true;
    toast.textContent = '';
    await app.refresh();
  });
}

/** Waits for the work started by the last release (a drag's commit, a pick, a box, a stroke). */
const settled = (on: Page = page) =>
  on.evaluate(async () => {
    await window.glyptane.input!.gizmo!.settled;
    await window.glyptane.input!.pointer.settled;
  });

const objects = (on: Page = page) => on.evaluate(() => window.glyptane.state!.objects);
const selection = (on: Page = page) => on.evaluate(() => window.glyptane.state!.selection);
const undoLabel = () => page.evaluate(() => window.glyptane.state!.undoLabel);
const camera = () => page.evaluate(() => window.glyptane.live().camera);
// the toast's text stays after it hides (3.5 s later, which a busy machine may reach before the check)
const toastText = () => page.evaluate(() => document.getElementById('toast')!.textContent || null);

/** Adds a primitive through the core (selected, active) and chooses a tool; answers its id. */
async function addObject(kind: string, tool: string, position?: [number, number, number], on: Page = page): Promise<string> {
  return on.evaluate(
    async ([k, t, p]) => {
      const app = window.glyptane;
      const sizes: Record<string, [number, number, number]> = { cube: [20, 1, 1], sphere: [20, 32, 16] };
      const [size, segments, rings] = sizes[k]!;
      const result = await app.engine.apply<{ created: string[] }>({
        addPrimitive: { _0: { kind: k, size: [size, size, size], segments, rings }, ...(p ? { position: p } : {}) },
      });
      const id = result.created[0]!;
      await app.engine.json('setSelection', { ids: [id], active: id });
      app.tool = t as typeof app.tool;
      await app.refresh();
      return id;
    },
    [kind, tool, position ?? null] as const,
  );
}

/** A world point's page position on the live viewport. */
function onPage(point: [number, number, number], on: Page = page): Promise<Xy> {
  return pagePoint(on, point);
}

/** The page positions of a handle's tip (the disc or square at an axis end) and of the pivot. */
function handle(tool: string, axis: number, on: Page = page): Promise<{ tip: Xy; pivot: Xy; length: number }> {
  return on.evaluate(
    ([t, a]) => {
      const tip = document.querySelector(`#gizmoLayer .gizmo-handle[data-tool="${t}"][data-axis="${a}"] .gizmo-tip`)!;
      const centre = document.querySelector(`#gizmoLayer .gizmo-handle[data-axis="free"] .gizmo-tip`)!;
      const box = (e: Element) => e.getBoundingClientRect();
      const mid = (r: DOMRect) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });
      return { tip: mid(box(tip)), pivot: mid(box(centre)), length: window.glyptane.live().camera.distance * 0.18 };
    },
    [tool, axis] as const,
  );
}

/** A mouse drag in small steps, as a hand makes it. */
async function drag(from: Xy, to: Xy, options: { button?: 'left' | 'right'; steps?: number; hold?: string } = {}): Promise<void> {
  if (options.hold) await page.keyboard.down(options.hold);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button: options.button ?? 'left' });
  await page.mouse.move(to.x, to.y, { steps: options.steps ?? 8 });
  await page.mouse.up({ button: options.button ?? 'left' });
  if (options.hold) await page.keyboard.up(options.hold);
  await settled();
}

const along = (from: Xy, to: Xy, pixels: number): Xy => {
  const length = Math.hypot(to.x - from.x, to.y - from.y);
  return { x: from.x + ((to.x - from.x) / length) * pixels, y: from.y + ((to.y - from.y) / length) * pixels };
};

const near = (a: number[], b: number[], tolerance = 1e-3) => a.every((v, i) => Math.abs(v - (b[i] ?? NaN)) <= tolerance);

describe('dragging the gizmo', () => {
  it.each([
    ['snapping to whole millimetres', true, undefined, 7],
    ['snapping to 5 mm with Shift', true, 'Shift', 5],
    ['without snapping', false, undefined, 7.4],
  ])('moves a cube 7.4 mm along X by its handle, %s, as one undoable step', async (_, snap, hold, expected) => {
    await reset();
    const id = await addObject('cube', 'move');
    await page.evaluate((s) => (window.glyptane.snap = s), snap);
    const { tip, pivot, length } = await handle('move', 0);
    const perMm = Math.hypot(tip.x - pivot.x, tip.y - pivot.y) / length;
    const undoBefore = await undoLabel();
    await drag(tip, along(pivot, tip, Math.hypot(tip.x - pivot.x, tip.y - pivot.y) + 7.4 * perMm), { hold });
    const [cube] = await objects();
    expect(cube!.id).toBe(id);
    // pointer positions land on whole or fractional pixels: about 0.1 mm here
    expect(near(cube!.position, [expected, 0, 10], 0.15), `${cube!.position}`).toBe(true);
    if (snap) expect(cube!.position[0]).toBe(expected);
    expect(await undoLabel()).toBe('Move');
    expect(await page.textContent('#hint')).toBe(
      'Drag to orbit · Right drag or two fingers to pan · Scroll or pinch to zoom · Click to select · Ctrl drag to box select',
    );
    await page.evaluate(() => window.glyptane.undo());
    expect((await objects())[0]!.position).toEqual([0, 0, 10]);
    expect(await undoLabel()).toBe(undoBefore);
  }, slow.timeout);

  it('rotates a cube by its Z ring in 15 degree steps', async () => {
    await reset();
    await addObject('cube', 'rotate');
    // grab the Z ring an eighth of a turn round, then turn the pointer 50 degrees anticlockwise on screen
    const length = 120 * 0.18 * 0.8;
    const grip = await onPage([Math.SQRT1_2 * length, Math.SQRT1_2 * length, 10]);
    const pivot = await onPage([0, 0, 10]);
    const radius = Math.hypot(grip.x - pivot.x, grip.y - pivot.y);
    const start = Math.atan2(grip.y - pivot.y, grip.x - pivot.x);
    await page.mouse.move(grip.x, grip.y);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) {
      const angle = start - ((50 * Math.PI) / 180) * (i / 10);
      await page.mouse.move(pivot.x + radius * Math.cos(angle), pivot.y + radius * Math.sin(angle));
    }
    await page.waitForFunction(() => document.getElementById('hint')!.textContent === 'Z 45°');
    await page.mouse.up();
    await settled();
    const [cube] = await objects();
    // +Z faces the viewer: turning anticlockwise on screen turns the cube anticlockwise seen from above
    expect(near(cube!.rotation, [0, 0, 45], 1e-3), `${cube!.rotation}`).toBe(true);
    expect(await undoLabel()).toBe('Rotate');
  }, slow.timeout);

  it('scales a cube along X by its square handle and evenly by the centre', async () => {
    await reset();
    await addObject('cube', 'scale');
    const { tip, pivot } = await handle('scale', 0);
    await drag(tip, along(pivot, tip, Math.hypot(tip.x - pivot.x, tip.y - pivot.y) * 1.5));
    expect(near((await objects())[0]!.scale, [1.5, 1, 1])).toBe(true);
    expect(await undoLabel()).toBe('Scale');
    // the centre handle, pulled from 10 px off the pivot to 5 px: half size, evenly
    const again = await handle('scale', 0);
    await drag({ x: again.pivot.x + 10, y: again.pivot.y }, { x: again.pivot.x + 5, y: again.pivot.y });
    expect(near((await objects())[0]!.scale, [0.75, 0.5, 0.5])).toBe(true);
  }, slow.timeout);

  it('commits nothing when the core refused the last step, and starts no drag on a locked object', async () => {
    await reset();
    const id = await addObject('cube', 'move');
    const { tip, pivot } = await handle('move', 0);
    await page.mouse.move(tip.x, tip.y);
    await page.mouse.down();
    await page.mouse.move(tip.x + (tip.x - pivot.x) * 0.3, tip.y + (tip.y - pivot.y) * 0.3, { steps: 4 });
    await page.waitForFunction(() => document.getElementById('hint')!.textContent!.startsWith('Δx'));
    // the object is locked while the pointer is still down (another window, a key): the next step is refused
    await page.evaluate((i) => window.glyptane.engine.apply({ setLocked: { _0: [{ rawValue: i }], _1: true } }), id);
    const lockLabel = await page.evaluate(async () => (await window.glyptane.engine.json<{ undoLabel: string }>('state')).undoLabel);
    await page.mouse.move(tip.x + (tip.x - pivot.x) * 0.6, tip.y + (tip.y - pivot.y) * 0.6, { steps: 4 });
    await page.mouse.up();
    await settled();
    expect((await objects())[0]!.position).toEqual([0, 0, 10]);
    expect(await undoLabel()).toBe(lockLabel);
    expect(await page.evaluate(async () => (await window.glyptane.engine.json<{ objects: { matrix: number[] }[] }>('renderList')).objects[0]!.matrix.slice(12)))
      .toEqual([0, 0, 10, 1]);

    // pressing a handle of the locked cube shows why and moves nothing
    const locked = await handle('move', 0);
    await drag(locked.tip, { x: locked.tip.x + 40, y: locked.tip.y });
    expect(await toastText()).toBe(`${(await objects())[0]!.name} is locked. Unlock it in the outliner to move it.`);
    expect((await objects())[0]!.position).toEqual([0, 0, 10]);
    expect(await undoLabel()).toBe(lockLabel);
  }, slow.timeout);
});

describe('clicks', () => {
  it('selects an object by a click, adds one with Shift and deselects on empty space', async () => {
    await reset();
    const left = await addObject('cube', 'select', [-20, 0, 0]);
    const right = await addObject('cube', 'select', [20, 0, 0]);
    const centre = async (id: string) => onPage((await objects()).find((o) => o.id === id)!.position);
    const click = async (at: Xy, hold?: string) => {
      if (hold) await page.keyboard.down(hold);
      await page.mouse.click(at.x, at.y);
      if (hold) await page.keyboard.up(hold);
      await settled();
    };
    await click(await centre(left));
    expect(await selection()).toEqual([left]);
    await click(await centre(right), 'Shift');
    expect(await selection()).toEqual([left, right]);
    const box = (await page.locator('#viewport').boundingBox())!;
    const empty = { x: box.x + 15, y: box.y + box.height - 15 };
    await click(empty, 'Shift');
    expect(await selection()).toEqual([left, right]);
    await click(empty);
    expect(await selection()).toEqual([]);
    expect(await page.evaluate(() => window.glyptane.dirty)).toBe(false);
  }, slow.timeout);

  it('taps and box-selects vertices in vertex mode', async () => {
    await reset();
    await addObject('cube', 'select');
    await page.evaluate(() => window.glyptane.setMode('vertex'));
    // the corner nearest the eye
    const corner = await onPage([10, -10, 20]);
    await page.mouse.click(corner.x + 3, corner.y - 2);
    await settled();
    expect(await page.evaluate(() => window.glyptane.state!.elements!.vertices)).toBe(1);
    const box = (await page.locator('#viewport').boundingBox())!;
    await drag({ x: box.x + 5, y: box.y + 5 }, { x: box.x + box.width - 5, y: box.y + box.height - 5 }, { hold: 'Control' });
    expect(await page.evaluate(() => window.glyptane.state!.elements!.vertices)).toBe(8);
    await page.mouse.click(box.x + 15, box.y + box.height - 15);
    await settled();
    expect(await page.evaluate(() => window.glyptane.state!.elements!.vertices)).toBe(0);
  }, slow.timeout);
});

describe('gestures on the viewport', () => {
  it('box-selects in object mode with Ctrl, skipping hidden and locked objects and those behind the eye', async () => {
    await reset();
    const ids: string[] = [];
    for (const x of [-30, -10, 10, 30]) ids.push(await addObject('cube', 'select', [x, 0, 0]));
    // straight behind the eye, where a careless projection would mirror it into the middle of the screen
    ids.push(await addObject('cube', 'select', [104, -148, 85]));
    await page.evaluate(async ([hidden, locked]) => {
      const app = window.glyptane;
      await app.engine.apply({ setVisibility: { _0: [{ rawValue: hidden }], _1: false } });
      await app.engine.apply({ setLocked: { _0: [{ rawValue: locked }], _1: true } });
      await app.engine.json('deselectAll');
      await app.refresh();
    }, [ids[1]!, ids[2]!] as const);
    const box = (await page.locator('#viewport').boundingBox())!;
    const cameraBefore = await camera();
    await drag({ x: box.x + 5, y: box.y + 5 }, { x: box.x + box.width - 5, y: box.y + box.height - 5 }, { hold: 'Control' });
    expect(await selection()).toEqual([ids[0], ids[3]]);
    expect(await camera()).toEqual(cameraBefore);
    expect(await page.evaluate(() => document.getElementById('boxSel')!.hidden)).toBe(true);
    // Shift adds to the selection
    const first = await onPage((await objects()).find((o) => o.id === ids[0])!.position);
    await page.keyboard.down('Shift');
    await drag({ x: first.x - 30, y: first.y - 30 }, { x: first.x + 5, y: first.y + 5 }, { hold: 'Control' });
    await page.keyboard.up('Shift');
    expect(await selection()).toEqual([ids[0], ids[3]]);
    await drag({ x: first.x - 30, y: first.y - 30 }, { x: first.x + 5, y: first.y + 5 }, { hold: 'Control' });
    expect(await selection()).toEqual([ids[0]]);
  }, slow.timeout);

  it('selects with a rectangle for a pen drag, orbits for a mouse drag and pans for a right drag', async () => {
    await reset();
    const id = await addObject('cube', 'select');
    await page.evaluate(async () => {
      await window.glyptane.engine.json('deselectAll');
      await window.glyptane.refresh();
    });
    const centre = await onPage([0, 0, 10]);
    const start = { x: centre.x - 80, y: centre.y - 80 };
    const end = { x: centre.x + 80, y: centre.y + 80 };

    const cdp: CDPSession = await page.context().newCDPSession(page);
    const pen = (type: string, at: Xy, buttons: number) =>
      cdp.send('Input.dispatchMouseEvent', { type, x: at.x, y: at.y, button: 'left', buttons, clickCount: 1, pointerType: 'pen' } as never);
    const before = await camera();
    await pen('mousePressed', start, 1);
    for (let i = 1; i <= 6; i++) await pen('mouseMoved', { x: start.x + ((end.x - start.x) * i) / 6, y: start.y + ((end.y - start.y) * i) / 6 }, 1);
    await pen('mouseReleased', end, 0);
    await cdp.detach();
    await settled();
    expect(await selection()).toEqual([id]);
    expect(await camera()).toEqual(before);

    await drag(start, { x: start.x + 50, y: start.y });
    const orbited = await camera();
    expect(orbited.yawDegrees).toBeCloseTo(35 - 0.4 * 50, 6);
    expect(orbited.target).toEqual(before.target);
    expect(await selection()).toEqual([id]);

    await drag(start, { x: start.x + 50, y: start.y }, { button: 'right' });
    const panned = await camera();
    expect(panned.yawDegrees).toBe(orbited.yawDegrees);
    expect(panned.target).not.toEqual(before.target);
    expect(await selection()).toEqual([id]);
    // a press that moves no further than 4 px is a click, not a camera move
    await drag(start, { x: start.x + 3, y: start.y + 2 });
    expect(await camera()).toEqual(panned);
  }, slow.timeout);
});

/** The positions of an object's mesh in the core and in the engine's drawing copy. */
function meshes(id: string): Promise<{ core: number[]; engine: number[] }> {
  return page.evaluate(async (i) => {
    const app = window.glyptane;
    const core = await app.engine.json<{ positions: number[] }>('evaluatedMesh', { id: i });
    await app.engineView!.refresh();
    const engine = (app.engineView as unknown as { engine: { meshJson(id: string): string | null } }).engine;
    const drawn = JSON.parse(engine.meshJson(i) ?? 'null') as { positions: number[] } | null;
    return { core: core.positions, engine: drawn?.positions ?? [] };
  }, id);
}

describe('sculpting by hand', () => {
  it('turns a stroke across a sphere into one undo step that one undo takes back', async () => {
    await reset();
    const id = await addObject('sphere', 'sculpt');
    const original = (await meshes(id)).core;
    const centre = await onPage([0, 0, 10]);
    const undoBefore = await undoLabel();
    await drag({ x: centre.x - 25, y: centre.y }, { x: centre.x + 25, y: centre.y + 5 }, { steps: 12 });
    const after = await meshes(id);
    expect(await undoLabel()).toBe('Sculpt');
    expect(near(after.core, original, 1e-4)).toBe(false);
    expect(near(after.engine, after.core, 1e-4)).toBe(true);
    expect(await page.evaluate(() => window.glyptane.dirty)).toBe(true);
    await page.evaluate(() => window.glyptane.undo());
    const undone = await meshes(id);
    expect(near(undone.core, original, 0)).toBe(true);
    expect(near(undone.engine, original, 1e-6)).toBe(true);
    expect(await undoLabel()).toBe(undoBefore);
  }, slow.timeout);

  it('only shows the message for a press on a locked object, and orbits from empty background', async () => {
    await reset();
    const id = await addObject('sphere', 'sculpt');
    await page.evaluate((i) => window.glyptane.engine.apply({ setLocked: { _0: [{ rawValue: i }], _1: true } }), id);
    await page.evaluate(() => window.glyptane.refresh());
    const before = { mesh: (await meshes(id)).core, camera: await camera(), undo: await undoLabel(), selection: await selection() };
    const centre = await onPage([0, 0, 10]);
    await drag({ x: centre.x - 10, y: centre.y }, { x: centre.x + 30, y: centre.y });
    expect(await toastText()).toBe(`${(await objects())[0]!.name} is locked. Unlock it in the outliner to sculpt it.`);
    expect({ mesh: (await meshes(id)).core, camera: await camera(), undo: await undoLabel(), selection: await selection() }).toEqual(before);
    // a press beside the sphere is no stroke: the drag orbits
    const box = (await page.locator('#viewport').boundingBox())!;
    await drag({ x: box.x + 20, y: box.y + 20 }, { x: box.x + 60, y: box.y + 20 });
    expect((await camera()).yawDegrees).toBeCloseTo(35 - 0.4 * 40, 6);
  }, slow.timeout);

  it('shows the core\'s mesh again when the core refuses a stroke made while the document changed', async () => {
    await reset();
    const id = await addObject('sphere', 'sculpt');
    const original = (await meshes(id)).core;
    const centre = await onPage([0, 0, 10]);
    await page.mouse.move(centre.x - 25, centre.y);
    await page.mouse.down();
    await page.mouse.move(centre.x + 25, centre.y, { steps: 10 });
    await page.evaluate((i) => window.glyptane.engine.apply({ renameObject: { _0: { rawValue: i }, _1: 'Marble' } }), id);
    await page.mouse.up();
    await settled();
    expect(await toastText()).toBe('The model changed in the meantime. Please try again.');
    const after = await meshes(id);
    expect(near(after.core, original, 0)).toBe(true);
    expect(near(after.engine, original, 1e-6)).toBe(true);
    expect((await objects())[0]!.name).toBe('Marble');
    expect(await undoLabel()).not.toBe('Sculpt');
  }, slow.timeout);

  it('cancels a touch stroke when a second finger comes down, sending nothing to the core', async () => {
    await reset();
    const id = await addObject('sphere', 'sculpt');
    const original = (await meshes(id)).core;
    const undoBefore = await undoLabel();
    const centre = await onPage([0, 0, 10]);
    const cdp: CDPSession = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 2 });
    const touch = (type: string, points: Xy[]) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i })) } as never);
    await touch('touchStart', [{ x: centre.x - 20, y: centre.y }]);
    for (let i = 1; i <= 6; i++) await touch('touchMove', [{ x: centre.x - 20 + i * 6, y: centre.y }]);
    const stroking = await page.evaluate(() => window.glyptane.input!.pointer.current?.kind);
    await touch('touchStart', [{ x: centre.x + 16, y: centre.y }, { x: centre.x + 16, y: centre.y + 80 }]);
    await touch('touchMove', [{ x: centre.x + 16, y: centre.y - 10 }, { x: centre.x + 16, y: centre.y + 90 }]);
    await touch('touchEnd', []);
    await cdp.detach();
    await settled();
    expect(stroking).toBe('sculpt');
    const after = await meshes(id);
    expect(near(after.core, original, 0)).toBe(true);
    expect(near(after.engine, original, 1e-6)).toBe(true);
    expect(await undoLabel()).toBe(undoBefore);
    // the pinch spread the fingers from 80 to 100 px: zoomed in by 0.8
    expect((await camera()).distance).toBeCloseTo(120 * 0.8, 6);
  }, slow.timeout);
});

/** One frame the engine viewport drew: an interaction frame or the full one, and whether a gesture ran. */
interface FrameEntry {
  interaction: boolean;
  interacting: boolean;
  width: number;
  height: number;
}

/**
 * Starts a new log of the engine viewport's frames, with the interaction frames' rule set to a level that
 * draws a quarter of the pixels (so that a fast machine draws them too).
 */
function watchFrames(): Promise<void> {
  return page.evaluate(() => {
    const view = window.glyptane.engineView!;
    const w = window as unknown as { frameLog: FrameEntry[]; frameWatch?: boolean };
    w.frameLog = [];
    view.quality.level = 3;
    if (w.frameWatch) return;
    w.frameWatch = true;
    const engine = (view as unknown as { engine: { render(options?: { interaction?: boolean }): void } }).engine;
    const render = engine.render.bind(engine);
    engine.render = (options) => {
      const { width, height } = view.canvas;
      w.frameLog.push({ interaction: options?.interaction === true, interacting: view.interacting, width, height });
      render(options);
    };
  });
}

/** The frames since watchFrames, once the full frame after the gesture has been drawn. */
async function framesAfterGesture(): Promise<{ log: FrameEntry[]; full: { width: number; height: number } }> {
  await page.waitForFunction(
    () => {
      const last = (window as unknown as { frameLog: FrameEntry[] }).frameLog.at(-1);
      return last !== undefined && !last.interaction && !window.glyptane.engineView!.interacting;
    },
    null,
    { timeout: 60000 },
  );
  return page.evaluate(() => {
    const canvas = window.glyptane.engineView!.canvas;
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    return {
      log: (window as unknown as { frameLog: FrameEntry[] }).frameLog,
      full: { width: Math.round(canvas.getBoundingClientRect().width * ratio), height: Math.round(canvas.getBoundingClientRect().height * ratio) },
    };
  });
}

describe('interaction frames', () => {
  const touchDrag = async (kind: 'pinch' | 'finger', centre: Xy) => {
    const cdp: CDPSession = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 2 });
    const touch = (type: string, points: Xy[]) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, i) => ({ x: p.x, y: p.y, id: i })) } as never);
    const fingers = (i: number) => (kind === 'pinch' ? [{ x: centre.x - 40 - i * 4, y: centre.y }, { x: centre.x + 40 + i * 4, y: centre.y }] : [{ x: centre.x - 60 + i * 8, y: centre.y + 60 }]);
    await touch('touchStart', fingers(0));
    for (let i = 1; i <= 6; i++) await touch('touchMove', fingers(i));
    await touch('touchEnd', []);
    await cdp.detach();
    await settled();
  };
  // each gesture, from a scene of one cube (selected, active) or one sphere for the stroke
  const gestures: [string, 'cube' | 'sphere', string, (centre: Xy, box: { x: number; y: number; width: number; height: number }) => Promise<void>][] = [
    ['a move handle drag', 'cube', 'move', async () => {
      const { tip } = await handle('move', 0);
      await drag(tip, { x: tip.x + 40, y: tip.y });
    }],
    ['an orbit drag', 'cube', 'select', (_, box) => drag({ x: box.x + 20, y: box.y + 20 }, { x: box.x + 90, y: box.y + 40 })],
    ['a pan drag', 'cube', 'select', (_, box) => drag({ x: box.x + 20, y: box.y + 20 }, { x: box.x + 90, y: box.y + 40 }, { button: 'right' })],
    ['a box drag', 'cube', 'select', (_, box) => drag({ x: box.x + 20, y: box.y + 20 }, { x: box.x + 90, y: box.y + 90 }, { hold: 'Control' })],
    ['a sculpt stroke', 'sphere', 'sculpt', (centre) => drag({ x: centre.x - 25, y: centre.y }, { x: centre.x + 25, y: centre.y + 5 }, { steps: 12 })],
    ['a pinch', 'cube', 'select', (centre) => touchDrag('pinch', centre)],
    ['a one-finger orbit', 'cube', 'select', (centre) => touchDrag('finger', centre)],
    ['a run of wheel zooms', 'cube', 'select', async (centre) => {
      await page.mouse.move(centre.x, centre.y);
      for (let i = 0; i < 4; i++) await page.mouse.wheel(0, 40);
    }],
  ];

  it.each(gestures)('draws interaction frames only during %s, and the full frame when it ends', async (name, kind, tool, gesture) => {
    await reset();
    await addObject(kind, tool);
    const centre = await onPage([0, 0, 10]);
    const box = (await page.locator('#viewport').boundingBox())!;
    try {
      await watchFrames();
      await gesture(centre, box);
      const { log, full } = await framesAfterGesture();
      const last = log.at(-1)!;
      expect({ width: last.width, height: last.height }).toEqual(full);
      for (const frame of log) expect(frame.interaction, JSON.stringify(log)).toBe(frame.interacting);
      // a box drag draws nothing while it runs: the release alone draws the full frame
      if (name !== 'a box drag') {
        const drawn = log.filter((f) => f.interaction);
        expect(drawn.length, JSON.stringify(log)).toBeGreaterThan(0);
        for (const frame of drawn) expect(frame.width).toBeLessThan(full.width);
      }
    } finally {
      await page.evaluate(() => (window.glyptane.engineView!.quality.level = 0));
    }
  }, slow.timeout);

  it('draws the full frame of the new size after a resize during a drag, and full frames for camera moves outside a gesture', async () => {
    await reset();
    await addObject('cube', 'select');
    const box = (await page.locator('#viewport').boundingBox())!;
    const size = page.viewportSize()!;
    try {
      await watchFrames();
      await page.mouse.move(box.x + 20, box.y + 20);
      await page.mouse.down();
      await page.mouse.move(box.x + 60, box.y + 20, { steps: 4 });
      await page.setViewportSize({ width: size.width - 120, height: size.height - 60 });
      await page.mouse.move(box.x + 90, box.y + 30, { steps: 4 });
      await page.mouse.up();
      await settled();
      const { log, full } = await framesAfterGesture();
      expect(full.width).toBeLessThan(Math.round(box.width));
      const last = log.at(-1)!;
      expect({ width: last.width, height: last.height }).toEqual(full);
      await watchFrames();
      await page.evaluate(() => {
        const app = window.glyptane;
        app.live().camera = { ...app.live().camera, yawDegrees: 70 };
        app.cameraChanged();
      });
      const moved = await framesAfterGesture();
      expect(moved.log.length).toBeGreaterThan(0);
      expect(moved.log.every((f) => !f.interaction && f.width === moved.full.width)).toBe(true);
    } finally {
      await page.setViewportSize(size);
      await page.evaluate(() => (window.glyptane.engineView!.quality.level = 0));
    }
  }, slow.timeout);
});

describe('the gizmo\'s pictures', () => {
  async function shoot(on: Page, backend: string): Promise<void> {
    await mkdir(pictures, { recursive: true });
    await reset(on);
    await addObject('cube', 'move', undefined, on);
    for (const tool of ['move', 'rotate', 'scale'] as const) {
      await on.evaluate(async (t) => {
        window.glyptane.tool = t;
        await window.glyptane.refresh();
        // two frames, so the canvas shows the refreshed scene
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      }, tool);
      const handles = await on.evaluate(() =>
        [...document.querySelectorAll('#gizmoLayer .gizmo-handle')].map((g) => g.querySelector('title')!.textContent),
      );
      expect(handles).toEqual(
        tool === 'rotate'
          ? ['Rotate around X', 'Rotate around Y', 'Rotate around Z']
          : [...['X', 'Y', 'Z'].map((a) => `${tool === 'move' ? 'Move' : 'Scale'} along ${a}`), tool === 'move' ? 'Move freely' : 'Scale evenly'],
      );
      const clip = (await on.locator('.stage').boundingBox())!;
      await writeFile(join(pictures, `${tool}-${backend}.png`), await on.screenshot({ clip, ...slow }));
    }
    // no handles with the select tool or without a selection
    await on.evaluate(async () => {
      window.glyptane.tool = 'select';
      await window.glyptane.refresh();
    });
    expect(await on.locator('#gizmoLayer .gizmo-handle').count()).toBe(0);
  }

  it('draws the move, rotate and scale handles over the engine viewport (WebGL2)', async () => {
    expect(await page.evaluate(() => document.documentElement.dataset.backend)).toBe('webgl2');
    await shoot(page, 'webgl2');
    expect(errorsIn(log)).toEqual([]);
  }, slow.timeout);

  it('draws them over the fallback viewport too', async () => {
    const fallback = await open('?renderer=three');
    await shoot(fallback.page, 'fallback');
    expect(errorsIn(fallback.log)).toEqual([]);
    await fallback.page.close();
  }, slow.timeout);
});
