// The renderer in headless Chromium on both backends, on the software rasterisers: fixed scenes drawn
// and checked pixel by pixel, and the studio scene kept as a picture under build/test-output/render/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchChromium, type TestBrowser } from '../../../tools/testing/browser';
import { serveRepository, type RepositoryServer } from '../../../tools/testing/server';
import { writeTestPicture } from '../../../tools/testing/png';
import type { SceneStep } from './enginePage';
import { boxMesh, cameraText, materials, projectText, sphereMesh, studioScene, type TestObject } from './renderScenes';

// WebGPU canvases need Vulkan on SwiftShader (and no --disable-gpu); WebGL2 keeps working beside it
const webGpuFlags = ['--enable-unsafe-webgpu', '--enable-features=Vulkan', '--use-vulkan=swiftshader'];

interface Image {
  width: number;
  height: number;
  rgba: Uint8Array;
}

interface Backend {
  name: 'WebGL2' | 'WebGPU';
  page: Page;
  log: string[];
  /** Why this backend cannot run here, or null. */
  problem: string | null;
}

let server: RepositoryServer;
let browser: TestBrowser;
const backends: Backend[] = [];

async function open(name: Backend['name']): Promise<Backend> {
  const { page, log } = await browser.newPage();
  await page.goto(`${server.url}/engine/web/tests/engine-page.html`);
  await page.waitForFunction(() => 'engineTest' in window);
  let problem: string | null = null;
  if (name === 'WebGPU') problem = await page.evaluate(() => window.engineTest.webGpuProblem());
  if (!problem) {
    const backend = await page.evaluate((force) => window.engineTest.start(force), name === 'WebGL2');
    const expected = name === 'WebGL2' ? /^Gl \(/ : /^BrowserWebGpu \(/;
    if (!expected.test(backend)) problem = `the engine chose "${backend}"`;
  }
  if (problem) console.warn(`${name} cannot be had in this headless Chromium, its tests are skipped: ${problem}\n${log.join('\n')}`);
  return { name, page, log, problem };
}

beforeAll(async () => {
  server = await serveRepository();
  browser = await launchChromium(webGpuFlags);
  backends.push(await open('WebGL2'), await open('WebGPU'));
}, 120000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function draw(b: Backend, scene: { project?: string; camera: string; look?: [string, boolean, boolean]; interaction?: boolean }): Promise<Image> {
  const result = await b.page.evaluate(({ project, camera, look, interaction }) => {
    const t = window.engineTest;
    if (project !== undefined) t.openProject(project);
    t.setCamera(camera);
    t.setLook(...look);
    return t.frame(interaction);
  }, { project: scene.project, camera: scene.camera, look: scene.look ?? ['agx', true, true], interaction: scene.interaction ?? false });
  expect(result.errors, `${b.name}: ${result.errors.join('\n')}\n${b.log.join('\n')}`).toEqual([]);
  return { width: result.width, height: result.height, rgba: new Uint8Array(Buffer.from(result.rgba, 'base64')) };
}

function pixel(image: Image, x: number, y: number): number[] {
  const i = (Math.round(y) * image.width + Math.round(x)) * 4;
  return Array.from(image.rgba.subarray(i, i + 4));
}

// the background is sRGB (0.93, 0.93, 0.94), written to an 8-bit surface
const background = [237, 237, 240, 255];
const backgroundRed = 237;
const size = 256;

// Looking straight down in parallel projection on a 256 x 256 canvas: the pixel centre (px + 0.5,
// py + 0.5) sees world x = tx + (2 (px + 0.5) / 256 - 1) k, y = ty + (1 - 2 (py + 0.5) / 256) k with
// k = distance x tan(22.5 degrees). The target sits off the pixel grid so no line runs along a pixel edge.
const topDown = { target: [0.13, 0.27, 0] as const, distance: 100 };
const k = topDown.distance * Math.tan(Math.PI / 8);
const topDownCamera = cameraText({ ...topDown, yawDegrees: 0, pitchDegrees: 90, isOrthographic: true });
const worldOf = (px: number, py: number) => [topDown.target[0] + ((2 * (px + 0.5)) / size - 1) * k, topDown.target[1] + (1 - (2 * (py + 0.5)) / size) * k] as const;
const pixelOf = (x: number, y: number) => [((x - topDown.target[0]) / k + 1) * (size / 2) - 0.5, (1 - (y - topDown.target[1]) / k) * (size / 2) - 0.5] as const;

// A 20 mm cube at the origin. The key light shines from (0.35, -0.45, 1), so the cube's top edge (20 mm
// up) throws its shadow up to (-7, 9) mm across the ground: (-13, 14) lies in it, (13, -14) on the lit side.
const cube = (z: number, material = materials.clay): TestObject => ({ id: 'CUBE', mesh: boxMesh(20, 20, 20), position: [0, 0, z], material });
const inShadow = pixelOf(-13, 14);
const litSide = pixelOf(13, -14);

const studioCamera = cameraText({ target: [0, 0, 10], distance: 140, yawDegrees: -25, pitchDegrees: 30 });
// a low view: the upper part of the picture is sky and bare ground far beyond the grid
const lowCamera = cameraText({ target: [0, 0, 10], distance: 110, yawDegrees: 30, pitchDegrees: 8 });

function difference(a: Image, b: Image): { mean: number; max: number; within: (limit: number) => number } {
  let sum = 0;
  const worst: number[] = [];
  for (let i = 0; i < a.rgba.length; i += 4) {
    let m = 0;
    for (let c = 0; c < 3; c++) m = Math.max(m, Math.abs((a.rgba[i + c] ?? 0) - (b.rgba[i + c] ?? 0)));
    sum += m;
    worst.push(m);
  }
  return { mean: sum / worst.length, max: Math.max(...worst), within: (limit) => worst.filter((m) => m <= limit).length / worst.length };
}

/** Each pixel the mean of its 3 x 3 neighbourhood (clamped at the borders). */
function blur3(image: Image): Image {
  const { width, height } = image;
  const rgba = new Uint8Array(image.rgba.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      for (let c = 0; c < 4; c++) {
        let sum = 0;
        for (let dy = -1; dy <= 1; dy++) {
          for (let dx = -1; dx <= 1; dx++) {
            const sx = Math.min(width - 1, Math.max(0, x + dx));
            const sy = Math.min(height - 1, Math.max(0, y + dy));
            sum += image.rgba[(sy * width + sx) * 4 + c] ?? 0;
          }
        }
        rgba[(y * width + x) * 4 + c] = Math.round(sum / 9);
      }
    }
  }
  return { width, height, rgba };
}

const images = new Map<string, Image>();

for (const name of ['WebGL2', 'WebGPU'] as const) {
  describe(`the renderer on ${name}`, () => {
    const backend = (): Backend => backends.find((b) => b.name === name) as Backend;
    const run = (ctx: { skip: (note?: string) => void }): Backend => {
      const b = backend();
      if (b.problem) ctx.skip(b.problem);
      return b;
    };

    it('draws the studio scene (kept as a picture)', async (ctx) => {
      const b = run(ctx);
      await b.page.evaluate(() => window.engineTest.resize(800, 500));
      const image = await draw(b, { project: projectText(studioScene()), camera: studioCamera });
      const path = await writeTestPicture(`render/studio-${name.toLowerCase()}.png`, image.width, image.height, image.rgba);
      console.log(`studio picture: ${path}`);
      await b.page.evaluate((s) => window.engineTest.resize(s, s), size);
      const small = await draw(b, { camera: studioCamera });
      images.set(name, small);
      await writeTestPicture(`render/studio-small-${name.toLowerCase()}.png`, small.width, small.height, small.rgba);
      // the three objects' own colours at their centres: clay (warm), blue plastic, gold
      const [sphereX, sphereY] = [128, 132];
      const [r = 0, g = 0, bl = 0] = pixel(small, sphereX, sphereY);
      expect(bl, `sphere pixel ${pixel(small, sphereX, sphereY)}`).toBeGreaterThan(r + 40);
      expect(bl).toBeGreaterThan(g);
    });

    it('draws an empty scene as the background and the grid, the ground darkened nowhere', async (ctx) => {
      const b = run(ctx);
      const flat = await draw(b, { project: projectText([]), camera: topDownCamera });
      expect([flat.width, flat.height]).toEqual([size, size]);
      // every pixel farther than 1.5 pixels from a grid line is exactly the background
      const margin = (1.5 * 2 * k) / size;
      const nearLine = (v: number) => Math.abs(v) <= 100 + margin && Math.abs(v - 10 * Math.round(v / 10)) <= margin;
      let bare = 0;
      const wrong: string[] = [];
      for (let py = 0; py < size; py++) {
        for (let px = 0; px < size; px++) {
          const [x, y] = worldOf(px, py);
          if (nearLine(x) || nearLine(y)) continue;
          bare++;
          const p = pixel(flat, px, py);
          if (p.join() !== background.join() && wrong.length < 5) wrong.push(`(${px}, ${py}): ${p}`);
        }
      }
      expect(bare).toBeGreaterThan(size * size * 0.6);
      expect(wrong).toEqual([]);
      // the lines: the X axis red, the Y axis green, a major line (x = 20 is minor, x = -50 is off screen)
      // darker grey; each the darkest or most coloured pixel of the three around its position
      const across = (x: number, y: number, vertical: boolean) => {
        const [px, py] = pixelOf(x, y);
        return [-1, 0, 1].map((d) => pixel(flat, vertical ? Math.floor(px) + d : px, vertical ? py : Math.floor(py) + d));
      };
      const xAxis = across(25, 0, false);
      expect(Math.max(...xAxis.map(([r = 0, g = 0]) => r - g)), `${xAxis.join(' | ')}`).toBeGreaterThan(20);
      const yAxis = across(0, 25, true);
      expect(Math.max(...yAxis.map(([r = 0, g = 0, bl = 0]) => Math.min(g - r, g - bl))), `${yAxis.join(' | ')}`).toBeGreaterThan(8);
      const minor = across(20, 5, true);
      expect(Math.min(...minor.map(([r = 0]) => r)), `${minor.join(' | ')}`).toBeLessThan(230);

      // seen from low down in perspective: the sky and the bare ground beyond the grid are the background
      const low = await draw(b, { camera: lowCamera });
      for (let py = 0; py < 90; py++) for (let px = 0; px < size; px++) if (pixel(low, px, py).join() !== background.join()) wrong.push(`low (${px}, ${py}): ${pixel(low, px, py)}`);
      expect(wrong.slice(0, 5)).toEqual([]);
    });

    it('throws the key light\'s shadow on the ground beside an object, and turning shadows off lightens it', async (ctx) => {
      const b = run(ctx);
      const shadowed = await draw(b, { project: projectText([cube(0)]), camera: topDownCamera, look: ['agx', false, true] });
      const plain = await draw(b, { camera: topDownCamera, look: ['agx', false, false] });
      const occluded = await draw(b, { camera: topDownCamera, look: ['agx', true, true] });
      const occludedPlain = await draw(b, { camera: topDownCamera, look: ['agx', true, false] });
      const [sx, sy] = inShadow;
      const [lx, ly] = litSide;
      // shadowed: clearly darker; the lit side untouched; without shadows (and SSAO) the ground is bare
      expect(pixel(shadowed, sx, sy)[0]).toBeLessThan(backgroundRed - 40);
      expect(pixel(shadowed, lx, ly)).toEqual(background);
      expect(pixel(plain, sx, sy)).toEqual(background);
      // with SSAO on as well, shadows off still lightens the ground there
      expect(pixel(occludedPlain, sx, sy)[0]).toBeGreaterThan((pixel(occluded, sx, sy)[0] ?? 0) + 40);
    });

    it('lowers the ground to an object below z = 0', async (ctx) => {
      const b = run(ctx);
      // the cube from z = -20 to 0: the ground drops to -20, so its top edge again stands 20 mm over the
      // ground and throws the same shadow; had the ground stayed at 0 there would be no shadow beside it
      const sunk = await draw(b, { project: projectText([cube(-20)]), camera: topDownCamera, look: ['agx', false, true] });
      const standing = await draw(b, { project: projectText([cube(0)]), camera: topDownCamera, look: ['agx', false, true] });
      const [sx, sy] = inShadow;
      expect(pixel(sunk, sx, sy)[0]).toBeLessThan(backgroundRed - 40);
      for (let c = 0; c < 3; c++) expect(Math.abs((pixel(sunk, sx, sy)[c] ?? 0) - (pixel(standing, sx, sy)[c] ?? 0))).toBeLessThanOrEqual(2);
    });

    it('gives the three tone maps different colours on a lit object and the same background', async (ctx) => {
      const b = run(ctx);
      const project = projectText([{ id: 'BALL', mesh: sphereMesh(15, 64, 32), position: [0, 0, 0], material: materials.clay }]);
      const camera = cameraText({ target: [0, 0, 15], distance: 90, yawDegrees: 0, pitchDegrees: 12 });
      const shots: Image[] = [];
      for (const toneMap of ['agx', 'aces', 'linear']) shots.push(await draw(b, { project, camera, look: [toneMap, true, true] }));
      const lit = shots.map((s) => pixel(s, 140, 110));
      for (const [i, j] of [[0, 1], [0, 2], [1, 2]] as const) {
        const d = [0, 1, 2].reduce((sum, c) => sum + Math.abs((lit[i]?.[c] ?? 0) - (lit[j]?.[c] ?? 0)), 0);
        expect(d, `${lit[i]} vs ${lit[j]}`).toBeGreaterThan(6);
      }
      for (const s of shots) for (const [x, y] of [[2, 2], [253, 4], [128, 20]] as const) expect(pixel(s, x, y)).toEqual(background);
    });

    it('draws a roughness of 0 like 0.045', async (ctx) => {
      const b = run(ctx);
      const camera = cameraText({ target: [0, 0, 12], distance: 80, yawDegrees: 15, pitchDegrees: 20 });
      const ball = (roughness: number) => projectText([{ id: 'BALL', mesh: sphereMesh(12, 64, 32), position: [0, 0, 0], material: { ...materials.gold, roughness } }]);
      const zero = await draw(b, { project: ball(0), camera });
      const least = await draw(b, { project: ball(0.045), camera });
      const rougher = await draw(b, { project: ball(0.3), camera });
      expect(difference(zero, least).within(0)).toBe(1);
      expect(difference(zero, rougher).within(2)).toBeLessThan(0.97);
    });

    it('draws a scene changed object by object exactly as the same scene opened whole, uploading only what changed', async (ctx) => {
      const b = run(ctx);
      const [cubeObject, sphere, torus] = studioScene();
      const translation = (p: readonly number[]) => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0] ?? 0, p[1] ?? 0, p[2] ?? 0, 1];
      const look = (m: { color: readonly number[]; metallic: number; roughness: number }) => ({ color: [...m.color, 1], metallic: m.metallic, roughness: m.roughness });
      // from the torus alone, misplaced and the wrong colour, with a stray box in front of it ...
      const start = projectText([{ ...cube(0), id: 'STRAY' }, { ...torus!, position: [0, 30, 0], material: materials.clay }]);
      await draw(b, { project: start, camera: studioCamera });
      const before = await b.page.evaluate(() => window.engineTest.change([]));
      // ... to the studio scene: the sphere and the cube come, the stray box goes, the torus is placed and
      // recoloured, and the order is set
      const steps: SceneStep[] = [
        { op: 'add', id: 'SPHERE', index: 1, mesh: JSON.stringify(sphere!.mesh), matrix: translation(sphere!.position), material: look(sphere!.material) },
        { op: 'remove', id: 'STRAY' },
        { op: 'add', id: 'CUBE', index: 5, mesh: JSON.stringify(cubeObject!.mesh), matrix: translation(cubeObject!.position), material: look(cubeObject!.material) },
        { op: 'place', id: 'TORUS', matrix: translation(torus!.position) },
        { op: 'recolour', id: 'TORUS', material: look(torus!.material) },
        { op: 'order', ids: ['CUBE', 'SPHERE'] },
      ];
      const changed = await b.page.evaluate((s) => window.engineTest.change(s), steps);
      expect(changed.ids).toEqual(['CUBE', 'SPHERE', 'TORUS']);
      const stepwise = await draw(b, { camera: studioCamera });
      // the two new objects were uploaded whole; of the torus only its record, once placed and once recoloured
      const uploads = (await b.page.evaluate(() => window.engineTest.change([]))).uploads;
      expect({ whole: uploads.whole - before.uploads.whole, records: uploads.records - before.uploads.records }).toEqual({ whole: 2, records: 2 });
      const whole = await draw(b, { project: projectText(studioScene()), camera: studioCamera });
      expect(difference(stepwise, whole).max).toBe(0);
    });

    it('redraws the shadow map only after the scene changed, at its size for the backend', async (ctx) => {
      const b = run(ctx);
      const passes = async () => (await b.page.evaluate(() => window.engineTest.frame())).shadowPasses;
      // WebGL2 has no compute shaders: 1024; the WebGPU adapters here have them: 2048
      expect((await b.page.evaluate(() => window.engineTest.frame())).shadowMapSize).toBe(name === 'WebGL2' ? 1024 : 2048);
      await draw(b, { project: projectText([cube(0)]), camera: topDownCamera });
      const before = await passes();
      await draw(b, { camera: studioCamera });
      expect(await passes()).toBe(before);
      await draw(b, { project: projectText([cube(5)]), camera: topDownCamera });
      expect(await passes()).toBe(before + 1);
    });

    it('draws an interaction frame like the full one without occlusion, keeping the shadow map until the next full frame', async (ctx) => {
      const b = run(ctx);
      const passes = async () => (await b.page.evaluate(() => window.engineTest.frame())).shadowPasses;
      const full = await draw(b, { project: projectText([cube(0)]), camera: topDownCamera, look: ['agx', false, true] });
      // one sample per pixel: the same picture but along edges and grid lines
      const quick = await draw(b, { camera: topDownCamera, look: ['agx', false, true], interaction: true });
      const likeFull = difference(quick, full);
      expect(likeFull.mean).toBeLessThan(1.5);
      expect(likeFull.within(16)).toBeGreaterThan(0.99);
      expect(pixel(quick, ...inShadow)[0]).toBeLessThan(backgroundRed - 40);
      // without shadows only the occlusion darkens the ground beside the cube: not in an interaction frame
      const occluded = await draw(b, { camera: topDownCamera, look: ['agx', true, false] });
      const unoccluded = await draw(b, { camera: topDownCamera, look: ['agx', true, false], interaction: true });
      // (0.5 mm beside the cube, between grid lines: the occlusion darkens it a little there)
      const beside = pixelOf(-10.5, 3);
      expect(pixel(occluded, ...beside)[0]).toBeLessThan(backgroundRed - 1);
      expect(pixel(unoccluded, ...beside)).toEqual(background);
      // the scene changes: interaction frames keep the old map, the next full frame draws a new one
      await draw(b, { camera: topDownCamera, look: ['agx', false, true] });
      const before = await passes();
      await draw(b, { project: projectText([cube(5)]), camera: topDownCamera, look: ['agx', false, true], interaction: true });
      await draw(b, { camera: studioCamera, look: ['agx', false, true], interaction: true });
      expect((await b.page.evaluate(() => window.engineTest.frame(true))).shadowPasses).toBe(before);
      expect(await passes()).toBe(before + 1);
    });
  });
}

// runs last on each backend: under WebGL2 the lost context stays lost
for (const name of ['WebGL2', 'WebGPU'] as const) {
  describe(`the renderer on ${name}, its canvas image gone`, () => {
    it('skips the frame without an error and draws again once the image can be had', async (ctx) => {
      const b = backends.find((x) => x.name === name) as Backend;
      if (b.problem) return ctx.skip(b.problem);
      const before = await b.page.evaluate(() => window.engineTest.render());
      await b.page.evaluate(() => window.engineTest.loseSurface());
      const skipped = await b.page.evaluate(() => window.engineTest.render());
      expect(skipped).toEqual({ frames: before.frames, skipped: before.skipped + 1 });
      if (name === 'WebGPU') {
        // the skipped frame configured the canvas again: the next one is drawn, and drawn right
        const image = await draw(b, { project: projectText([]), camera: topDownCamera });
        const [cx, cy] = pixelOf(-35, 35); // a grid cell's centre
        expect(pixel(image, cx, cy)).toEqual(background);
        expect(pixel(image, ...pixelOf(25, 0))).not.toEqual(background); // the X axis
        expect(await b.page.evaluate(() => window.engineTest.render())).toEqual({ frames: before.frames + 2, skipped: before.skipped + 1 });
      }
    });
  });
}

describe('the two backends', () => {
  it('agree on the studio scene within a small tolerance', async (ctx) => {
    const gl = images.get('WebGL2');
    const gpu = images.get('WebGPU');
    if (!gl || !gpu) return ctx.skip('needs both backends');
    // the difference, 8 times amplified, kept beside the pictures
    const amplified = new Uint8Array(gl.rgba.length);
    for (let i = 0; i < amplified.length; i++) amplified[i] = i % 4 === 3 ? 255 : Math.min(255, 8 * Math.abs((gl.rgba[i] ?? 0) - (gpu.rgba[i] ?? 0)));
    await writeTestPicture('render/studio-small-difference.png', gl.width, gl.height, amplified);
    // the rasterisers place lines and multisampled edges a little differently, and the shadow maps differ
    // in size (1024 under WebGL2, 2048 under WebGPU): edges differ pixel by pixel, the pictures agree
    // once each pixel is averaged with its neighbours
    const d = difference(gl, gpu);
    expect(d.mean).toBeLessThan(1);
    expect(d.within(6)).toBeGreaterThan(0.97);
    const blurred = difference(blur3(gl), blur3(gpu));
    expect(blurred.within(4)).toBeGreaterThan(0.995);
    expect(blurred.max).toBeLessThanOrEqual(16);
  });
});
