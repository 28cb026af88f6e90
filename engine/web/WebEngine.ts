// WebEngine: the sculpt-and-render engine on a canvas. It owns the graphics device and draws the
// engine's scene every time it is asked; the scene copy, picking, strokes, camera and history live in
// engine.wasm (EngineModule), which this class drives on the page thread.
//
// Every operation is synchronous except create. Coordinates are device pixels from the canvas's
// top-left corner. Operations that fail throw an Error with the engine's message. A trap inside the
// module (it ran out of memory, say) leaves the instance unusable: that operation and every later one
// throw "the engine stopped: ...", and the page can fall back to another viewport.
//
// A lost graphics device (a WebGL2 context taken away, a WebGPU device destroyed or reset) loses only
// what the device held: the scene, strokes and camera live in the module. The engine then skips frames,
// makes a new device on the canvas (for WebGL2 once the browser gives the context back) and a new
// renderer, which uploads the whole scene again, and tells onDeviceChange; when no device can be made it
// stops as after a trap.
import type { GpuDevice, SurfaceImage } from './gpu/Gpu';
import { GlDevice } from './gpu/webgl2/GlDevice';
import { WebGpuDevice } from './gpu/webgpu/WebGpuDevice';
import { EngineModule } from './EngineModule';
import { computeEnvironment, environmentInWorker, type Environment } from './render/environment';
import { Renderer, type RenderStats } from './render/Renderer';

export interface EngineOptions {
  /**
   * The compiled engine module (or its compilation under way), or where to fetch engine.wasm from
   * (default: beside the build).
   */
  module?: WebAssembly.Module | Promise<WebAssembly.Module>;
  wasmUrl?: URL | string;
  /** How long a lost WebGL2 context may take to come back before the engine gives up (default 5 s). */
  restoreTimeoutMilliseconds?: number;
}

/** How a drawn object looks: base colour (r, g, b, a from 0 to 1, sRGB), metallic and roughness. */
export interface EngineMaterial {
  color: ArrayLike<number>;
  metallic: number;
  roughness: number;
}

function materialFloats(material: EngineMaterial): Float32Array {
  const { color } = material;
  return Float32Array.of(color[0] ?? 0, color[1] ?? 0, color[2] ?? 0, color[3] ?? 1, material.metallic, material.roughness);
}

/** What happened to the graphics device: lost (frames are skipped), restored (drawn again) or failed. */
export type DeviceChange = 'lost' | 'restored' | 'failed';

/** A backend that can be made on a canvas. */
interface BackendFactory {
  name: 'Gl' | 'BrowserWebGpu';
  /** Whether the browser offers this backend at all (WebGPU: an adapter answers without options). */
  available(): Promise<boolean>;
  create(canvas: HTMLCanvasElement): Promise<GpuDevice>;
  /** Makes the device again after it was lost. */
  recreate(canvas: HTMLCanvasElement, timeoutMilliseconds: number): Promise<GpuDevice>;
}

const webGpu: BackendFactory = {
  name: 'BrowserWebGpu',
  // probed by asking for an adapter without options; no interface or no adapter takes WebGPU out
  available: async () => {
    if (typeof navigator === 'undefined' || !navigator.gpu) return false;
    try {
      return (await navigator.gpu.requestAdapter()) !== null;
    } catch {
      return false;
    }
  },
  create: (canvas) => WebGpuDevice.create(canvas),
  recreate: (canvas) => WebGpuDevice.create(canvas),
};

const webGl2: BackendFactory = {
  name: 'Gl',
  available: async () => true,
  create: async (canvas) => GlDevice.create(canvas),
  recreate: async (canvas, timeoutMilliseconds) => {
    await GlDevice.whenRestored(canvas, timeoutMilliseconds);
    return GlDevice.create(canvas);
  },
};

const defaultRestoreTimeoutMilliseconds = 5000;

// In order of preference: forceWebGL allows only WebGL2, otherwise WebGPU is probed first. Once a
// backend is available its device must be made: a failure there fails create.
const backends: BackendFactory[] = [webGpu, webGl2];

/**
 * The lighting environment, computed by the first engine made on the page and kept: it depends on nothing
 * but the engine module, and the renderer only reads it.
 */
let lighting: Promise<Environment> | null = null;

export class WebEngine {
  private stopped: Error | null = null;
  private readonly look = { grid: true, ssao: true, shadows: true };
  private size = { width: 1, height: 1 };
  /** the device is lost and a new one is being made */
  private deviceLost = false;
  private destroyed = false;
  /** Told when the graphics device is lost, made again (the next frame shows the scene) or cannot be made. */
  onDeviceChange: ((change: DeviceChange, detail: string) => void) | null = null;
  /** devices made again after a loss, for tests and diagnostics */
  restorations = 0;

  private constructor(
    private readonly module: EngineModule,
    private device: GpuDevice,
    private renderer: Renderer,
    private readonly canvas: HTMLCanvasElement,
    private readonly factory: BackendFactory,
    private readonly restoreTimeoutMilliseconds: number,
  ) {
    this.watch(device);
  }

  static async create(canvas: HTMLCanvasElement, forceWebGL: boolean, options: EngineOptions = {}): Promise<WebEngine> {
    const compiling = Promise.resolve(options.module ?? EngineModule.compile(options.wasmUrl ?? new URL('../../build/wasm/web/engine.wasm', import.meta.url)));
    compiling.catch(() => {}); // a failure is handled where it is awaited
    const allowed = backends.filter((b) => !forceWebGL || b.name === 'Gl');
    // The first backend is asked while the module compiles (off this thread): asking for a WebGPU
    // adapter can hold this thread while the browser starts its graphics side.
    const asked = allowed.map((b, i) => (i === 0 ? b.available() : null));
    const compiled = await compiling;
    // the lighting is computed in a worker while this thread makes the device and starts the pipelines
    // (once: it is the same for every engine of the page)
    const inWorker = (lighting ??= environmentInWorker(compiled));
    inWorker.catch(() => {}); // a failure is handled where it is awaited
    const module = await EngineModule.instantiate(compiled);
    const environment = inWorker.catch((error: unknown) => {
      console.warn('The lighting is computed on the page instead of in a worker:', error);
      const computed = computeEnvironment(module);
      lighting = Promise.resolve(computed);
      return computed;
    });
    let device: GpuDevice | null = null;
    let factory: BackendFactory | null = null;
    for (const [i, backend] of allowed.entries()) {
      if (!(await (asked[i] ?? backend.available()))) continue;
      device = await backend.create(canvas);
      factory = backend;
      break;
    }
    if (!device || !factory) throw new Error('no graphics backend is available on this canvas');
    const width = Math.max(1, canvas.width);
    const height = Math.max(1, canvas.height);
    module.raw.en_create(width, height);
    const renderer = new Renderer(device, module);
    renderer.resize(width, height);
    try {
      await renderer.ready(environment);
    } catch (error) {
      renderer.destroy();
      throw error;
    }
    const engine = new WebEngine(module, device, renderer, canvas, factory, options.restoreTimeoutMilliseconds ?? defaultRestoreTimeoutMilliseconds);
    engine.size = { width, height };
    return engine;
  }

  /** "Gl (adapter)" or "BrowserWebGpu (adapter)". */
  backend(): string {
    return `${this.device.backend} (${this.device.adapterName})`;
  }

  setLook(toneMap: string, ssao: boolean, shadows: boolean): void {
    this.call(() => this.module.withText(toneMap, (a, n) => this.module.raw.en_setLook(a, n, ssao ? 1 : 0, shadows ? 1 : 0)));
    this.look.ssao = ssao;
    this.look.shadows = shadows;
  }

  resize(width: number, height: number): void {
    const w = Math.max(1, Math.floor(width) || 0);
    const h = Math.max(1, Math.floor(height) || 0);
    this.call(() => this.module.raw.en_resize(w, h));
    this.size = { width: w, height: h };
    if (!this.deviceLost) this.renderer.resize(w, h);
  }

  setCamera(cameraJson: string): void {
    this.check(this.call(() => this.module.withText(cameraJson, (a, n) => this.module.raw.en_setCamera(a, n))));
  }

  /**
   * Draws a frame. An interaction frame (options.interaction) is the cheaper one for the time a person
   * drags: no ambient occlusion, no multisampling, the shadow map kept from the last full frame; draw a
   * full frame when the drag ends.
   */
  render(options: { interaction?: boolean } = {}): void {
    if (this.stopped) throw this.stopped;
    if (this.deviceLost) {
      this.renderer.stats.skippedFrames++; // drawn again once the new device is made
      return;
    }
    this.call(() => this.renderer.render(this.look, options.interaction === true));
  }

  openProject(bytes: Uint8Array): void {
    this.check(this.call(() => this.module.withBytes(bytes, (a, n) => this.module.raw.en_openProject(a, n))));
    this.sync();
  }

  setMeshJson(id: string, meshJson: string): void {
    const ok = this.call(() =>
      this.module.withText(id, (ia, il) => this.module.withText(meshJson, (ma, ml) => this.module.raw.en_setMeshJson(ia, il, ma, ml))),
    );
    this.check(ok);
    this.sync();
  }

  /**
   * Places one drawn object by a new world matrix (16 numbers, column-major) without reloading its mesh;
   * false when the id names no drawn object.
   */
  setWorld(id: string, matrix: ArrayLike<number>): boolean {
    if (matrix.length !== 16) throw new Error(`setWorld needs 16 numbers, not ${matrix.length}`);
    const bytes = new Uint8Array(Float32Array.from(matrix).buffer);
    const placed = this.call(() =>
      this.module.withText(id, (ia, il) => this.module.withBytes(bytes, (ma) => this.module.raw.en_setWorld(ia, il, ma) !== 0)),
    );
    this.sync();
    return placed;
  }

  /**
   * Adds a drawn object at the index (the end when beyond it) with its evaluated mesh (the core's
   * "evaluatedMesh" JSON), world matrix (16 numbers, column-major) and material; the other objects keep
   * their device copies. Fails with "invalid mesh", a JSON error or when the id is drawn already.
   */
  addObject(id: string, index: number, meshJson: string, matrix: ArrayLike<number>, material: EngineMaterial): void {
    if (matrix.length !== 16) throw new Error(`addObject needs 16 numbers for the matrix, not ${matrix.length}`);
    const placement = new Float32Array(22);
    placement.set(Float32Array.from(matrix));
    placement.set(materialFloats(material), 16);
    const bytes = new Uint8Array(placement.buffer);
    const at = Math.max(0, Math.min(0xffffffff, Math.floor(index) || 0));
    const ok = this.call(() =>
      this.module.withText(id, (ia, il) =>
        this.module.withText(meshJson, (ma, ml) => this.module.withBytes(bytes, (pa) => this.module.raw.en_addObject(ia, il, ma, ml, pa, at))),
      ),
    );
    this.check(ok);
    this.sync();
  }

  /** Takes a drawn object out; false when the id names no drawn object. */
  removeObject(id: string): boolean {
    const removed = this.call(() => this.module.withText(id, (ia, il) => this.module.raw.en_removeObject(ia, il) !== 0));
    this.sync();
    return removed;
  }

  /** Gives a drawn object a new material without touching its mesh; false when the id names no drawn object. */
  setMaterial(id: string, material: EngineMaterial): boolean {
    const bytes = new Uint8Array(materialFloats(material).buffer);
    const set = this.call(() =>
      this.module.withText(id, (ia, il) => this.module.withBytes(bytes, (la) => this.module.raw.en_setMaterial(ia, il, la) !== 0)),
    );
    this.sync();
    return set;
  }

  /** Puts the named objects first, in this order; the others follow as they were. */
  orderObjects(ids: readonly string[]): void {
    this.call(() => this.module.withText(ids.join('\n'), (a, n) => this.module.raw.en_orderObjects(a, n)));
    this.sync();
  }

  /** The ids of the drawn objects in drawing order, for tests and diagnostics. */
  objectIds(): string[] {
    return this.call(() => {
      const ids: string[] = [];
      const count = this.module.raw.en_objectCount();
      for (let i = 0; i < count; i++) {
        this.module.raw.en_objectId(i);
        ids.push(this.module.text());
      }
      return ids;
    });
  }

  pick(x: number, y: number): string | null {
    return this.call(() => (this.module.raw.en_pick(x, y) ? this.module.text() : null));
  }

  setBrush(kind: string, radius: number, strength: number, symmetry: number): void {
    this.call(() => this.module.withText(kind, (a, n) => this.module.raw.en_setBrush(a, n, radius, strength, symmetry)));
  }

  sculptBegin(x: number, y: number, pressure: number): boolean {
    const started = this.call(() => this.module.raw.en_sculptBegin(x, y, pressure) !== 0);
    this.sync();
    return started;
  }

  sculptMove(x: number, y: number, pressure: number): void {
    this.call(() => this.module.raw.en_sculptMove(x, y, pressure));
    this.sync();
  }

  /** The setMesh command of the finished stroke as JSON text, or null. */
  sculptEnd(): string | null {
    return this.call(() => (this.module.raw.en_sculptEnd() ? this.module.text() : null));
  }

  sculptCancel(): void {
    this.call(() => this.module.raw.en_sculptCancel());
    this.sync();
  }

  orbit(dx: number, dy: number): void {
    this.call(() => this.module.raw.en_orbit(dx, dy));
  }

  pan(dx: number, dy: number): void {
    this.call(() => this.module.raw.en_pan(dx, dy));
  }

  zoom(factor: number): void {
    this.call(() => this.module.raw.en_zoom(factor));
  }

  cameraJson(): string {
    return this.call(() => {
      this.module.raw.en_cameraJson();
      return this.module.text();
    });
  }

  projectJson(): string | null {
    return this.call(() => (this.module.raw.en_projectJson() ? this.module.text() : null));
  }

  /** The current mesh of a drawn object as evaluated-mesh JSON (during a stroke: before it), or null. */
  meshJson(id: string): string | null {
    return this.call(() => this.module.withText(id, (a, n) => (this.module.raw.en_meshJson(a, n) ? this.module.text() : null)));
  }

  undo(): boolean {
    const stepped = this.call(() => this.module.raw.en_undo() !== 0);
    this.sync();
    return stepped;
  }

  redo(): boolean {
    const stepped = this.call(() => this.module.raw.en_redo() !== 0);
    this.sync();
    return stepped;
  }

  /** Device uploads done so far (whole objects and vertex ranges), for tests and diagnostics. */
  uploadCounts(): { whole: number; ranges: number; records: number } {
    return { ...this.renderer.scene.uploads };
  }

  /** Frames drawn and skipped and shadow passes so far, for tests and diagnostics. */
  renderStats(): RenderStats {
    return { ...this.renderer.stats };
  }

  /**
   * The canvas image of the frame just drawn (RGBA, rows from the top), for tests and screenshots; call
   * it in the same task as render.
   */
  readCanvas(): Promise<SurfaceImage> {
    return this.device.readSurface();
  }

  /** Errors the graphics interface reported since the last call, for tests and diagnostics. */
  deviceErrors(): string[] {
    return this.device.takeErrors();
  }

  destroy(): void {
    this.destroyed = true;
    this.renderer.destroy();
  }

  /** Uploads what the last operation changed, so a dab reaches the device at once as a vertex range. */
  private sync(): void {
    // a lost device takes no uploads; its successor uploads the whole scene
    if (this.deviceLost || this.device.isLost()) return;
    this.call(() => this.renderer.sync());
  }

  private watch(device: GpuDevice): void {
    device.onLost((reason) => void this.restoreDevice(reason));
  }

  private async restoreDevice(reason: string): Promise<void> {
    if (this.destroyed || this.stopped) return;
    this.deviceLost = true;
    this.onDeviceChange?.('lost', reason);
    // what the old device held is gone with it; releasing it now calls nothing that could still draw
    this.renderer.destroy();
    try {
      const device = await this.factory.recreate(this.canvas, this.restoreTimeoutMilliseconds);
      if (this.destroyed) {
        device.destroy();
        return;
      }
      const renderer = new Renderer(device, this.module);
      renderer.resize(this.size.width, this.size.height);
      // the lighting was computed for the first engine of the page and is kept
      await renderer.ready(lighting ?? Promise.resolve(computeEnvironment(this.module)));
      if (this.destroyed) {
        renderer.destroy();
        return;
      }
      this.device = device;
      this.renderer = renderer;
      this.watch(device);
      this.deviceLost = false;
      this.restorations++;
      this.onDeviceChange?.('restored', this.backend());
    } catch (error) {
      this.stopped = new Error(`the engine stopped: ${reason}, and no new graphics device could be made (${error instanceof Error ? error.message : String(error)})`);
      this.onDeviceChange?.('failed', this.stopped.message);
    }
  }

  private check(ok: boolean | number): void {
    if (!ok) throw new Error(this.module.text());
  }

  private call<T>(fn: () => T): T {
    if (this.stopped) throw this.stopped;
    try {
      return fn();
    } catch (error) {
      if (error instanceof WebAssembly.RuntimeError) {
        this.stopped = new Error(`the engine stopped: ${error.message}`);
        throw this.stopped;
      }
      throw error;
    }
  }
}
