// Camera navigation straight from input over the viewport: the wheel zooms, two fingers pinch-zoom and
// pan together, a double click frames the selection, and a drag orbits (left button) or pans (right or
// middle button). Only events that start on a canvas count, so the floating controls keep their clicks.
import * as Cam from './OrbitCamera';

export interface CameraHost {
  camera(): Cam.OrbitCamera;
  setCamera(camera: Cam.OrbitCamera): void;
  /** the viewport's height in CSS pixels */
  height(): number;
  frameSelection(): void;
}

/** The zoom factor of one wheel event; Ctrl marks a trackpad pinch, which reports small steps. */
export function wheelFactor(deltaY: number, ctrlKey: boolean): number {
  return Math.exp((ctrlKey ? deltaY * 3 : deltaY) * 0.0015);
}

interface Finger {
  x: number;
  y: number;
}

const onCanvas = (event: Event) => event.target instanceof HTMLCanvasElement;

export function attachNavigation(area: HTMLElement, host: CameraHost): void {
  const fingers = new Map<number, Finger>();
  let pinch: { spread: number; mid: Finger } | null = null;
  let drag: { id: number; x: number; y: number; pan: boolean } | null = null;

  const spreadAndMid = () => {
    const [a, b] = [...fingers.values()];
    if (!a || !b) return null;
    return { spread: Math.hypot(a.x - b.x, a.y - b.y), mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } };
  };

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

  area.addEventListener('pointerdown', (event) => {
    if (!onCanvas(event)) return;
    if (event.pointerType === 'touch') {
      fingers.set(event.pointerId, { x: event.clientX, y: event.clientY });
      if (fingers.size === 2) {
        pinch = spreadAndMid();
        drag = null;
        return;
      }
    }
    if (fingers.size < 2) {
      drag = { id: event.pointerId, x: event.clientX, y: event.clientY, pan: event.button === 1 || event.button === 2 };
      (event.target as Element).setPointerCapture?.(event.pointerId);
    }
  });

  area.addEventListener('pointermove', (event) => {
    if (fingers.has(event.pointerId)) fingers.set(event.pointerId, { x: event.clientX, y: event.clientY });
    if (pinch && fingers.size === 2) {
      const now = spreadAndMid();
      if (!now) return;
      let camera = Cam.zoom(host.camera(), pinch.spread / Math.max(1, now.spread));
      camera = Cam.pan(camera, now.mid.x - pinch.mid.x, now.mid.y - pinch.mid.y, host.height());
      host.setCamera(camera);
      pinch = now;
      return;
    }
    if (!drag || drag.id !== event.pointerId) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    drag.x = event.clientX;
    drag.y = event.clientY;
    host.setCamera(drag.pan ? Cam.pan(host.camera(), dx, dy, host.height()) : Cam.orbit(host.camera(), dx, dy));
  });

  const release = (event: PointerEvent) => {
    fingers.delete(event.pointerId);
    if (fingers.size < 2) pinch = null;
    if (drag?.id === event.pointerId) drag = null;
  };
  area.addEventListener('pointerup', release);
  area.addEventListener('pointercancel', release);
}
