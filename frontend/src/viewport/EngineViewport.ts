// The engine viewport: hands the core's scene to the render engine, which draws a frame only when
// something that shows changed: the camera (a new one asks for a frame), the scene after a
// synchronisation that changed it, the size, the look, or a sculpt stroke. An idle page asks for no
// display refreshes at all, and the core's replies never wait behind frames that would only repeat the
// last one.
// Synchronisations run one after another on a chain and send the engine only what changed since the last
// one (engineSync): objects added, removed, moved, recoloured or re-meshed, by their geometry revisions; a
// gizmo drag's preview takes the same road and only places the objects it moves. A synchronisation ends
// when the engine holds the new data; the frame follows at the next display refresh, so no change waits
// for a frame to be drawn.
// While a person drags (holdInteraction), the frames are interaction frames chosen by frameQuality's
// rule from how long the last ones took to reach the display, so that dragging keeps up even where the
// full frame is slow; when the last hold ends the full frame follows at the next display refresh.
import engineWasmUrl from '../../../build/wasm/web/engine.wasm?url';
import { EngineModule } from '../../../engine/web/EngineModule';
import { WebEngine } from '../../../engine/web/WebEngine';
import type { CoreClient } from '../core/coreClient';
import { changesAnything, drawnScene, planSync, type DrawnScene } from './engineSync';
import { InteractionHolds, InteractionQuality, qualityLevels, scaledSize } from './frameQuality';
import * as Cam from './OrbitCamera';
import { pixelRatio, type Backend, type RenderList, type Viewport } from './Viewport';

export interface Brush {
  kind: string;
  radius: number;
  strength: number;
  symmetry: [boolean, boolean, boolean];
}

/**
 * Resolves once the page has had the chance to paint (after the next display refresh's work), or after
 * 100 ms in a page that is not shown and gets no display refreshes.
 */
function afterNextPaint(): Promise<void> {
  return new Promise((done) => {
    requestAnimationFrame(() => setTimeout(done, 0));
    setTimeout(done, 100);
  });
}

export class EngineViewport implements Viewport {
  /** replaced whole by every camera operation; a new camera asks for a frame */
  get camera(): Cam.OrbitCamera {
    return this.currentCamera;
  }
  set camera(camera: Cam.OrbitCamera) {
    this.currentCamera = camera;
    this.requestFrame();
  }
  private currentCamera: Cam.OrbitCamera = Cam.copyCamera(Cam.defaultCamera);
  backend: Backend = 'unknown';
  /** drawn only while active (the fallback viewport draws the edit modes) */
  get active(): boolean {
    return this.isActive;
  }
  set active(on: boolean) {
    const was = this.isActive;
    this.isActive = on;
    if (on && !was) this.invalidate();
  }
  private isActive = true;
  /**
   * Whether the picture is out of date (the camera is compared separately). Nothing is drawn before the
   * first synchronisation: the engine's built-in scene is not the document's.
   */
  private stale = false;
  private drawnCamera = '';
  /** a display refresh has been asked for and not come yet */
  private framePending = false;
  private engine: WebEngine | null = null;
  private chain: Promise<void> = Promise.resolve();
  /** what the engine draws as of the last synchronisation; null when unknown (it is then reloaded whole) */
  private drawn: DrawnScene | null = null;
  private ratio = 1;
  /** the drawing buffer's size at full quality (the canvas's CSS size times the ratio) */
  private readonly fullSize = { width: 1, height: 1 };
  /** gestures under way that asked for interaction frames */
  private readonly holds = new InteractionHolds(() => {
    this.timedFrame = 0;
    this.invalidate();
  });
  /** which interaction frame keeps up on this machine; it outlives the gesture */
  readonly quality = new InteractionQuality();
  /** the interaction frame being timed: when it was drawn */
  private timedFrame = 0;
  /**
   * The canvas's CSS size as the resize observer last saw it; a canvas not seen with a size yet (hidden
   * until just now) is measured instead.
   */
  get cssSize(): { readonly width: number; readonly height: number } {
    const seen = this.observedSize;
    return seen.width > 0 && seen.height > 0 ? seen : { width: this.canvas.clientWidth, height: this.canvas.clientHeight };
  }
  private readonly observedSize = { width: 0, height: 0 };
  /** frames drawn so far, for diagnostics and tests */
  frames = 0;
  /** of frames, the interaction frames */
  interactionFrames = 0;
  /** whether the last frame drawn was the full frame, for tests */
  lastFrameFull = true;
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
    // The module compiles (off this thread) while the page paints once; then the canvas is measured (in
    // the layout that paint made) and the graphics device made, which can hold this thread for a while:
    // the page's first paint waits for neither.
    const module = EngineModule.compile(new URL(engineWasmUrl, document.baseURI));
    module.catch(() => {}); // reported by create
    await afterNextPaint();
    this.size();
    const engine = await WebEngine.create(this.canvas, this.forceWebGL, { module });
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
  }

  refresh(): Promise<void> {
    this.chain = this.chain
      .then(() => this.synchronise())
      .then(
        (changed) => {
          if (changed) this.invalidate();
        },
        (error: unknown) => {
          this.drawn = null;
          this.invalidate();
          console.warn('The engine viewport could not update:', error);
        },
      );
    return this.chain;
  }

  /**
   * Draws interaction frames from now until the returned function is called (it counts once, however
   * often it is called); a gesture holds them while it runs. When the last hold ends the full frame is
   * drawn at the next display refresh.
   */
  holdInteraction(): () => void {
    return this.holds.hold();
  }

  /** Whether a gesture holds interaction frames now. */
  get interacting(): boolean {
    return this.holds.held;
  }

  /** Asks for a frame at the next display refresh. */
  invalidate(): void {
    this.stale = true;
    this.requestFrame();
  }

  /**
   * Draws at the next display refresh when the picture is out of date or the camera moved; an idle page
   * asks for no display refreshes at all.
   */
  private requestFrame(): void {
    if (this.framePending || this.failure || !this.engine) return;
    this.framePending = true;
    requestAnimationFrame(() => this.drawFrame());
  }

  private drawFrame(): void {
    this.framePending = false;
    const engine = this.engine;
    if (!engine || !this.isActive || this.failure) return;
    const camera = Cam.cameraText(this.camera);
    if (!this.stale && camera === this.drawnCamera) return;
    if (this.frames === 0 && !this.drawn) return; // the document has not reached the engine yet
    this.stale = false;
    this.drawnCamera = camera;
    const interacting = this.holds.held;
    const quality = interacting ? this.quality.quality : qualityLevels[0]!;
    try {
      const resized = this.drawAtScale(engine, quality.full ? 1 : quality.scale);
      engine.setCamera(camera);
      engine.render({ interaction: !quality.full });
      if (this.frames++ === 0) performance.mark('glyptane:firstFrame');
      if (!quality.full) this.interactionFrames++;
      this.lastFrameFull = quality.full;
      // the first frame after a change of size also makes its targets, and says little about the next
      if (interacting && !resized) this.timeFrame();
    } catch (error) {
      // a frame that fails ends the engine's drawing rather than fail every frame; the controller is told
      // once and draws with the fallback viewport
      this.fail(error);
    }
  }

  /**
   * Gives the engine a drawing buffer of the full size times scale (the page stretches the canvas over
   * its box); true when the size changed.
   */
  private drawAtScale(engine: WebEngine, scale: number): boolean {
    const { width, height } = scaledSize(this.fullSize.width, this.fullSize.height, scale);
    if (this.canvas.width === width && this.canvas.height === height) return false;
    this.canvas.width = width;
    this.canvas.height = height;
    engine.resize(width, height);
    return true;
  }

  /**
   * Times the frame just drawn: from now to the next display refresh, which comes only once the frame is
   * shown. A frame drawn meanwhile, or the gesture's end, leaves this one untimed.
   */
  private timeFrame(): void {
    const at = performance.now();
    const level = this.quality.level;
    this.timedFrame = at;
    requestAnimationFrame(() => {
      if (this.timedFrame !== at || !this.holds.held || this.quality.level !== level) return;
      this.timedFrame = 0;
      this.quality.record(performance.now() - at);
    });
  }

  /** Device pixels of the engine's drawing buffer per CSS pixel. */
  private get engineRatio(): number {
    return this.canvas.width === this.fullSize.width ? this.ratio : (this.ratio * this.canvas.width) / this.fullSize.width;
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
    for (const [key, object] of this.drawn?.objects ?? []) if (key.toUpperCase() === id.toUpperCase()) object.geometryRevision = -1;
  }

  /** The ids the engine draws, in its order, for tests and diagnostics. */
  drawnIds(): string[] {
    return this.live().objectIds();
  }

  /**
   * What the synchronisations sent the engine so far, for tests and benchmarks: whole-scene reloads, and
   * objects added, removed, placed, recoloured and given a new mesh one at a time.
   */
  readonly syncCounts = { reloads: 0, added: 0, removed: 0, placements: 0, recoloured: 0, meshes: 0, reordered: 0 };

  // Sculpting: CSS pixels become device pixels.

  setBrush(brush: Brush): void {
    this.engine?.setBrush(brush.kind, brush.radius, brush.strength, brush.symmetry[0] ? 1 : 0);
    this.invalidate();
  }

  pickObject(x: number, y: number): string | null {
    const engine = this.live();
    engine.setCamera(Cam.cameraText(this.camera));
    return engine.pick(x * this.engineRatio, y * this.engineRatio);
  }

  begin(x: number, y: number, pressure: number): boolean {
    const engine = this.live();
    engine.setCamera(Cam.cameraText(this.camera));
    this.invalidate();
    return engine.sculptBegin(x * this.engineRatio, y * this.engineRatio, pressure);
  }

  move(x: number, y: number, pressure: number): void {
    this.live().sculptMove(x * this.engineRatio, y * this.engineRatio, pressure);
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

  /** Brings the engine's copy up to date; true when anything it draws changed. */
  private async synchronise(): Promise<boolean> {
    const engine = this.live();
    const list = await this.core.json<RenderList>('renderList');
    if (!list || !Array.isArray(list.objects)) throw new Error(`"renderList" answered ${JSON.stringify(list)}`);
    const plan = planSync(this.drawn, list);
    if (plan.reload) {
      const project = await this.core.call('renderProject');
      const answer = project.data as { ok?: boolean } | null;
      if (!answer?.ok) throw new Error(`"renderProject" answered ${JSON.stringify(answer)}`);
      engine.openProject(project.bin);
      this.drawn = drawnScene(list);
      this.syncCounts.reloads++;
      return true;
    }
    if (!changesAnything(plan)) return false;
    // the meshes are asked for all at once, so the worker answers them back to back
    const wanted = [...plan.added.map((a) => a.object), ...plan.remeshed];
    const texts = await Promise.all(wanted.map((o) => this.core.text('evaluatedMesh', { id: o.id })));
    const meshes = new Map(wanted.map((o, i) => [o.id, texts[i] ?? 'null']));
    // From here on all is synchronous, so no frame shows half of it. A step that fails leaves the engine's
    // copy unknown (refresh forgets it), and the next synchronisation reloads it whole.
    const drawn = this.drawn!;
    const counts = this.syncCounts;
    const refused = (what: string, id: string) => new Error(`the engine does not draw ${id}, which it was to ${what}`);
    for (const id of plan.removed) {
      if (!engine.removeObject(id)) throw refused('remove', id);
      drawn.objects.delete(id);
      counts.removed++;
    }
    const next = drawnScene(list).objects;
    for (const { object, index } of plan.added) {
      // "null": the object went meanwhile (a command between the two calls); the next refresh sees it
      const mesh = meshes.get(object.id) ?? 'null';
      if (mesh === 'null') continue;
      engine.addObject(object.id, index, mesh, object.matrix, object);
      drawn.objects.set(object.id, next.get(object.id)!);
      counts.added++;
    }
    for (const object of plan.moved) {
      if (!engine.setWorld(object.id, object.matrix)) throw refused('place', object.id);
      drawn.objects.get(object.id)!.matrix = next.get(object.id)!.matrix;
      counts.placements++;
    }
    for (const object of plan.recoloured) {
      if (!engine.setMaterial(object.id, object)) throw refused('recolour', object.id);
      drawn.objects.get(object.id)!.look = next.get(object.id)!.look;
      counts.recoloured++;
    }
    for (const object of plan.remeshed) {
      const mesh = meshes.get(object.id) ?? 'null';
      if (mesh === 'null') continue;
      engine.setMeshJson(object.id, mesh);
      drawn.objects.get(object.id)!.geometryRevision = object.geometryRevision;
      counts.meshes++;
    }
    const order = list.objects.map((o) => o.id).filter((id) => drawn.objects.has(id));
    if (plan.reorder) {
      engine.orderObjects(order);
      counts.reordered++;
    }
    drawn.order = order;
    return true;
  }

  // at start and from the resize observer, when the page's layout is fresh
  private size(): void {
    this.ratio = pixelRatio();
    const rect = this.canvas.getBoundingClientRect();
    this.canvas.width = this.fullSize.width = Math.max(1, Math.round(rect.width * this.ratio));
    this.canvas.height = this.fullSize.height = Math.max(1, Math.round(rect.height * this.ratio));
    this.observedSize.width = this.canvas.clientWidth;
    this.observedSize.height = this.canvas.clientHeight;
  }

  private cssWidth(): number {
    return Math.max(1, this.cssSize.width);
  }

  private cssHeight(): number {
    return Math.max(1, this.cssSize.height);
  }
}
