// The panels of the built page (build/web) in headless Chromium, used as a person would: the Add menu, the
// outliner, the inspector's fields, swatches, modifier cards and boolean buttons, the tool shelf, all by
// pointer and by keyboard. Every step checks the core's state and that one undo reverses it. Pictures of
// the panels in the light and dark schemes go to build/test-output/panels/.
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AppController } from '../src/app/AppController';
import { messageFor } from '../src/app/messages';
import type { StateSnapshot } from '../src/app/state';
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
let server: RepositoryServer;
let browser: TestBrowser;
// one page for the whole file (a page start is the slow part); every test starts from a new document
let page: Page;
let log: string[];

async function started(): Promise<void> {
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true' || document.querySelector('.start-failure'));
  const failure = await page.evaluate(() => document.querySelector('.start-failure')?.textContent ?? null);
  if (failure) throw new Error(`${failure}\n${log.join('\n')}`);
}

beforeAll(async () => {
  if (!existsSync(`${webRoot}index.html`)) throw new Error('build/web is missing: run "npm run build" first');
  server = await serveRepository(webRoot);
  browser = await launchChromium();
  ({ page, log } = await browser.newPage());
  page.setDefaultTimeout(120000);
  await page.setViewportSize({ width: 1280, height: 860 });
  // the welcome sheet is for people: these tests start as someone who has seen it
  await page.addInitScript(() => localStorage.setItem('glyptane.onboarded', '1'));
  // an empty browser database, so that no autosave of another test file is restored
  await page.goto(`${server.url}/index.html`);
  await started();
  await page.evaluate(async () => {
    await window.glyptane.autosave.pending;
    await new Promise((done) => {
      const request = indexedDB.deleteDatabase('glyptane');
      request.onsuccess = request.onerror = request.onblocked = done;
    });
  });
  await page.reload();
  await started();
}, 300000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

/** A new document and the controller's own fields at their start values; the log from here on. */
async function fresh(): Promise<string[]> {
  await page.evaluate(async () => {
    const app = window.glyptane;
    await app.engine.json('new');
    app.tool = 'select';
    app.extend = false;
    app.toolOptions = {};
    app.brush = { kind: 'draw', radius: 6, strength: 0.5, symmetry: [true, false, false] };
    await app.refresh();
  });
  log.length = 0;
  return log;
}

const errorsIn = (lines: string[]) => lines.filter((line) => line.startsWith('error'));
const slow = 300000;

const state = (page: Page) => page.evaluate(() => window.glyptane.state!) as Promise<StateSnapshot>;
const active = async (page: Page) => {
  const s = await state(page);
  return s.objects.find((o) => o.id === s.active)!;
};

/** Waits until the core's state (as the page last read it) satisfies the check. */
async function until(page: Page, check: (s: StateSnapshot) => boolean, what: string): Promise<StateSnapshot> {
  await expect.poll(async () => check(await state(page)), { message: what, timeout: 10000 }).toBe(true);
  return state(page);
}

/** One undo through the top bar's button, then the state after it. */
async function undo(page: Page): Promise<StateSnapshot> {
  const before = (await state(page)).revision;
  await page.click('#undoBtn');
  return until(page, (s) => s.revision !== before, 'undo changed the document');
}

/** Adds objects through the controller (the setup of a test, not what it tests). */
async function addObjects(page: Page, kinds: string[]): Promise<string[]> {
  return page.evaluate(async (list) => {
    for (const kind of list) await window.glyptane.add(kind as 'cube');
    return window.glyptane.state!.objects.map((o) => o.id);
  }, kinds);
}

const spin = (page: Page, name: string) => page.getByRole('spinbutton', { name, exact: true });
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });

describe('the panels', () => {
  it('add each kind from the Add menu with its defaults, each undone by one undo', async () => {
    const log = await fresh();
    const sizes: Record<string, number[]> = {
      cube: [20, 20, 20], sphere: [20, 20, 20], cylinder: [20, 20, 20], cone: [20, 20, 20], torus: [32, 32, 8], plane: [20, 20, 0],
    };
    for (const kind of ['cube', 'sphere', 'cylinder', 'cone', 'torus', 'plane', 'blob']) {
      const name = kind[0]!.toUpperCase() + kind.slice(1);
      await page.click('#addBtn');
      await page.getByRole('menuitem', { name }).click();
      const after = await until(page, (s) => s.objects.length === 1, `${kind} added`);
      expect([after.objects[0]!.kind, after.selection, after.active]).toEqual([kind, [after.objects[0]!.id], after.objects[0]!.id]);
      if (sizes[kind]) after.activeInfo!.dimensions.forEach((d, i) => expect(d, `${kind} size ${i}`).toBeCloseTo(sizes[kind]![i]!, 3));
      // the outliner shows the new row selected, the inspector its name
      await expect.poll(() => page.locator('#outliner .row.selected .row-name').textContent()).toBe(after.objects[0]!.name);
      expect(await page.getByRole('textbox', { name: 'Name', exact: true }).inputValue()).toBe(after.objects[0]!.name);
      expect((await undo(page)).objects).toEqual([]);
    }
    await expect.poll(() => page.textContent('#outliner')).toContain('The scene is empty.');
    await expect.poll(() => page.textContent('#inspector')).toContain('Nothing selected. Click an object, or use + Add.');
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('select with the outliner (Shift and Ctrl add) and rename in place', async () => {
    const log = await fresh();
    const [cube, sphere] = await addObjects(page, ['cube', 'sphere']);
    await page.locator(`#outliner [data-id="${cube}"] .row-name`).click();
    await until(page, (s) => s.selection.join() === cube && s.active === cube, 'the cube alone selected');
    await page.locator(`#outliner [data-id="${sphere}"] .row-name`).click({ modifiers: ['Shift'] });
    let s = await until(page, (s) => s.selection.length === 2 && s.active === sphere, 'Shift adds the sphere');
    await expect.poll(() => page.locator('#outliner .row.selected').count()).toBe(2);
    // Ctrl on the active row takes it out again
    await page.locator(`#outliner [data-id="${sphere}"] .row-name`).click({ modifiers: ['Control'] });
    s = await until(page, (s) => s.selection.join() === cube, 'Ctrl takes the sphere out');
    expect(s.active).toBe(cube);

    await page.locator(`#outliner [data-id="${sphere}"]`).dblclick();
    const field = page.getByRole('textbox', { name: 'Rename Sphere' });
    await expect.poll(() => field.evaluate((e) => e === document.activeElement)).toBe(true);
    await field.fill('  Marble ');
    await field.press('Enter');
    s = await until(page, (s) => s.objects[1]!.name === 'Marble', 'renamed');
    expect(s.undoLabel).toMatch(/\S/);
    // Escape leaves the name as it was; an empty name changes nothing
    await page.locator(`#outliner [data-id="${sphere}"]`).dblclick();
    await page.getByRole('textbox', { name: 'Rename Marble' }).fill('Nope');
    await page.getByRole('textbox', { name: 'Rename Marble' }).press('Escape');
    await page.locator(`#outliner [data-id="${sphere}"] .row-name`).focus();
    await page.keyboard.press('F2');
    await page.getByRole('textbox', { name: 'Rename Marble' }).fill('   ');
    await page.keyboard.press('Enter');
    expect((await state(page)).revision).toBe(s.revision);
    expect((await undo(page)).objects[1]!.name).toBe('Sphere');
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('hide and lock from the outliner; a locked object refuses a drag with its message', async () => {
    const log = await fresh();
    const [cube] = await addObjects(page, ['cube']);
    await button(page, 'Hide Cube').click();
    let s = await until(page, (s) => s.objects[0]!.visible === false, 'hidden');
    expect(await button(page, 'Show Cube').getAttribute('title')).toBe('Show');
    s = await undo(page);
    expect(s.objects[0]!.visible).toBe(true);

    await button(page, 'Lock Cube').click();
    await until(page, (s) => s.objects[0]!.locked === true, 'locked');
    expect(await button(page, 'Unlock Cube').getAttribute('title')).toBe('Unlock');
    await page.locator(`#outliner [data-id="${cube}"] .row-name`).click();
    await until(page, (s) => s.active === cube, 'the locked cube selected');
    const refusal = await page.evaluate(() => window.glyptane.engine.json<{ ok: boolean; error?: { key: string; args?: string[] } }>('canDrag'));
    expect(refusal.ok).toBe(false);
    expect(messageFor(refusal.error)).toBe('Cube is locked. Unlock it in the outliner to move it.');
    expect((await undo(page)).objects[0]!.locked).toBe(false);
    expect(await page.evaluate(() => window.glyptane.engine.json<{ ok: boolean }>('canDrag'))).toEqual({ ok: true });
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('takes typed transform values on Enter and on leaving the field, and restores invalid text', async () => {
    const log = await fresh();
    await addObjects(page, ['cube']);
    const x = spin(page, 'Position X');
    expect(await x.inputValue()).toBe('0');
    await x.fill('15');
    await x.press('Enter');
    let s = await until(page, (s) => s.objects[0]!.position[0] === 15, 'Position X is 15');
    expect(await x.inputValue()).toBe('15');
    s = await undo(page);
    expect(s.objects[0]!.position).toEqual([0, 0, 10]);
    expect(await x.inputValue()).toBe('0');

    // invalid text: the old value comes back and nothing is applied
    await x.fill('abc');
    await x.press('Enter');
    expect(await x.inputValue()).toBe('0');
    await x.fill('1..2');
    await x.press('Tab');
    expect(await x.inputValue()).toBe('0');
    expect((await state(page)).revision).toBe(s.revision);

    // leaving the field commits; Arrow Up steps; rotation and size
    const y = spin(page, 'Position Y');
    await y.fill('-7.255');
    await page.keyboard.press('Tab');
    s = await until(page, (s) => s.objects[0]!.position[1] === -7.255, 'Position Y on blur');
    expect(await y.inputValue()).toBe('-7.26');
    await y.press('ArrowUp');
    await until(page, (s) => Math.abs(s.objects[0]!.position[1] + 6.255) < 1e-9, 'Arrow Up steps by 1');
    await spin(page, 'Rotation X').fill('90');
    await spin(page, 'Rotation X').press('Enter');
    s = await until(page, (s) => Math.abs(s.objects[0]!.rotation[0] - 90) < 1e-3, 'rotated 90 about x');
    await spin(page, 'Size mm Z').fill('0');
    await spin(page, 'Size mm Z').press('Enter');
    s = await until(page, (s) => Math.abs(s.activeInfo!.dimensions[2] - 0.01) < 1e-4, 'size limited to 0.01');
    s = await undo(page);
    expect(s.activeInfo!.dimensions[2]).toBeCloseTo(20, 4);
    // the stepper buttons step too
    await spin(page, 'Scale X').hover();
    await button(page, 'Increase Scale X').click();
    await until(page, (s) => Math.abs(s.objects[0]!.scale[0] - 1.1) < 1e-9, 'stepper +0.1');
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('picks palette colours and a custom colour, and sets metallic', async () => {
    const log = await fresh();
    await addObjects(page, ['cube', 'sphere']);
    await page.evaluate(() => window.glyptane.engine.json('selectAll').then(() => window.glyptane.refresh()));
    await button(page, 'Steel').click();
    let s = await until(page, (s) => s.objects.every((o) => o.material.name === 'Steel'), 'both Steel');
    expect(s.objects[0]!.material).toEqual({ name: 'Steel', color: [0xa8 / 255, 0xad / 255, 0xb4 / 255, 1].map((v) => expect.closeTo(v, 5)), metallic: 1, roughness: 0.3 });
    expect(await button(page, 'Steel').getAttribute('aria-pressed')).toBe('true');
    s = await undo(page);
    expect(s.objects.map((o) => o.material.name)).toEqual(['Clay', 'Clay']);

    await page.getByLabel('Colour', { exact: true }).evaluate((input: HTMLInputElement) => {
      input.value = '#336699';
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    s = await until(page, (s) => s.objects[0]!.material.name === 'Custom', 'custom colour');
    expect(s.objects[1]!.material.color.map((v) => Math.round(v * 255))).toEqual([0x33, 0x66, 0x99, 255]);
    await expect.poll(() => page.locator('.swatch[aria-pressed="true"]').count()).toBe(0);
    await page.getByRole('slider', { name: 'Metallic' }).fill('0.5');
    s = await until(page, (s) => s.objects[1]!.material.metallic === 0.5, 'metallic 0.5');
    expect(s.objects[1]!.material.name).toBe('Custom');
    expect((await undo(page)).objects[1]!.material.metallic).toBe(0);
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('adds a mirror modifier, changes its axis, disables it, applies it, and edits a typed count', async () => {
    const log = await fresh();
    await addObjects(page, ['cube']);
    const modifiers = async () => (await active(page)).modifiers;
    await button(page, 'Add Mirror').click();
    await until(page, (s) => s.objects[0]!.modifiers.length === 1, 'mirror added');
    expect((await modifiers())[0]!.modifier).toEqual({ mirror: { _0: { axis: 0, merge: true, mergeDistance: 0.01 } } });
    await button(page, 'Mirror axis Y').click();
    await until(page, (s) => (s.objects[0]!.modifiers[0]!.modifier as { mirror: { _0: { axis: number } } }).mirror._0.axis === 1, 'axis Y');
    expect(await button(page, 'Mirror axis Y').getAttribute('aria-pressed')).toBe('true');
    let s = await undo(page);
    expect((s.objects[0]!.modifiers[0]!.modifier as { mirror: { _0: { axis: number } } }).mirror._0.axis).toBe(0);
    await page.getByRole('checkbox', { name: 'Enable Mirror' }).uncheck();
    await until(page, (s) => s.objects[0]!.modifiers[0]!.isEnabled === false, 'disabled');
    s = await undo(page);
    expect(s.objects[0]!.modifiers[0]!.isEnabled).toBe(true);
    expect(await page.getByRole('checkbox', { name: 'Enable Mirror' }).isChecked()).toBe(true);

    // a typed count outside the spinner's bounds is taken as typed; reordering and removing
    await button(page, 'Add Array').click();
    await until(page, (s) => s.objects[0]!.modifiers.length === 2, 'array added');
    await spin(page, 'Count').fill('100');
    await spin(page, 'Count').press('Enter');
    await until(page, (s) => (s.objects[0]!.modifiers[1]!.modifier as { array: { _0: { count: number } } }).array._0.count === 100, 'count 100');
    expect(await button(page, 'Move Mirror up').isDisabled()).toBe(true);
    await button(page, 'Move Array up').click();
    s = await until(page, (s) => Object.keys(s.objects[0]!.modifiers[0]!.modifier)[0] === 'array', 'array first');
    s = await undo(page);
    expect(s.objects[0]!.modifiers.map((m) => Object.keys(m.modifier)[0])).toEqual(['mirror', 'array']);
    await button(page, 'Remove Array').click();
    await until(page, (s) => s.objects[0]!.modifiers.length === 1, 'array removed');

    const triangles = (await state(page)).activeInfo!.triangles;
    await button(page, 'Apply all').click();
    s = await until(page, (s) => s.objects[0]!.modifiers.length === 0, 'applied');
    expect(s.activeInfo!.triangles).toBe(triangles);
    await expect.poll(() => page.locator('.modifier-card').count()).toBe(0);
    s = await undo(page);
    expect(s.objects[0]!.modifiers.length).toBe(1);
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('unions two objects from the boolean group (shown only for two), and joins three', async () => {
    const log = await fresh();
    const [a, b, c] = await addObjects(page, ['cube', 'cube', 'sphere']);
    await page.locator(`#outliner [data-id="${a}"] .row-name`).click();
    await page.locator(`#outliner [data-id="${b}"] .row-name`).click({ modifiers: ['Shift'] });
    await until(page, (s) => s.selection.length === 2, 'two selected');
    // move the active (second) cube half-way over the first
    await spin(page, 'Position X').fill('10');
    await spin(page, 'Position X').press('Enter');
    await until(page, (s) => s.objects[1]!.position[0] === 10, 'moved');
    const note = 'The active object is the target; the other one is the tool and gets hidden.';
    await expect.poll(() => page.textContent('#inspector')).toContain(note);
    const before = await state(page);
    await button(page, 'Union').click();
    let s = await until(page, (s) => s.revision !== before.revision, 'union applied');
    expect(s.objects.find((o) => o.id === a)!.visible).toBe(false);
    expect(s.activeInfo!.dimensions.map((v) => Math.round(v * 1000) / 1000)).toEqual([30, 20, 20]);
    s = await undo(page);
    expect(s.objects.find((o) => o.id === a)!.visible).toBe(true);
    expect(s.activeInfo!.dimensions.map((v) => Math.round(v * 1000) / 1000)).toEqual([20, 20, 20]);

    await page.locator(`#outliner [data-id="${c}"] .row-name`).click({ modifiers: ['Shift'] });
    await until(page, (s) => s.selection.length === 3, 'three selected');
    await expect.poll(() => page.textContent('#inspector')).not.toContain(note);
    await expect.poll(() => page.textContent('#inspector .info-line')).toContain('· 3 selected');
    await button(page, 'Join').click();
    s = await until(page, (s) => s.objects.length === 1, 'joined');
    expect((await undo(page)).objects.length).toBe(3);
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('sets the tool from the shelf, shows the edit tools and their options in an edit mode', async () => {
    const log = await fresh();
    await addObjects(page, ['cube']);
    const shelfNames = () => page.locator('#shelf button').evaluateAll((list) => list.map((b) => b.getAttribute('aria-label')));
    expect(await shelfNames()).toEqual(['Select', 'Move', 'Rotate', 'Scale', 'Sculpt']);
    expect(await button(page, 'Move').getAttribute('title')).toBe('Move (W)');
    await button(page, 'Sculpt').click();
    await expect.poll(() => page.evaluate(() => window.glyptane.tool)).toBe('sculpt');
    // the shelf redraws when the refresh the choice started has finished
    await expect.poll(() => button(page, 'Sculpt').getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => page.textContent('#hint')).toBe(
      'Sculpt · Drag on an object · [ and ] change the size · Dense meshes sculpt best: add Subdivision and Apply',
    );
    await button(page, 'Inflate').click();
    await page.getByRole('slider', { name: 'Size mm' }).fill('12.5');
    await expect.poll(() => page.evaluate(() => [window.glyptane.brush.kind, window.glyptane.brush.radius])).toEqual(['inflate', 12.5]);
    await expect.poll(() => page.locator('#inspector .slider-row output').first().textContent()).toBe('12.5');

    await page.click('#modePicker [data-mode="face"]');
    // the shelf is redrawn at the end of the mode switch's refresh
    await expect.poll(shelfNames).toEqual(['Select', 'Move', 'Rotate', 'Scale', 'Extrude', 'Inset', 'Bevel', 'Loop Cut', 'Subdivide',
      'Merge', 'Delete', 'Flip', 'Outside', 'Smooth', 'Flat', 'Linked']);
    expect(await page.evaluate(() => [window.glyptane.mode, window.glyptane.tool])).toEqual(['face', 'select']);
    expect(await button(page, 'Linked').getAttribute('title')).toBe('Select Linked (L)');
    await expect.poll(() => page.textContent('#inspector .count-line')).toBe('0 of 6 faces selected');
    await button(page, 'Select all').click();
    await expect.poll(() => page.textContent('#inspector .count-line')).toBe('6 of 6 faces selected');
    await spin(page, 'Extrude mm').fill('5');
    await spin(page, 'Extrude mm').press('Enter');
    expect(await page.evaluate(() => window.glyptane.toolOptions)).toEqual({ extrudeDistanceMm: 5 });
    expect(await spin(page, 'Extrude mm').inputValue()).toBe('5');
    expect(await spin(page, 'Inset mm').inputValue()).toBe('2');
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('runs Extrude in face mode with the typed distance, undone by one undo', async () => {
    const log = await fresh();
    await addObjects(page, ['cube']);
    await page.click('#modePicker [data-mode="face"]');
    await expect.poll(() => page.locator('#inspector .count-line').count()).toBe(1);
    // a click on the middle of the cube's top face selects it
    const top = await pagePoint(page, [0, 0, 20]);
    await page.mouse.click(top.x, top.y);
    await expect.poll(() => page.textContent('#inspector .count-line')).toBe('1 of 6 faces selected');
    await spin(page, 'Extrude mm').fill('5');
    await spin(page, 'Extrude mm').press('Enter');
    const before = await state(page);
    await button(page, 'Extrude').click();
    let s = await until(page, (s) => s.revision !== before.revision, 'extruded');
    expect(s.editMode).toBe('face');
    const size = (x: StateSnapshot) => [x.activeInfo!.triangles, ...x.activeInfo!.dimensions.map((v) => Math.round(v * 1000) / 1000)];
    expect(size(s)).toEqual([20, 20, 20, 25]);  // four walls, and the top 5 mm higher
    s = await undo(page);
    expect(size(s)).toEqual(size(before));
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('reaches and uses every control by keyboard, each with an accessible name', async () => {
    const log = await fresh();
    // the Add menu by keyboard: open, move with the arrows, choose
    await page.focus('#addBtn');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent?.trim())).toBe('Cube');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await until(page, (s) => s.objects.length === 1 && s.objects[0]!.kind === 'sphere', 'sphere added by keyboard');
    await page.evaluate(() => window.glyptane.run({ addModifier: { _0: { rawValue: window.glyptane.state!.active! }, _1: { subdivision: { _0: { levels: 2 } } } } }));

    // Tab from the first shelf button visits every enabled control of the panels
    const controls = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('#shelf button, #outliner button, #outliner input, #inspector button, #inspector input')]
        .filter((e) => !(e as HTMLButtonElement).disabled && e.tabIndex >= 0)
        .map((e) => e.getAttribute('aria-label') ?? e.textContent!.trim()),
    );
    await page.focus('#shelf button');
    const visited = new Set<string>();
    for (let i = 0; i < 200; i++) {
      const name = await page.evaluate(() => {
        const e = document.activeElement as HTMLElement;
        return e.closest('#shelf, #outliner, #inspector') ? (e.getAttribute('aria-label') ?? e.textContent!.trim()) : null;
      });
      if (name) visited.add(name);
      await page.keyboard.press('Tab');
    }
    expect(controls.filter((name) => !visited.has(name))).toEqual([]);
    expect(controls).toEqual(expect.arrayContaining(['Select', 'Hide Sphere', 'Lock Sphere', 'Name', 'Position X', 'Size mm Z', 'Sky',
      'Colour', 'Metallic', 'Enable Smooth', 'Levels', 'Add Solidify', 'Apply all']));

    // every control of the panels has a role and a name (axe's rules for names and roles)
    const axeSource = await import('node:fs/promises').then((fs) => fs.readFile(fileURLToPath(import.meta.resolve('axe-core/axe.min.js')), 'utf8'));
    await page.addScriptTag({ content: axeSource });
    const violations = await page.evaluate(async () => {
      const axe = (window as unknown as { axe: { run(c: unknown, o: unknown): Promise<{ violations: { id: string; nodes: { target: string[] }[] }[] }> } }).axe;
      // contrast is checked over the whole page in both schemes (accessibility.browser.test.ts); here: names, roles, structure
      const result = await axe.run(
        { include: [['#shelf'], ['.panel'], ['.floating-bar']] },
        { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa'] }, rules: { 'color-contrast': { enabled: false } } },
      );
      return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
    });
    expect(violations).toEqual([]);

    // using them: select a swatch with Space, type a value, step with the arrows, toggle the card's checkbox
    await button(page, 'Sky').focus();
    await page.keyboard.press('Space');
    await until(page, (s) => s.objects[0]!.material.name === 'Sky', 'Sky by keyboard');
    await spin(page, 'Scale Z').focus();
    await page.keyboard.press('End');
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await until(page, (s) => s.objects[0]!.scale[2] === 12, 'typed after the shown 1 gives 12');
    await page.keyboard.press('Shift+ArrowDown');
    await until(page, (s) => s.objects[0]!.scale[2] === 11, 'Shift+Arrow Down steps by 10 × 0.1');
    await page.getByRole('checkbox', { name: 'Enable Smooth' }).focus();
    await page.keyboard.press('Space');
    await until(page, (s) => s.objects[0]!.modifiers[0]!.isEnabled === false, 'Smooth disabled by keyboard');
    await page.locator('#outliner .row-name').focus();
    await page.keyboard.press('F2');
    await page.keyboard.type('Ball');
    await page.keyboard.press('Enter');
    await until(page, (s) => s.objects[0]!.name === 'Ball', 'renamed by keyboard');
    expect(await page.evaluate(() => document.activeElement?.classList.contains('row-name'))).toBe(true);
    expect(errorsIn(log)).toEqual([]);
  }, slow);

  it('looks right in the light and dark schemes (pictures in build/test-output/panels/)', async () => {
    const folder = join(testOutputFolder, 'panels');
    await mkdir(folder, { recursive: true });
    for (const scheme of ['light', 'dark'] as const) {
      const log = await fresh();
      await page.emulateMedia({ colorScheme: scheme });
      await page.evaluate(async () => {
        const app = window.glyptane;
        for (const kind of ['cube', 'sphere', 'torus'] as const) await app.add(kind);
        const ids = app.state!.objects.map((o) => o.id);
        await app.run({ setMaterial: { _0: [{ rawValue: ids[1] }], _1: { name: 'Sky', baseColor: { r: 0.302, g: 0.588, b: 1, a: 1 }, metallic: 0, roughness: 0.6 } } });
        await app.run({ setVisibility: { _0: [{ rawValue: ids[0] }], _1: false } });
        await app.run({ setLocked: { _0: [{ rawValue: ids[1] }], _1: true } });
        await app.run({ addModifier: { _0: { rawValue: ids[2] }, _1: { mirror: { _0: { axis: 1, merge: true, mergeDistance: 0.01 } } } } });
        await app.run({ addModifier: { _0: { rawValue: ids[2] }, _1: { solidify: { _0: { thickness: 2, offset: -1 } } } } });
        await app.engine.json('selectObject', { id: ids[1] });
        await app.engine.json('selectObject', { id: ids[2], extend: true });
      });
      await page.evaluate(() => window.glyptane.refresh());
      await page.click('#addBtn');
      await page.screenshot({ path: join(folder, `page-${scheme}.png`) });
      await page.keyboard.press('Escape');
      await page.locator('.inspector').evaluate((e) => e.scrollTo(0, e.scrollHeight));
      await page.locator('.panel').screenshot({ path: join(folder, `inspector-bottom-${scheme}.png`) });
      await page.evaluate(() => window.glyptane.setMode('face'));
      await page.screenshot({ path: join(folder, `edit-${scheme}.png`) });
      expect(errorsIn(log)).toEqual([]);
    }
  }, 2 * slow);
});
