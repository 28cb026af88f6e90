// Attaches the viewport's pointer input and the gizmo overlay to the page and to the controller's hooks:
// the gizmo is redrawn after every refresh and every camera change.
import type { AppController } from '../app/AppController';
import { GizmoOverlay } from '../gizmo/GizmoOverlay';
import { PointerInput } from './PointerInput';

export interface ViewportInput {
  pointer: PointerInput;
  gizmo: GizmoOverlay | null;
}

export function attachInput(app: AppController, area: HTMLElement): ViewportInput {
  const pointer = new PointerInput(app, area, document.getElementById('boxSel'));
  pointer.attach();
  const layer = document.getElementById('gizmoLayer');
  const gizmo = layer ? new GizmoOverlay(app, layer) : null;
  if (gizmo) {
    const redraw = () => gizmo.redraw();
    app.redraws.push(redraw);
    app.cameraListeners.push(redraw);
    redraw();
  }
  return { pointer, gizmo };
}
