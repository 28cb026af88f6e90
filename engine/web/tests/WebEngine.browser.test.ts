// WebEngine in headless Chromium on WebGL2 (the software rasteriser): it draws the built-in sphere over
// the background, picks it, turns a stroke across it into a setMesh command, and survives the loss of its
// context (drawing the sphere again on the context given back, or stopping when none comes back).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchChromium, type TestBrowser } from '../../../tools/testing/browser';
import { serveRepository, type RepositoryServer } from '../../../tools/testing/server';

let server: RepositoryServer;
let browser: TestBrowser;
let page: Page;
let log: string[];

beforeAll(async () => {
  server = await serveRepository();
  browser = await launchChromium();
  ({ page, log } = await browser.newPage());
  await page.goto(`${server.url}/engine/web/tests/engine-page.html`);
  await page.waitForFunction(() => 'engineTest' in window);
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

// the background is sRGB (0.93, 0.93, 0.94), written to an 8-bit surface
const background = [Math.round(0.93 * 255), Math.round(0.93 * 255), Math.round(0.94 * 255), 255];

describe('WebEngine on WebGL2', () => {
  it('draws the built-in sphere lit over the flat background', async () => {
    const backend = await page.evaluate(() => window.engineTest.start());
    expect(backend, log.join('\n')).toMatch(/^Gl \(.+\)$/);
    const { pixels, glError } = await page.evaluate(() =>
      window.engineTest.renderAndRead([
        [1, 1],
        [254, 1],
        [128, 128],
      ]),
    );
    expect(glError).toBe(0);
    expect(pixels[0]).toEqual(background);
    expect(pixels[1]).toEqual(background);
    const [r = 0, g = 0, b = 0, a = 0] = pixels[2] ?? [];
    expect(a).toBe(255);
    // the clay colour, lit by the key light: warm (red above green above blue) and clearly not background
    expect(r).toBeGreaterThan(g);
    expect(g).toBeGreaterThan(b);
    expect(r).toBeGreaterThan(90);
    expect(pixels[2]).not.toEqual(background);
  });

  it('picks the sphere at the centre and nothing in a corner', async () => {
    expect(await page.evaluate(() => window.engineTest.pick(128, 128))).toBe('SPHERE');
    expect(await page.evaluate(() => window.engineTest.pick(2, 2))).toBeNull();
  });

  it('turns a stroke across the sphere into a setMesh command that changes it only near the stroke', async () => {
    // looking straight down in parallel projection: pixel (px, py) sees world x = (2 px / 256 - 1) k,
    // y = (1 - 2 py / 256) k with k = distance x tan(22.5 degrees); the sphere (radius 20) sits on z = 0
    const distance = 100;
    const k = distance * Math.tan((22.5 * Math.PI) / 180);
    const camera = JSON.stringify({ target: [0, 0, 20], distance, yawDegrees: 0, pitchDegrees: 90, fovDegrees: 45, isOrthographic: true });
    const toPixel = (x: number) => (x / k + 1) * 128;
    const points: Array<[number, number]> = [];
    for (let x = -8; x <= 8; x += 0.5) points.push([toPixel(x), 128]);

    const { command, uploads } = await page.evaluate(([c, p]) => window.engineTest.stroke(c, p), [camera, points] as const);
    expect(command, log.join('\n')).not.toBeNull();
    const parsed = JSON.parse(command as string) as { setMesh: { _0: { rawValue: string }; _1: { faces: number[][]; positions: number[]; smoothShading: boolean } } };
    expect(parsed.setMesh._0).toEqual({ rawValue: 'SPHERE' });
    const mesh = parsed.setMesh._1;
    expect(mesh.smoothShading).toBe(true);
    expect(mesh.faces.length).toBe(256 * 128);
    expect(mesh.positions.length).toBe(3 * (2 + 256 * 127));

    // the sphere's vertices all lie 20 mm from its centre (object space); those that moved lie within the
    // brush radius (4 mm, plus what the surface moved) of the stroke's path over the top
    const path: Array<[number, number, number]> = [];
    for (let x = -8; x <= 8; x += 0.05) path.push([x, 0, Math.sqrt(400 - x * x)]);
    let moved = 0;
    let farthest = 0;
    for (let v = 0; v < mesh.positions.length; v += 3) {
      const [x = 0, y = 0, z = 0] = mesh.positions.slice(v, v + 3);
      if (Math.abs(Math.hypot(x, y, z) - 20) < 1e-3) continue;
      moved++;
      const nearest = Math.min(...path.map(([px, py, pz]) => Math.hypot(x - px, y - py, z - pz)));
      farthest = Math.max(farthest, nearest);
    }
    expect(moved).toBeGreaterThan(500);
    expect(farthest).toBeLessThan(4.5);
    // the dabs reached the device as vertex ranges, after the one whole upload of the first frame
    expect(uploads.whole).toBe(1);
    expect(uploads.ranges).toBeGreaterThan(0);
    expect(await page.evaluate(() => window.engineTest.sculptEnd())).toBeNull();
  });
});

describe('WebEngine losing its WebGL2 context', () => {
  const lost = async (restoreTimeoutMilliseconds: number) => {
    const fresh = await browser.newPage();
    await fresh.page.goto(`${server.url}/engine/web/tests/engine-page.html`);
    await fresh.page.waitForFunction(() => 'engineTest' in window);
    await fresh.page.evaluate((timeout) => window.engineTest.start(true, timeout), restoreTimeoutMilliseconds);
    // a frame first, so that the lost context held the sphere's buffers
    await fresh.page.evaluate(() => window.engineTest.render());
    await fresh.page.evaluate(() => window.engineTest.loseContext(false));
    await fresh.page.waitForFunction(() => window.engineTest.deviceChanges.includes('lost'));
    return fresh;
  };

  it('draws the sphere again on the context given back', async () => {
    const { page: lostPage, log: lostLog } = await lost(30000);
    // frames are skipped, not failed, while the context is away
    expect(await lostPage.evaluate(() => window.engineTest.renderFailure())).toBeNull();
    await lostPage.evaluate(() => window.engineTest.loseContext(true));
    await lostPage.waitForFunction(() => window.engineTest.deviceChanges.includes('restored'));
    const { pixels } = await lostPage.evaluate(() => window.engineTest.renderAndRead([[1, 1], [128, 128]]));
    expect(pixels[0], lostLog.join('\n')).toEqual(background);
    expect(pixels[1]).not.toEqual(background);
    expect(await lostPage.evaluate(() => window.engineTest.deviceChanges)).toEqual(['lost', 'restored']);
    await lostPage.close();
  });

  it('stops, and says so, when the context is not given back in time', async () => {
    const { page: lostPage } = await lost(50);
    await lostPage.waitForFunction(() => window.engineTest.deviceChanges.includes('failed'));
    expect(await lostPage.evaluate(() => window.engineTest.renderFailure())).toMatch(
      /^the engine stopped: the WebGL2 context was lost, and no new graphics device could be made \(the WebGL2 context was not given back within 50 ms\)$/,
    );
    await lostPage.close();
  });
});
