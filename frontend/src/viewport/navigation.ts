// Camera navigation straight from input over the viewport that is not a drag: the wheel zooms and a double
// click frames the selection; the context menu is kept off the canvases. Drags and pinches are gestures
// (input/PointerInput). Only events that start on a canvas count, so the floating controls keep theirs.
// A run of wheel events is one zoom gesture for the viewport's interaction frames: it ends once the wheel
// has been still for wheelRest milliseconds (a wheel has no release to wait for).
import * as Cam from './OrbitCamera';

export interface CameraHost {
  camera(): Cam.OrbitCamera;
  setCamera(camera: Cam.OrbitCamera): void;
  frameSelection(): void;
  /** Cheaper frames until the returned function is called (see Viewport.holdInteraction). */
  holdInteraction(): () => void;
}

export const wheelRest = 150;

/** The zoom factor of one wheel event; Ctrl marks a trackpad pinch, which reports small steps. */
export function wheelFactor(deltaY: number, ctrlKey: boolean): number {
  return Math.exp((ctrlKey ? deltaY * 3 : deltaY) * 0.0015);
}

const onCanvas = (event: Event) => event.target instanceof HTMLCanvasElement;

export function attachNavigation(area: HTMLElement, host: CameraHost): void {
  let endZoom: (() => void) | null = null;
  let rest: ReturnType<typeof setTimeout> | undefined;
  area.addEventListener(
    'wheel',
    (event) => {
      if (!onCanvas(event)) return;
      event.preventDefault();
      endZoom ??= host.holdInteraction();
      clearTimeout(rest);
      rest = setTimeout(() => {
        endZoom?.();
        endZoom = null;
      }, wheelRest);
      host.setCamera(Cam.zoom(host.camera(), wheelFactor(event.deltaY, event.ctrlKey)));
    },
    { passive: false },
  );

  area.addEventListener('dblclick', (event) => {
    if (onCanvas(event)) host.frameSelection();
  });

  area.addEventListener('contextmenu', (event) => {
    if (onCanvas(event)) event.preventDefault();
  });
}
