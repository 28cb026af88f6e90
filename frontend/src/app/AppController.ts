// AppController: the front end's centre. It owns the core client and the viewport, keeps the front end's
// own state (tool, snapping, brush, title, file handle, dirty flag) and runs the one refresh cycle through
// which every change reaches the screen: read the core's state, refresh the viewport, redraw the chrome.
// The work is split by concern: document edits (documentActions), modes and viewports (modes), page
// feedback (feedback), the autosave (autosave) and the chrome (chrome); this class holds them together.
import { CoreClient } from '../core/coreClient';
import type { ViewportInput } from '../input/attach';
import type { Brush, EngineViewport } from '../viewport/EngineViewport';
import type { FallbackViewport } from '../viewport/FallbackViewport';
import * as Cam from '../viewport/OrbitCamera';
import type { Viewport } from '../viewport/Viewport';
import { attachPanels, type Panels } from '../panels';
import { AutosaveTimer, readAutosave, writeAutosave, type AutosaveRecord } from './autosave';
import { renderChrome, wireChrome } from './chrome';
import type { PrimitiveKind, SceneCommand } from './commands';
import * as Edit from './documentActions';
import { watchCore } from './faults';
import { Feedback } from './feedback';
import * as Files from './files';
import type { PickedFile } from './files';
import { attachKeyboard } from './keyboard';
import { wireLaunches } from './launch';
import { hasOnboarded, showOnboarding } from '../dialogs/InfoSheets';
import { insideShell } from './host';
import { messageFor } from './messages';
import * as Modes from './modes';
import type { CoreResult, EditMode, StateSnapshot } from './state';

export type Tool = 'select' | 'move' | 'rotate' | 'scale' | 'sculpt';

/** Runs the work when the page is idle (after a second where the browser cannot say). */
function whenIdle(work: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(work, { timeout: 5000 });
  else setTimeout(work, 1000);
}
export const undoMemoryBudget = 268435456;

/** The page's elements the controller uses directly. */
export interface PageElements {
  root: HTMLElement;
  viewport: HTMLCanvasElement;
  viewport3: HTMLCanvasElement;
  title: HTMLInputElement | null;
  toast: HTMLElement | null;
  busy: HTMLElement | null;
  hint: HTMLElement | null;
}

export function pageElements(doc: Document = document): PageElements {
  const canvas = (id: string) => {
    const element = doc.getElementById(id);
    if (!(element instanceof HTMLCanvasElement)) throw new Error(`the page has no canvas "${id}"`);
    return element;
  };
  return {
    root: doc.documentElement,
    viewport: canvas('viewport'),
    viewport3: canvas('viewport3'),
    title: doc.getElementById('title') as HTMLInputElement | null,
    toast: doc.getElementById('toast'),
    busy: doc.getElementById('busy'),
    hint: doc.getElementById('hint'),
  };
}

export class AppController {
  readonly engine: CoreClient;
  viewport: Viewport | null = null;
  brushes: EngineViewport | null = null;
  engineView: EngineViewport | null = null;
  fallbackView: FallbackViewport | null = null;
  state: StateSnapshot | null = null;
  tool: Tool = 'select';
  snap = true;
  extend = false;
  brush: Brush = { kind: 'draw', radius: 6, strength: 0.5, symmetry: [true, false, false] };
  toolOptions: Record<string, number> = {};
  title = 'Untitled';
  fileHandle: FileSystemFileHandle | string | null = null;
  dirty = false;
  readonly feedback: Feedback;
  readonly autosave = new AutosaveTimer(() => this.saveAutosave());
  /** redraws of the panels (outliner, inspector, tool shelf, gizmo), run in order by every refresh */
  readonly redraws: (() => void)[] = [];
  /** the work of the latest keyboard shortcut (tests and diagnostics wait for it) */
  lastShortcut: Promise<void> = Promise.resolve();
  /** the outliner, inspector, tool shelf and Add menu, once start-up has made them */
  panels: Panels | null = null;
  /** run after every camera change made by input or framing (the gizmo overlay follows the camera) */
  readonly cameraListeners: (() => void)[] = [];
  /** the pointer gestures and the gizmo overlay, once attached at start-up */
  input: ViewportInput | null = null;
  /** how long the last refresh cycle's parts took, in milliseconds (diagnostics and the page benchmark) */
  readonly refreshTimes = { state: 0, viewport: 0, panels: 0 };

  constructor(
    readonly page: PageElements = pageElements(),
    engine?: CoreClient,
  ) {
    this.engine = engine ?? CoreClient.startWorker();
    this.feedback = new Feedback(page.toast, page.hint, page.busy);
    watchCore(this);
  }

  get toastTimer() {
    return this.feedback.toastTimer;
  }

  get mode(): EditMode {
    return this.state?.editMode ?? 'object';
  }

  async start(): Promise<void> {
    // the performance marks time the start-up steps for diagnostics and the page benchmark
    const query = new URLSearchParams(location.search);
    // The core (in its worker) and the browser database start while the engine starts on this thread:
    // the calls wait in the worker's queue until its module is ready, and none of them needs the viewport.
    const core = (async () => {
      await this.engine.json('new');
      await this.engine.json('setUndoMemoryBudget', { bytes: undoMemoryBudget });
      performance.mark('glyptane:core');
    })();
    const saved = readAutosave().catch((error: unknown) => {
      console.warn('The autosaved document could not be read:', error);
      return null;
    });
    try {
      await Modes.startViewport(this, query.get('renderer') === 'three', query.has('webgl'));
    } finally {
      core.catch(() => {}); // a core that failed to start is reported below, not as an unhandled rejection
    }
    performance.mark('glyptane:viewport');
    this.page.root.dataset.backend = this.live().backend;
    await core;
    if (!(await this.restore(await saved))) this.live().camera = Cam.copyCamera(Cam.defaultCamera);
    performance.mark('glyptane:restored');
    this.panels = attachPanels(this);
    await this.refresh();
    performance.mark('glyptane:refreshed');
    Modes.attachNavigation(this);
    attachKeyboard(this);
    wireChrome(this);
    (window as unknown as { glyptane?: AppController }).glyptane = this;
    this.page.root.dataset.ready = 'true';
    if (!hasOnboarded()) showOnboarding(this);
    // files handed over by the system (the shell's command line, the browser's launch queue) open last
    wireLaunches(this);
    if (!this.insideShell && 'serviceWorker' in navigator) {
      navigator.serviceWorker.register('./sw.js').catch((error: unknown) => console.warn('No offline cache:', error));
    }
    // the edit modes' viewport is loaded when the page has nothing else to do, so the first switch is quick
    if (this.engineView) whenIdle(() => void Modes.loadFallback().catch((error: unknown) => console.warn('The edit viewport did not load:', error)));
  }

  /** The refresh cycle: the core's state, the viewport (the right one for the mode), then the chrome. */
  async refresh(): Promise<void> {
    const start = performance.now();
    const state = await this.engine.json<StateSnapshot & CoreResult>('state');
    if (!state || !Array.isArray(state.objects)) throw new Error(`the core's state is unreadable: ${JSON.stringify(state)}`);
    this.state = state;
    const read = performance.now();
    await Modes.matchViewportToMode(this);
    try {
      await this.viewport?.refresh();
    } catch (error) {
      console.warn('The viewport could not update:', error);
    }
    const synchronised = performance.now();
    this.renderChrome();
    for (const redraw of this.redraws) redraw();
    const times = this.refreshTimes;
    times.state = read - start;
    times.viewport = synchronised - read;
    times.panels = performance.now() - synchronised;
  }

  /** Applies a scene command; a refusal becomes a toast. */
  async run(command: SceneCommand): Promise<CoreResult> {
    const result = await this.engine.apply<CoreResult>(command);
    if (result?.ok) this.changed();
    else this.toast(messageFor(result?.error));
    await this.refresh();
    return result;
  }

  /** Any core call: ok false toasts the error, ok true marks a change; then the refresh cycle. */
  async call(name: string, args: object = {}, bin?: Uint8Array): Promise<CoreResult | null> {
    const result = await this.engine.json<CoreResult | null>(name, args, bin);
    if (result && result.ok === false) this.toast(messageFor(result.error));
    else if (result && result.ok === true) this.changed();
    await this.refresh();
    return result;
  }

  changed(): void {
    this.dirty = true;
    this.autosave.schedule();
  }

  toast(text: string): void {
    this.feedback.toast(text);
  }

  hint(text = ''): void {
    this.feedback.hint(text, this.mode);
  }

  busy<T>(work: () => Promise<T>): Promise<T> {
    return this.feedback.busy(work);
  }

  add(kind: PrimitiveKind): Promise<void> {
    return Edit.add(this, kind);
  }

  undo(): Promise<void> {
    return Edit.step(this, 'undo');
  }

  redo(): Promise<void> {
    return Edit.step(this, 'redo');
  }

  deleteSelected(): Promise<void> {
    return Edit.deleteSelected(this);
  }

  duplicateSelected(): Promise<void> {
    return Edit.duplicateSelected(this);
  }

  newDocument(): Promise<void> {
    return Files.newDocument(this);
  }

  /** Opens a project (or imports a model as a new document); asks for a file when none is given. */
  open(file?: PickedFile | null): Promise<void> {
    return Files.open(this, file);
  }

  save(saveAs = false): Promise<void> {
    return Files.save(this, saveAs);
  }

  importModel(file?: PickedFile | null, asNewDocument = false): Promise<void> {
    return Files.importModel(this, file, asNewDocument);
  }

  setMode(mode: EditMode): Promise<void> {
    return Modes.setMode(this, mode);
  }

  useRenderer(useFallback: boolean): Promise<void> {
    return Modes.useRenderer(this, useFallback);
  }

  /** Frames the camera on the selection (its elements in an edit mode), or on everything. */
  async frame(selectionOnly = true): Promise<void> {
    const ids = selectionOnly ? this.selectedIds() : [];
    const box = await this.engine.json<{ min: Cam.Vec3; max: Cam.Vec3 } | null>('bounds', {
      ids,
      elements: selectionOnly && this.mode !== 'object',
    });
    if (!box || !Array.isArray(box.min) || !Array.isArray(box.max)) return;
    const viewport = this.live();
    viewport.camera = Cam.frame(viewport.camera, box.min, box.max);
    this.cameraChanged();
  }

  setView(name: Cam.PresetView | 'frame'): void {
    if (name === 'frame') {
      void this.frame(false);
      return;
    }
    const viewport = this.live();
    viewport.camera = Cam.view(viewport.camera, name);
    this.cameraChanged();
  }

  cameraChanged(): void {
    for (const listener of this.cameraListeners) listener();
  }

  setTitle(text: string): void {
    this.title = text || 'Untitled';
    if (this.page.title) this.page.title.value = this.title;
    document.title = `${this.title} · Glyptane`;
  }

  selectedIds(): string[] {
    return this.state?.selection ?? [];
  }

  renderChrome(): void {
    renderChrome(this);
  }

  /** The current document as project-file bytes, with the camera. */
  async projectBytes(): Promise<Uint8Array> {
    const camera = this.viewport ? Cam.cameraText(this.viewport.camera) : undefined;
    const answer = await this.engine.call<CoreResult>('projectData', camera ? { camera } : {});
    if (!answer.data?.ok) throw new Error(messageFor(answer.data?.error));
    return answer.bin;
  }

  get insideShell(): boolean {
    return insideShell;
  }

  live(): Viewport {
    if (!this.viewport) throw new Error('no viewport has started');
    return this.viewport;
  }

  private async saveAutosave(): Promise<void> {
    const bytes = await this.projectBytes();
    await writeAutosave({ title: this.title, bytes, at: Date.now() });
  }

  /** Opens the autosaved document, if there is one; true when it was restored. */
  private async restore(record: AutosaveRecord | null): Promise<boolean> {
    try {
      if (!record) return false;
      const result = await this.engine.json<CoreResult>('openProjectData', {}, record.bytes);
      if (!result?.ok) return false;
      const viewport = this.live();
      viewport.camera = Cam.parseCameraText(typeof result.camera === 'string' ? result.camera : null) ?? viewport.camera;
      this.setTitle(record.title);
      return true;
    } catch (error) {
      console.warn('The autosaved document could not be restored:', error);
      return false;
    }
  }
}
