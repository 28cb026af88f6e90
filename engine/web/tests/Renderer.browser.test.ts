// The renderer in headless Chromium on both backends, on the software rasterisers: fixed scenes drawn
// and checked pixel by pixel, and the studio scene kept as a picture under build/test-output/render/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchChromium, type TestBrowser } from '../../../tools/testing/browser';
import { serveRepository, type RepositoryServer } from '../../../tools/testing/server';
import { writeTestPicture } from '../../../tools/testing/png';
import { cameraText, projectText, studioScene } from './renderScenes';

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

async function draw(b: Backend, scene: { project?: string; camera: string; look?: [string, boolean, boolean] }): Promise<Image> {
  const result = await b.page.evaluate(({ project, camera, look }) => {
    const t = window.engineTest;
    if (project !== undefined) t.openProject(project);
    t.setCamera(camera);
    t.setLook(...look);
    return t.frame();
  }, { project: scene.project, camera: scene.camera, look: scene.look ?? ['agx', true, true] });
  expect(result.errors, `${b.name}: ${result.errors.join('\n')}\n${b.log.join('\n')}`).toEqual([]);
  return { width: result.width, height: result.height, rgba: new Uint8Array(Buffer.from(result.rgba, 'base64')) };
}

function pixel(image: Image, x: number, y: number): number[] {
  const i = (Math.round(y) * image.width + Math.round(x)) * 4;
  return Array.from(image.rgba.subarray(i, i + 4));
}

const studioCamera = cameraText({ target: [0, 0, 10], distance: 140, yawDegrees: 20, pitchDegrees: 28 });

for (const name of ['WebGL2', 'WebGPU'] as const) {
  describe(`the renderer on ${name}`, () => {
    const backend = (): Backend => backends.find((b) => b.name === name) as Backend;

    it('draws the studio scene (kept as a picture)', async (ctx) => {
      const b = backend();
      if (b.problem) ctx.skip(b.problem);
      await b.page.evaluate(() => window.engineTest.resize(800, 500));
      const image = await draw(b, { project: projectText(studioScene()), camera: studioCamera });
      const path = await writeTestPicture(`render/studio-${name.toLowerCase()}.png`, image.width, image.height, image.rgba);
      console.log(`studio picture: ${path}`);
      await b.page.evaluate(() => window.engineTest.resize(256, 256));
      expect(pixel(image, 400, 250)).not.toEqual([237, 237, 240, 255]);
    });
  });
}
