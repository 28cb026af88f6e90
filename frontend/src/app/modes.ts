// Modes and viewports: object mode draws with the engine viewport when it started; the edit modes, and
// every mode when the engine is unavailable or the page asked for ?renderer=three, draw with the fallback
// viewport, which is made the first time it is needed and then kept. A switch copies the camera.
// The fallback viewport and its scene library are a module of their own, loaded when first needed or,
// when the engine viewport draws, once the page has started: the first frame does not wait for them.
import { EngineViewport } from '../viewport/EngineViewport';
import type { FallbackViewport } from '../viewport/FallbackViewport';
import { attachInput } from '../input/attach';
import { attachNavigation as attachCameraInput } from '../viewport/navigation';
import * as Cam from '../viewport/OrbitCamera';
import type { AppController } from './AppController';
import { engineStoppedMessage } from './faults';
import { messageFor } from './messages';
import type { CoreResult, EditMode } from './state';

/** Start-up: the engine viewport unless the page asks for the fallback; the fallback when it fails. */
export async function startViewport(app: AppController, fallbackOnly: boolean, forceWebGL: boolean): Promise<void> {
  if (!fallbackOnly) {
    try {
      const view = new EngineViewport(app.page.viewport, app.engine, forceWebGL);
      await view.init();
      app.engineView = view;
      app.brushes = view;
      app.viewport = view;
      view.onFailure = (error) => void engineFailed(app, error);
    } catch (error) {
      console.warn('The render engine could not start; drawing with the fallback viewport:', error);
    }
  }
  if (!app.viewport) {
    app.viewport = await fallback(app);
    showFallback(app, true);
  }
}

let fallbackModule: Promise<typeof import('../viewport/FallbackViewport')> | null = null;

/** The fallback viewport's module, loaded once. */
export function loadFallback(): Promise<typeof import('../viewport/FallbackViewport')> {
  fallbackModule ??= import('../viewport/FallbackViewport');
  fallbackModule.catch(() => (fallbackModule = null)); // a failed load is tried again when next needed
  return fallbackModule;
}

// the fallback viewport being started, so that two refresh cycles running at once make only one
const starting = new WeakMap<AppController, Promise<FallbackViewport>>();

function fallback(app: AppController): Promise<FallbackViewport> {
  if (app.fallbackView) return Promise.resolve(app.fallbackView);
  let start = starting.get(app);
  if (!start) {
    start = (async () => {
      const { FallbackViewport } = await loadFallback();
      const view = new FallbackViewport(app.page.viewport3, app.engine);
      showFallback(app, true); // the canvas needs its size before the renderer starts
      await view.init();
      app.fallbackView = view;
      return view;
    })();
    starting.set(app, start);
    start.catch(() => starting.delete(app));
  }
  return start;
}

// written only when they change, as every refresh cycle comes here and a write restyles the page
function showFallback(app: AppController, on: boolean): void {
  const opacity = on ? '0' : '1';
  if (app.page.viewport.style.opacity !== opacity) app.page.viewport.style.opacity = opacity;
  if (app.page.viewport3.hidden !== !on) app.page.viewport3.hidden = !on;
}

/**
 * The engine can draw no more (an exception in its frame, a graphics device lost for good): the fallback
 * viewport takes over every mode from now on, and the user is told once. Sculpting goes with the engine.
 */
export async function engineFailed(app: AppController, error: unknown): Promise<void> {
  const engineView = app.engineView;
  if (!engineView) return;
  console.warn('The render engine stopped; the fallback viewport draws from now on:', error);
  app.engineView = null;
  app.brushes = null;
  engineView.active = false;
  if (app.tool === 'sculpt') app.tool = 'select';
  try {
    const view = await fallback(app);
    if (app.viewport !== view) view.camera = Cam.copyCamera((app.viewport ?? engineView).camera);
    app.viewport = view;
    showFallback(app, true);
    app.page.root.dataset.backend = view.backend;
  } catch (fallbackError) {
    console.warn('The fallback viewport could not start either:', fallbackError);
  }
  app.toast(engineStoppedMessage);
  await app.refresh();
}

export async function useRenderer(app: AppController, useFallback: boolean): Promise<void> {
  const engineView = app.engineView;
  if (!engineView || !app.viewport) return;
  const wanted = useFallback ? await fallback(app) : engineView;
  if (wanted === app.viewport) {
    showFallback(app, useFallback);
    return;
  }
  wanted.camera = Cam.copyCamera(app.viewport.camera);
  app.viewport = wanted;
  engineView.active = !useFallback;
  showFallback(app, useFallback);
}

/** Keeps the viewport in step with the core's mode, whatever changed it (a mode switch, undo, a deletion). */
export async function matchViewportToMode(app: AppController): Promise<void> {
  if (app.engineView) await useRenderer(app, app.mode !== 'object');
}

export async function setMode(app: AppController, mode: EditMode): Promise<void> {
  const result = await app.engine.json<CoreResult | null>('setEditMode', { mode });
  const refused = result?.ok === false;
  const inForce = refused ? app.mode : mode;
  if (app.engineView) await useRenderer(app, inForce !== 'object');
  if (refused) app.toast(messageFor(result?.error));
  if (mode !== 'object' && app.tool === 'sculpt') app.tool = 'select';
  await app.refresh();
  app.hint();
}

/** The viewport's input: wheel and double click here, pointer gestures and the gizmo in input/. */
export function attachNavigation(app: AppController): void {
  const area = app.page.viewport3.parentElement ?? app.page.viewport;
  attachCameraInput(area, {
    camera: () => app.live().camera,
    setCamera: (camera) => {
      app.live().camera = camera;
      app.cameraChanged();
    },
    frameSelection: () => void app.frame(true),
    holdInteraction: () => app.live().holdInteraction(),
  });
  app.input = attachInput(app, area);
}
