// The engine viewport: hands the core's scene to the render engine, which draws a frame only when
// something that shows changed: the camera (compared once per display refresh), the scene after a
// synchronisation, the size, the look, or a sculpt stroke. An idle page draws nothing, and the core's
// replies never wait behind frames that would only repeat the last one.
// Synchronisations run one after another on a chain: a changed layout (objects, materials, their order)
// reloads the engine's whole scene from "renderProject"; changed matrices alone (a gizmo drag's preview, a
// committed move) only place those objects anew; a changed geometry revision replaces that object's mesh
// from "evaluatedMesh".
import engineWasmUrl from '../../../build/wasm/web/engine.wasm?url';
import { WebEngine } from '../../../engine/web/WebEngine';
import type { CoreClient } from '../core/coreClient';
import * as Cam from './OrbitCamera';
import { pixelRatio, type Backend, type RenderList, type Viewport } from './Viewport';

export interface Brush {
  kind: string;
  radius: number;
  strength: number;
  symmetry: [boolean, boolean, boolean];
}

/** The layout key: the objects with their matrices, materials and emptiness, in order. */
export function layoutKey(list: RenderList): string {
  return JSON.stringify(list.objects.map((o) => [o.id, o.matrix, o.color, o.metallic, o.roughness, o.empty]));
}

/** The layout key without the matrices: when only matrices changed, the objects are moved, not reloaded. */
export function placementFreeKey(list: RenderList): string {
  return JSON.stringify(list.objects.map((o) => [o.id, o.color, o.metallic, o.roughness, o.empty]));
}

export class EngineViewport implements Viewport {
  camera: Cam.OrbitCamera = Cam.copyCamera(Cam.defaultCamera);
  backend: Backend = 'unknown';
  /** drawn only while active (the fallback viewport draws the edit modes) */
  get active(): boolean {
    return this.isActive;
  }
  set active(on: boolean) {
    if (on && !this.isActive) this.invalidate();
    this.isActive = on;
  }
  private isActive = true;
  /** whether the picture is out of date; the camera is compared separately */
  private stale = true;
  private drawnCamera = '';
  private engine: WebEngine | null = null;
  private chain: Promise<void> = Promise.resolve();
  private lastKey: string | null = null;
  private lastPlacementFreeKey: string | null = null;
  private matrices = new Map<string, string>();
  private revisions = new Map<string, number>();
  private ratio = 1;
  /** frames drawn so far, for diagnostics and tests */
  frames = 0;
  /**
   * Told once when the engine can no longer draw (an exception in a frame, a graphics device that could
   * not be made again after it was lost); the controller then draws with the fallback viewport.
   */
  onFailure: ((error: unknown) => void) | null = null;
  private failure: unknown = null;

  constructor(
    readonly canvas: HTMLCanvasElement,
    private readonly core: CoreClient,
    readonly forceWebGL: boolean,
  ) {}

  async init(): Promise<void> {
    this.size();
    const engine = await WebEngine.create(this.canvas, this.forceWebGL, { wasmUrl: new URL(engineWasmUrl, document.baseURI) });
    this.engine = engine;
    this.backend = /^Gl\b/.test(engine.backend()) ? 'webgl2' : 'webgpu';
    engine.setLook('agx', true, true);
    engine.onDeviceChange = (change, detail) => {
      if (change === 'lost') console.warn('The engine lost its graphics device; making a new one:', detail);
      else if (change === 'restored') this.invalidate();
      else this.fail(new Error(detail));
    };
    new ResizeObserver(() => {
      this.size();
      engine.resize(this.canvas.width, this.canvas.height);
      this.invalidate();
    }).observe(this.canvas);
    // a frame that fails ends the engine's drawing: the loop stops rather than repeat the failure every
    // frame, and the controller is told once
    const loop = () => {
      const camera = this.isActive && !this.failure ? Cam.cameraText(this.camera) : '';
      if (camera && (this.stale || camera !== this.drawnCamera)) {
        this.stale = false;
        this.drawnCamera = camera;
        try {
          engine.setCamera(camera);
          engine.render();
          this.frames++;
        } catch (error) {
          this.fail(error);
        }
      }
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }

  refresh(): Promise<void> {
    this.chain = this.chain
      .then(() => this.synchronise())
      .catch((error: unknown) => console.warn('The engine viewport could not update:', error))
      .finally(() => this.invalidate());
    return this.chain;
  }

  /** Asks for a frame at the next display refresh. */
  invalidate(): void {
    this.stale = true;
  }

  setDark(_dark: boolean): void {
    // the engine's look does not follow the colour scheme
  }

  pickRay(x: number, y: number): Cam.Ray {
    return Cam.pickRay(this.camera, x, y, this.cssWidth(), this.cssHeight());
  }

  pickCamera(x: number, y: number): string {
    return Cam.pickCamera(this.camera, x, y, this.cssWidth(), this.cssHeight());
  }

  project(point: Cam.Vec3): Cam.Vec3 {
    return Cam.project(this.camera, point, this.cssWidth(), this.cssHeight());
  }

  /**
   * Forgets which geometry the engine holds for an object, so that the next refresh loads the core's mesh
   * again (after the core refused a sculpt stroke the engine had already drawn).
   */
  forgetGeometry(id: string): void {
    for (const key of this.revisions.keys()) if (key.toUpperCase() === id.toUpperCase()) this.revisions.delete(key);
  }

  /** Scene reloads and object placements done so far, for tests and benchmarks. */
  readonly syncCounts = { reloads: 0, placements: 0, meshes: 0 };

  // Sculpting: CSS pixels become device pixels.

  setBrush(brush: Brush): void {
    this.engine?.setBrush(brush.kind, brush.radius, brush.strength, brush.symmetry[0] ? 1 : 0);
    this.invalidate();
  }

  pickObject(x: number, y: number): string | null {
    const engine = this.live();
    engine.setCamera(Cam.cameraText(this.camera));
    return engine.pick(x * this.ratio, y * this.ratio);
  }

  begin(x: number, y: number, pressure: number): boolean {
    const engine = this.live();
    engine.setCamera(Cam.cameraText(this.camera));
    this.invalidate();
    return engine.sculptBegin(x * this.ratio, y * this.ratio, pressure);
  }

  move(x: number, y: number, pressure: number): void {
    this.live().sculptMove(x * this.ratio, y * this.ratio, pressure);
    this.invalidate();
  }

  /** The finished stroke's command, or null. */
  end(): Record<string, unknown> | null {
    const text = this.live().sculptEnd();
    this.invalidate();
    return text ? (JSON.parse(text) as Record<string, unknown>) : null;
  }

  cancel(): void {
    this.live().sculptCancel();
    this.invalidate();
  }

  private fail(error: unknown): void {
    if (this.failure) return;
    this.failure = error ?? new Error('the engine failed');
    console.warn('The engine could not draw:', error);
    this.onFailure?.(error);
  }

  private live(): WebEngine {
    if (!this.engine) throw new Error('the engine viewport has not started');
    return this.engine;
  }

  private async synchronise(): Promise<void> {
    const engine = this.live();
    const list = await this.core.json<RenderList>('renderList');
    if (!list || !Array.isArray(list.objects)) throw new Error(`"renderList" answered ${JSON.stringify(list)}`);
    const key = layoutKey(list);
    if (key !== this.lastKey) {
      const placementFree = placementFreeKey(list);
      if (placementFree !== this.lastPlacementFreeKey) {
        const project = await this.core.call('renderProject');
        const answer = project.data as { ok?: boolean } | null;
        if (!answer?.ok) throw new Error(`"renderProject" answered ${JSON.stringify(answer)}`);
        engine.openProject(project.bin);
        this.lastKey = key;
        this.lastPlacementFreeKey = placementFree;
        this.matrices = new Map(list.objects.map((o) => [o.id, JSON.stringify(o.matrix)]));
        this.revisions = new Map(list.objects.map((o) => [o.id, o.geometryRevision]));
        this.syncCounts.reloads++;
        return;
      }
      for (const object of list.objects) {
        const matrix = JSON.stringify(object.matrix);
        if (this.matrices.get(object.id) === matrix) continue;
        engine.setWorld(object.id, object.matrix);
        this.matrices.set(object.id, matrix);
        this.syncCounts.placements++;
      }
      this.lastKey = key;
    }
    for (const object of list.objects) {
      if (this.revisions.get(object.id) === object.geometryRevision) continue;
      const mesh = await this.core.call('evaluatedMesh', { id: object.id });
      if (mesh.data !== null) engine.setMeshJson(object.id, JSON.stringify(mesh.data));
      this.revisions.set(object.id, object.geometryRevision);
      this.syncCounts.meshes++;
    }
  }

  private size(): void {
    this.ratio = pixelRatio();
    const rect = this.canvas.getBoundingClientRect();
    this.canvas.width = Math.max(1, Math.round(rect.width * this.ratio));
    this.canvas.height = Math.max(1, Math.round(rect.height * this.ratio));
  }

  private cssWidth(): number {
    return Math.max(1, this.canvas.clientWidth);
  }

  private cssHeight(): number {
    return Math.max(1, this.canvas.clientHeight);
  }
}
