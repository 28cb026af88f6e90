// Camera navigation straight from input over the viewport that is not a drag: the wheel zooms and a double
// click frames the selection; the context menu is kept off the canvases. Drags and pinches are gestures
// (input/PointerInput). Only events that start on a canvas count, so the floating controls keep theirs.
import * as Cam from './OrbitCamera';

export interface CameraHost {
  camera(): Cam.OrbitCamera;
  setCamera(camera: Cam.OrbitCamera): void;
  frameSelection(): void;
}

/** The zoom factor of one wheel event; Ctrl marks a trackpad pinch, which reports small steps. */
export function wheelFactor(deltaY: number, ctrlKey: boolean): number {
  return Math.exp((ctrlKey ? deltaY * 3 : deltaY) * 0.0015);
}

const onCanvas = (event: Event) => event.target instanceof HTMLCanvasElement;

export function attachNavigation(area: HTMLElement, host: CameraHost): void {
  area.addEventListener(
    'wheel',
    (event) => {
      if (!onCanvas(event)) return;
      event.preventDefault();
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
