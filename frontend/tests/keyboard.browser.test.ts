// The keyboard and the file flows in the built page, driven as a person would: keys pressed on the page,
// files chosen in the browser's file input and saved as downloads. What each key did is read back from
// the core's state snapshot and the controller.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { errorsIn, openPage, type OpenOptions, pagePoint, useBuiltPage } from '../../tools/testing/page';

const built = useBuiltPage();

// the fallback viewport: keys do not depend on the viewport, and it draws quickly on the software rasteriser
const open = (options: OpenOptions = {}) => openPage(built.browser, built.server.url, { query: '?renderer=three', ...options });

/** Presses a key on the page and waits until what it started has finished. */
async function press(page: Page, keys: string): Promise<void> {
  await page.keyboard.press(keys);
  await page.evaluate(() => window.glyptane.lastShortcut);
}

const snapshot = (page: Page) =>
  page.evaluate(() => {
    const app = window.glyptane;
    const state = app.state!;
    return {
      objects: state.objects.map((o) => ({ kind: o.kind, position: o.position, visible: o.visible })),
      selected: state.selection.map((id) => state.objects.findIndex((o) => o.id === id)),
      mode: state.editMode,
      tool: app.tool,
    };
  });

describe('the keyboard', () => {
  it('undoes, redoes, duplicates, selects all, hides, deletes and clears the selection', async () => {
    const { page, log } = await open();
    await page.evaluate(() => window.glyptane.add('cube'));
    await press(page, 'Control+z');
    expect((await snapshot(page)).objects).toEqual([]);
    await press(page, 'Control+Shift+Z');
    expect((await snapshot(page)).objects).toHaveLength(1);
    await press(page, 'Control+z');
    await press(page, 'Control+y');
    expect((await snapshot(page)).objects).toHaveLength(1);

    await press(page, 'Control+d');
    expect(await snapshot(page)).toMatchObject({
      objects: [{ position: [0, 0, 10] }, { position: [10, 10, 10] }],
      selected: [1],
    });
    await press(page, 'Escape');
    expect((await snapshot(page)).selected).toEqual([]);
    // H with nothing selected hides nothing
    await press(page, 'h');
    expect((await snapshot(page)).objects.map((o) => o.visible)).toEqual([true, true]);
    await press(page, 'Control+a');
    expect((await snapshot(page)).selected).toEqual([0, 1]);
    await press(page, 'h');
    expect((await snapshot(page)).objects.map((o) => o.visible)).toEqual([false, false]);
    await press(page, 'Control+z');
    await press(page, 'x');
    expect((await snapshot(page)).objects).toEqual([]);
    await press(page, 'Control+z');
    await page.evaluate(() => window.glyptane.engine.json('selectAll'));
    await press(page, 'Delete');
    expect((await snapshot(page)).objects).toEqual([]);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('chooses tools, switches modes with Tab and 1 2 3, and changes the view', async () => {
    const { page, log } = await open();
    await page.evaluate(() => window.glyptane.add('cube'));
    const tools: [string, string][] = [['w', 'move'], ['e', 'rotate'], ['s', 'scale'], ['b', 'sculpt'], ['g', 'move'], ['r', 'rotate'], ['q', 'select']];
    for (const [key, tool] of tools) {
      await press(page, key);
      expect((await snapshot(page)).tool, key).toBe(tool);
    }
    // Ctrl+E belongs to the desktop program's menu (Export); the page leaves it alone
    await press(page, 'Control+e');
    expect((await snapshot(page)).tool).toBe('select');
    const camera = () => page.evaluate(() => [window.glyptane.live().camera.yawDegrees, window.glyptane.live().camera.pitchDegrees]);
    await press(page, '7');
    const top = await camera();
    await press(page, '1');
    const front = await camera();
    expect(top).not.toEqual(front);

    // Tab is the mode key when no control has the focus (and on a viewport focused by a click)
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await press(page, 'Tab');
    expect((await snapshot(page)).mode).toBe('vertex');
    for (const [key, mode] of [['2', 'edge'], ['3', 'face'], ['1', 'vertex']]) {
      await press(page, key!);
      expect((await snapshot(page)).mode).toBe(mode);
    }
    // in an edit mode 1 and 3 pick element modes, while 7 and 0 still change the view
    expect(await camera()).toEqual(front);
    await press(page, '0');
    const iso = await camera();
    expect(iso).not.toEqual(front);
    await press(page, 'Tab');
    expect((await snapshot(page)).mode).toBe('object');

    // F frames the selection: the camera turns to the cube's centre
    await page.evaluate(() => {
      const view = window.glyptane.live();
      view.camera = { ...view.camera, target: [50, 50, 50] };
    });
    await press(page, 'f');
    expect(await page.evaluate(() => window.glyptane.live().camera.target)).toEqual([0, 0, 10]);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('extrudes with E and insets with I in face mode, each one undo step', async () => {
    const { page, log } = await open();
    await page.evaluate(() => window.glyptane.add('cube'));
    const active = () => page.evaluate(() => {
      const info = window.glyptane.state!.activeInfo!;
      return { triangles: info.triangles, size: info.dimensions.map((v) => Math.round(v * 1000) / 1000), mode: window.glyptane.state!.editMode };
    });
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await press(page, 'Tab');
    await press(page, '3');
    // nothing selected: E says what to select and changes nothing
    await press(page, 'e');
    expect(await active()).toEqual({ triangles: 12, size: [20, 20, 20], mode: 'face' });
    await expect.poll(() => page.textContent('#toast')).toContain('Select some faces to extrude.');

    // a click on the middle of the top face selects it
    const top = await pagePoint(page, [0, 0, 20]);
    await page.mouse.click(top.x, top.y);
    await expect.poll(() => page.evaluate(() => window.glyptane.state!.elements?.faces)).toBe(1);
    await press(page, 'e');  // the top pushed up by the default 10 mm, with four walls
    expect(await active()).toEqual({ triangles: 20, size: [20, 20, 30], mode: 'face' });
    await press(page, 'i');  // a ring of four quads inside the top
    expect(await active()).toEqual({ triangles: 28, size: [20, 20, 30], mode: 'face' });
    await press(page, 'Control+z');
    expect((await active()).triangles).toBe(20);
    await press(page, 'Control+z');
    expect(await active()).toEqual({ triangles: 12, size: [20, 20, 20], mode: 'face' });
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('grows and shrinks the sculpt brush with the brackets, never below 0.5 mm', async () => {
    const { page } = await open();
    const radius = () => page.evaluate(() => window.glyptane.brush.radius);
    await press(page, ']');
    expect(await radius()).toBe(6);
    await press(page, 'b');
    for (let i = 0; i < 5; i++) await press(page, ']');
    expect(await radius()).toBeCloseTo(14.93, 2);
    for (let i = 0; i < 30; i++) await press(page, '[');
    expect(await radius()).toBe(0.5);
    await page.close();
  });

  it('leaves keys typed into the title field or inside an open dialog alone', async () => {
    const { page } = await open();
    await page.evaluate(() => window.glyptane.add('cube'));
    await page.click('#title');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Vase ex');
    await page.keyboard.press('Delete');
    await page.keyboard.press('Backspace');
    expect(await page.inputValue('#title')).toBe('Vase e');
    expect(await snapshot(page)).toMatchObject({ objects: [{ kind: 'cube' }], tool: 'select', selected: [0] });

    await page.evaluate(() => {
      const sheet = document.getElementById('sheet') as HTMLDialogElement;
      sheet.innerHTML = '<button type="button">Close</button>';
      sheet.showModal();
    });
    await press(page, 'x');
    await press(page, 'w');
    expect(await snapshot(page)).toMatchObject({ objects: [{ kind: 'cube' }], tool: 'select' });
    await page.close();
  });
});

describe('the file flows', () => {
  it('saves a project with Ctrl+S and opens it again with Ctrl+O: scene, selection, camera and title come back', async () => {
    const { page, log } = await open({ withoutPickers: true });
    await page.evaluate(async () => {
      const app = window.glyptane;
      await app.add('torus');
      await app.add('cube');
      app.live().camera = { ...app.live().camera, yawDegrees: 30, distance: 250 };
      app.setTitle('Desk tidy');
    });
    const downloaded = page.waitForEvent('download');
    await page.keyboard.press('Control+s');
    const download = await downloaded;
    expect(download.suggestedFilename()).toBe('Desk tidy.glypt');
    const path = await download.path();
    await page.waitForFunction(() => document.getElementById('toast')!.textContent === 'Saved.');
    expect(await page.evaluate(() => window.glyptane.dirty)).toBe(false);

    // a new document asks first when something is unsaved; the answer here is yes
    await page.evaluate(() => window.glyptane.changed());
    await press(page, 'Control+n');
    expect(await page.evaluate(() => [window.glyptane.state!.objects.length, window.glyptane.title, window.glyptane.dirty]))
      .toEqual([0, 'Untitled', false]);

    const chooser = page.waitForEvent('filechooser');
    await page.keyboard.press('Control+o');
    await (await chooser).setFiles({ name: 'Desk tidy.glypt', mimeType: 'application/x-glyptane-project', buffer: await readFile(path) });
    await page.waitForFunction(() => window.glyptane.state!.objects.length === 2);
    expect(await page.evaluate(() => {
      const app = window.glyptane;
      return {
        kinds: app.state!.objects.map((o) => o.kind),
        selected: app.state!.selection.map((id) => app.state!.objects.find((o) => o.id === id)?.kind),
        camera: [app.live().camera.yawDegrees, app.live().camera.distance],
        title: document.title,
        dirty: app.dirty,
      };
    })).toEqual({ kinds: ['torus', 'cube'], selected: ['cube'], camera: [30, 250], title: 'Desk tidy · Glyptane', dirty: false });
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('keeps the open document when a new one is declined or the file is not a project', async () => {
    const { page } = await open({ withoutPickers: true, confirm: false });
    await page.evaluate(() => window.glyptane.add('sphere'));
    await press(page, 'Control+n');
    expect((await snapshot(page)).objects).toHaveLength(1);

    const halfProject = (await readFile(fileURLToPath(new URL('../../package.json', import.meta.url)))).subarray(0, 40);
    const png = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
    for (const [name, bytes] of [['Half.glypt', halfProject], ['Picture.glypt', png]] as const) {
      const chooser = page.waitForEvent('filechooser');
      await page.keyboard.press('Control+o');
      await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes) });
      await page.waitForFunction(() => !document.getElementById('toast')!.hidden);
      expect(await page.textContent('#toast')).toBe("This file isn't a Glyptane project, or it is damaged.");
      expect(await page.evaluate(() => [window.glyptane.state!.objects.map((o) => o.kind), window.glyptane.title])).toEqual([['sphere'], 'Untitled']);
      await page.evaluate(() => (document.getElementById('toast')!.hidden = true));
    }
    await page.close();
  });
});
