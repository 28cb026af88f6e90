// The sheets and file flows of the built page, as a person uses them: the welcome sheet, About, export
// with the print check and its automatic fix, every export format saved and read back by readers this
// project did not write, Say it, and models opened and imported from real files. Files are chosen in the
// browser's file input and saved as downloads; results are read from the core's state.
import { mkdirSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import * as THREE from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import { ThreeMFLoader } from 'three/examples/jsm/loaders/3MFLoader.js';
import { USDLoader } from 'three/examples/jsm/loaders/USDLoader.js';
import { DOMParser } from 'linkedom';
// @ts-expect-error: the validator ships no type declarations
import * as gltfValidator from 'gltf-validator';
import { beforeAll, describe, expect, it } from 'vitest';
import { errorsIn, openPage, started, useBuiltPage } from '../../tools/testing/page';

// the 3MF loader parses XML with the page's DOMParser, which Node lacks
(globalThis as { DOMParser?: unknown }).DOMParser = DOMParser;

const modelsDir = fileURLToPath(new URL('../../geometry/tests/models/', import.meta.url));
const artefacts = fileURLToPath(new URL('../../build/test-output/dialogs/', import.meta.url));
const built = useBuiltPage();
beforeAll(() => void mkdirSync(artefacts, { recursive: true }));

const open = () => openPage(built.browser, built.server.url, { query: '?renderer=three', withoutPickers: true });

const sheetText = (page: Page) => page.evaluate(() => (document.getElementById('sheet') as HTMLDialogElement).textContent ?? '');
const sheetOpen = (page: Page) => page.evaluate(() => (document.getElementById('sheet') as HTMLDialogElement).open);
const toast = async (page: Page) => {
  await page.waitForFunction(() => !document.getElementById('toast')!.hidden);
  return page.textContent('#toast');
};

/** Chooses a file in the page's file input, as the documents menu's entry asks for one. */
async function choose(page: Page, act: string, name: string, file: Buffer | { path: string }): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await page.click('#menuBtn');
  await page.click(`#menu [data-act="${act}"]`);
  // a big file goes by its path: sent through the protocol, its bytes would take longer than the test
  await (await chooser).setFiles(Buffer.isBuffer(file) ? { name, mimeType: 'application/octet-stream', buffer: file } : file.path);
}

/** A binary STL of a flat, gently waved sheet of 2 x columns x rows triangles. */
function gridSTL(columns: number, rows: number): Buffer {
  const count = 2 * columns * rows;
  const out = Buffer.alloc(84 + 50 * count);
  out.writeUInt32LE(count, 80);
  let at = 84;
  const point = (i: number, j: number) => [i * 0.25, j * 0.25, Math.sin(i * 0.05) * Math.cos(j * 0.05)];
  const triangle = (a: number[], b: number[], c: number[]) => {
    at += 12;  // the normal: readers work it out from the corners
    for (const p of [a, b, c]) for (const v of p) at = out.writeFloatLE(v, at);
    at += 2;
  };
  for (let i = 0; i < columns; i++) {
    for (let j = 0; j < rows; j++) {
      triangle(point(i, j), point(i + 1, j), point(i + 1, j + 1));
      triangle(point(i, j), point(i + 1, j + 1), point(i, j + 1));
    }
  }
  return out;
}

describe('sheets', () => {
  it('shows the welcome sheet on the first start only, and About from the menu', async () => {
    const { page, log } = await built.browser.newPage();
    await page.goto(`${built.server.url}/index.html?renderer=three`);
    await started(page, log);
    expect(await sheetOpen(page)).toBe(true);
    expect(await sheetText(page)).toContain('Welcome to Glyptane');
    expect(await sheetText(page)).toContain('Your work is kept in this browser until you save it.');
    await page.screenshot({ path: `${artefacts}welcome.png` });
    await page.click('#sheet button:text-is("Start modelling")');
    await page.waitForFunction(() => localStorage.getItem('glyptane.onboarded') === '1');
    await page.reload();
    await started(page, log);
    expect(await sheetOpen(page)).toBe(false);

    await page.click('#menuBtn');
    await page.click('#menu [data-act="about"]');
    await page.waitForFunction(() => (document.getElementById('sheet') as HTMLDialogElement).open);
    expect(await sheetText(page)).toMatch(/Web 0\.1\.0 · core \S+ · bridge \d+ · WebGL 2/);
    await page.click('#sheet button:text-is("Done")');
    expect(await sheetOpen(page)).toBe(false);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('checks a model below the plate, fixes it automatically and saves the STL', async () => {
    const { page, log } = await open();
    await page.evaluate(async () => {
      const app = window.glyptane;
      await app.add('cube');
      await app.run({ translate: { _0: app.selectedIds().map((id) => ({ rawValue: id })), by: [0, 0, -4] } });
    });
    await page.click('#exportBtn');
    await page.waitForFunction(() => document.querySelector('#sheet .verdict'));
    expect(await sheetText(page)).toContain('Below the plate');
    expect(await sheetText(page)).toContain('It dips 4 mm below the plate.');
    await page.screenshot({ path: `${artefacts}export-issues.png` });
    await page.click('#sheet button:text-is("Fix automatically")');
    await page.waitForFunction(() => document.querySelector('#sheet .verdict')?.textContent === 'Ready to print');
    expect(await sheetText(page)).toContain('20.0 × 20.0 × 20.0 mm · 12 triangles · 8.00 cm³');
    expect(await page.evaluate(() => [window.glyptane.state!.objects[0]!.position[2], window.glyptane.state!.undoLabel]))
      .toEqual([10, 'Fix for Printing']);

    const downloaded = page.waitForEvent('download');
    await page.click('#sheet button:text-is("Save…")');
    const download = await downloaded;
    expect(download.suggestedFilename()).toBe('Untitled.stl');
    const stl = await readFile((await download.path())!);
    expect(stl.length).toBe(84 + 50 * 12);
    expect(await toast(page)).toBe('Exported Untitled.stl.');
    expect(await sheetOpen(page)).toBe(false);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('exports every format, each read back by another reader', async () => {
    const { page } = await open();
    await page.evaluate(async () => {
      await window.glyptane.add('cube');
      await window.glyptane.add('sphere');
      window.glyptane.setTitle('Pair');
    });
    const files: Record<string, Buffer> = {};
    for (const label of ['STL', '3MF', 'OBJ + MTL', 'glTF (GLB)', 'USDZ']) {
      await page.click('#exportBtn');
      await page.click(`#sheet button:text-is("${label}")`);
      await page.click('#sheet button:text-is("All visible objects")');
      await page.waitForFunction(() => document.querySelector('#sheet .verdict'));
      const downloads: Promise<void>[] = [];
      const collect = (download: import('playwright-core').Download) =>
        downloads.push(download.path().then(async (path) => void (files[download.suggestedFilename()] = await readFile(path!))));
      page.on('download', collect);
      await page.click('#sheet button:text-is("Save…")');
      await toast(page);
      page.off('download', collect);
      await Promise.all(downloads);
      await page.evaluate(() => (document.getElementById('toast')!.hidden = true));
    }
    expect(Object.keys(files).sort()).toEqual(['Pair.3mf', 'Pair.glb', 'Pair.mtl', 'Pair.obj', 'Pair.stl', 'Pair.usdz']);
    const triangles = (object: THREE.Object3D) => {
      let count = 0;
      object.traverse((node) => {
        const geometry = (node as THREE.Mesh).geometry as THREE.BufferGeometry | undefined;
        if (geometry) count += (geometry.index ? geometry.index.count : geometry.attributes.position!.count) / 3;
      });
      return count;
    };
    const arrayBuffer = (bytes: Buffer) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
    const expected = 12 + 960;
    expect(new STLLoader().parse(arrayBuffer(files['Pair.stl']!)).attributes.position!.count / 3).toBe(expected);
    expect(triangles(new OBJLoader().parse(files['Pair.obj']!.toString('utf8')))).toBe(expected);
    expect(triangles(new ThreeMFLoader().parse(arrayBuffer(files['Pair.3mf']!)))).toBe(expected);
    expect(triangles(new USDLoader().parse(arrayBuffer(files['Pair.usdz']!)))).toBe(expected);
    const report = await gltfValidator.validateBytes(new Uint8Array(files['Pair.glb']!));
    expect(report.issues.numErrors).toBe(0);
    await page.close();
  });

  it('plans "a red mug" with Say it, builds it as one undo step and takes it away with one undo', async () => {
    const { page, log } = await open();
    await page.click('#sayBtn');
    await page.fill('#sheet textarea', 'a red mug');
    await page.click('#sheet button:text-is("Plan")');
    await page.waitForFunction(() => document.querySelectorAll('#sheet .plan-steps li').length > 0);
    const lines = await page.$$eval('#sheet .plan-steps li', (items) => items.map((item) => item.textContent));
    expect(lines[0]).toMatch(/^Add /);
    await page.screenshot({ path: `${artefacts}say-it.png` });
    await page.click('#sheet button:text-is("Build")');
    await page.waitForFunction(() => !(document.getElementById('sheet') as HTMLDialogElement).open);
    await page.waitForFunction(() => window.glyptane.state!.objects.length > 0 && window.glyptane.state!.canUndo);
    const built = await page.evaluate(() => window.glyptane.state!.objects.map((o) => o.material.color.slice(0, 3)));
    expect(built.length).toBeGreaterThan(0);
    await page.evaluate(() => window.glyptane.undo());
    expect(await page.evaluate(() => window.glyptane.state!.objects.length)).toBe(0);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('keeps the Build button disabled when nothing can be planned', async () => {
    const { page } = await open();
    await page.click('#sayBtn');
    await page.fill('#sheet textarea', 'please and thanks');
    await page.click('#sheet button:text-is("Plan")');
    await page.waitForFunction(() => document.querySelectorAll('#sheet .plan-steps li').length === 1);
    expect(await page.isDisabled('#sheet button:text-is("Build")')).toBe(true);
    await page.close();
  });
});

describe('models from outside', () => {
  it('opens a real STL and a real OBJ as new documents, and imports one into the scene', async () => {
    const { page, log } = await open();
    await choose(page, 'open', 'block-binary.stl', await readFile(`${modelsDir}block-binary.stl`));
    await page.waitForFunction(() => window.glyptane.title === 'block-binary');
    expect(await page.evaluate(() => window.glyptane.state!.objects.length)).toBe(1);
    expect(await toast(page)).toMatch(/^Imported block-binary\.stl/);

    await choose(page, 'open', 'spot.obj', await readFile(`${modelsDir}spot.obj`));
    await page.waitForFunction(() => window.glyptane.title === 'spot');
    expect(await page.evaluate(() => window.glyptane.state!.objects.length)).toBe(1);

    await choose(page, 'import', 'block-basic.stl', await readFile(`${modelsDir}block-basic.stl`));
    await page.waitForFunction(() => window.glyptane.state!.objects.length === 2);
    expect(await page.evaluate(() => [window.glyptane.title, window.glyptane.state!.undoLabel])).toEqual(['spot', 'Import Model']);
    expect(errorsIn(log)).toEqual([]);
    await page.close();
  });

  it('asks before importing a model above the warning size, and simplifies it or not as answered', async () => {
    const triangles = 2 * 400 * 760;  // 608,000: above the 500,000 of the warning, well inside the limit
    const folder = await mkdtemp(join(tmpdir(), 'glyptane-import-'));
    const stl = { path: join(folder, 'sheet.stl') };
    await writeFile(stl.path, gridSTL(400, 760));
    for (const answer of [true, false]) {
      const { page, log } = await openPage(built.browser, built.server.url, { query: '?renderer=three', withoutPickers: true, confirm: answer });
      const questions: string[] = [];
      page.on('dialog', (dialog) => void questions.push(dialog.message()));
      await page.evaluate(() => window.glyptane.add('cube'));
      await choose(page, 'import', 'sheet.stl', stl);
      await page.waitForFunction(() => window.glyptane.state!.objects.length === 2, null, { timeout: 120000 });
      expect(questions).toEqual(['sheet.stl has 608,000 triangles. Simplify it to 250,000 to keep editing smooth?']);
      const imported = await page.evaluate(() => window.glyptane.state!.activeInfo!.triangles);
      if (answer) {
        expect(imported).toBeLessThanOrEqual(250000);
        expect(imported).toBeGreaterThan(200000);
      } else {
        expect(imported).toBe(triangles);
      }
      // one undo takes the import away and leaves the cube
      await page.evaluate(() => window.glyptane.undo());
      expect(await page.evaluate(() => window.glyptane.state!.objects.map((o) => o.kind))).toEqual(['cube']);
      expect(errorsIn(log)).toEqual([]);
      await page.close();
    }
    await rm(folder, { recursive: true });
  }, 300_000);  // a 30 MB model read twice and simplified once, on the software rasteriser

  it('refuses broken files with a message and keeps the open document', async () => {
    const { page } = await open();
    await page.evaluate(() => window.glyptane.add('torus'));
    const billion = Buffer.alloc(84);
    billion.writeUInt32LE(1_000_000_000, 80);
    for (const [name, bytes] of [['empty.stl', Buffer.alloc(0)], ['huge.stl', billion]] as const) {
      await choose(page, 'import', name, bytes);
      expect(await toast(page)).toContain(name);
      expect(await page.evaluate(() => [window.glyptane.state!.objects.map((o) => o.kind), window.glyptane.title])).toEqual([['torus'], 'Untitled']);
      await page.evaluate(() => (document.getElementById('toast')!.hidden = true));
    }
    await page.close();
  });
});
