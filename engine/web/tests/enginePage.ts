// The browser side of the engine's browser tests: makes the engine on the page's canvas and offers the
// steps the tests drive through page.evaluate. Pixels are read right after render, in the same task,
// while the drawing buffer still holds the frame.
import { WebEngine } from '../WebEngine';

const canvas = document.getElementById('view') as HTMLCanvasElement;
let engine: WebEngine | null = null;
let loseExtension: WEBGL_lose_context | null = null;

function live(): WebEngine {
  if (!engine) throw new Error('the engine was not started');
  return engine;
}

function base64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

const api = {
  /**
   * Makes the engine (WebGL2 only unless forceWebGL is false) and returns its backend text; what happens to
   * its device is kept in deviceChanges.
   */
  async start(forceWebGL = true, restoreTimeoutMilliseconds?: number): Promise<string> {
    engine?.destroy();
    engine = await WebEngine.create(canvas, forceWebGL, restoreTimeoutMilliseconds === undefined ? {} : { restoreTimeoutMilliseconds });
    api.deviceChanges = [];
    engine.onDeviceChange = (change) => api.deviceChanges.push(change);
    return engine.backend();
  },

  /** What the engine told of its device since it started: "lost", "restored", "failed". */
  deviceChanges: [] as string[],

  /** Loses the WebGL2 context through its extension (kept: a lost context hands out no extensions); restore gives it back. */
  loseContext(restore: boolean): void {
    if (restore) {
      loseExtension?.restoreContext();
      return;
    }
    loseExtension = (canvas.getContext('webgl2') as WebGL2RenderingContext).getExtension('WEBGL_lose_context');
    loseExtension?.loseContext();
  },

  /** The message of what render throws, or null. */
  renderFailure(): string | null {
    try {
      live().render();
      return null;
    } catch (error) {
      return error instanceof Error ? error.message : String(error);
    }
  },

  /** Why WebGPU cannot be had in this browser, or null when an adapter answers. */
  async webGpuProblem(): Promise<string | null> {
    if (!navigator.gpu) return 'navigator.gpu is missing (no WebGPU interface in this browser)';
    try {
      const adapter = await navigator.gpu.requestAdapter();
      return adapter ? null : 'navigator.gpu.requestAdapter() answered null (no adapter)';
    } catch (error) {
      return `navigator.gpu.requestAdapter() failed: ${String(error)}`;
    }
  },

  /** Renders one frame and reads RGBA bytes at device pixels (x, y from the top-left). */
  renderAndRead(points: Array<[number, number]>): { pixels: number[][]; glError: number } {
    const e = live();
    e.render();
    const gl = canvas.getContext('webgl2') as WebGL2RenderingContext;
    const pixels = points.map(([x, y]) => {
      const out = new Uint8Array(4);
      gl.readPixels(x, canvas.height - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
      return Array.from(out);
    });
    return { pixels, glError: gl.getError() };
  },

  openProject(text: string): void {
    live().openProject(new TextEncoder().encode(text));
  },

  setLook(toneMap: string, ssao: boolean, shadows: boolean): void {
    live().setLook(toneMap, ssao, shadows);
  },

  setCamera(camera: string): void {
    live().setCamera(camera);
  },

  resize(width: number, height: number): void {
    live().resize(width, height);
  },

  /**
   * Renders one frame (an interaction frame when asked) and reads the whole canvas: RGBA rows from the
   * top, base64; the device's errors and the renderer's counts come along.
   */
  async frame(interaction = false): Promise<{
    width: number;
    height: number;
    rgba: string;
    errors: string[];
    frames: number;
    skipped: number;
    shadowPasses: number;
    shadowMapSize: number;
  }> {
    const e = live();
    e.render({ interaction });
    const image = await e.readCanvas();
    const stats = e.renderStats();
    return {
      width: image.width,
      height: image.height,
      rgba: base64(image.rgba),
      errors: e.deviceErrors(),
      frames: stats.frames,
      skipped: stats.skippedFrames,
      shadowPasses: stats.shadowPasses,
      shadowMapSize: stats.shadowMapSize,
    };
  },

  /**
   * The time of each of `count` render calls (milliseconds, the calling thread's share: encoding and
   * submitting the frame, not the graphics processor's work), each in a task of its own.
   */
  async timeRenders(count: number): Promise<number[]> {
    const e = live();
    const times: number[] = [];
    for (let i = 0; i < count; i++) {
      await new Promise((done) => setTimeout(done, 0));
      const start = performance.now();
      e.render();
      times.push(performance.now() - start);
    }
    return times;
  },

  /** The time of WebEngine.create in milliseconds (the lighting precomputation and uploads included). */
  async timeStart(forceWebGL = true): Promise<number> {
    engine?.destroy();
    const start = performance.now();
    engine = await WebEngine.create(canvas, forceWebGL);
    return performance.now() - start;
  },

  /** Renders one frame without reading it back; the renderer's counts after it. */
  render(): { frames: number; skipped: number } {
    const e = live();
    e.render();
    const stats = e.renderStats();
    return { frames: stats.frames, skipped: stats.skippedFrames };
  },

  /**
   * Takes the canvas image away: WebGL2 loses its context (for good), WebGPU's canvas is unconfigured
   * (the engine configures it again on its next frame).
   */
  loseSurface(): void {
    if (live().backend().startsWith('Gl ')) {
      const gl = canvas.getContext('webgl2') as WebGL2RenderingContext;
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    } else {
      (canvas.getContext('webgpu') as GPUCanvasContext).unconfigure();
    }
  },

  pick(x: number, y: number): string | null {
    return live().pick(x, y);
  },

  /** One stroke through the points with the given camera and brush; the command text (or null). */
  stroke(camera: string, points: Array<[number, number]>): { command: string | null; uploads: { whole: number; ranges: number; records: number } } {
    const e = live();
    e.setCamera(camera);
    e.setBrush('draw', 4, 0.6, 1);
    const [first, ...rest] = points;
    if (!first || !e.sculptBegin(first[0], first[1], 1)) return { command: null, uploads: e.uploadCounts() };
    for (const [x, y] of rest) e.sculptMove(x, y, 1);
    const command = e.sculptEnd();
    e.render();
    return { command, uploads: e.uploadCounts() };
  },

  sculptEnd(): string | null {
    return live().sculptEnd();
  },

  /**
   * Changes the scene object by object: each step one engine operation; answers the drawn ids in order and
   * the uploads done so far.
   */
  change(steps: SceneStep[]): { ids: string[]; uploads: { whole: number; ranges: number; records: number } } {
    const e = live();
    for (const step of steps) {
      if (step.op === 'add') e.addObject(step.id, step.index, step.mesh, step.matrix, step.material);
      else if (step.op === 'remove') e.removeObject(step.id);
      else if (step.op === 'place') e.setWorld(step.id, step.matrix);
      else if (step.op === 'recolour') e.setMaterial(step.id, step.material);
      else e.orderObjects(step.ids);
    }
    return { ids: e.objectIds(), uploads: e.uploadCounts() };
  },
};

type Material = { color: number[]; metallic: number; roughness: number };
export type SceneStep =
  | { op: 'add'; id: string; index: number; mesh: string; matrix: number[]; material: Material }
  | { op: 'remove'; id: string }
  | { op: 'place'; id: string; matrix: number[] }
  | { op: 'recolour'; id: string; material: Material }
  | { op: 'order'; ids: string[] };

declare global {
  interface Window {
    engineTest: typeof api;
  }
}
window.engineTest = api;
