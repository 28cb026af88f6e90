// PointerInput: pointer, pen and touch input on the viewport canvases. One gesture at a time: a press
// starts as a click and, dragged further than 4 pixels, becomes an orbit, a pan or a box selection (see
// gestures.ts); with the Sculpt tool a press on an object starts a sculpt stroke in the engine instead.
// Releasing ends the gesture: a click picks an object (object mode) or taps an element (edit modes), a
// box selects what it encloses, a stroke goes to the core as one undoable "Sculpt" group. Two fingers
// pinch-zoom and pan; the second finger cancels whatever the first one was doing. From the moment a press
// becomes a drag, and for the whole of a pinch, the viewport draws cheaper frames (holdInteraction); the
// release (or whatever ends the gesture) brings back the full frame.
import type { AppController } from '../app/AppController';
import { messageFor } from '../app/messages';
import type { CoreResult, ObjectEntry } from '../app/state';
import * as Cam from '../viewport/OrbitCamera';
import { pixelRatio } from '../viewport/Viewport';
import {
  classify,
  insideRect,
  pinchState,
  pressGesture,
  spanRect,
  strokePressure,
  type Gesture,
  type PinchState,
  type Point,
  type Rect,
} from './gestures';

/** Whether an object has a modifier that is switched on (those keep the engine from sculpting it). */
export function hasEnabledModifier(object: ObjectEntry): boolean {
  return object.modifiers.some((entry) => entry.isEnabled ?? entry.enabled ?? true);
}

const sameId = (a: string, b: string) => a.toUpperCase() === b.toUpperCase();

export class PointerInput {
  private gesture: Gesture | null = null;
  /** the object a running stroke sculpts, and the document revision it started from */
  private stroke: { id: string; revision: number } | null = null;
  private readonly fingers = new Map<number, Point>();
  private pinch: PinchState | null = null;
  /** ends the interaction frames of the running drag or pinch */
  private releaseFrames: (() => void) | null = null;
  /** after a pinch, the finger still down starts nothing until it is lifted */
  private touchSpent = false;
  /** the work of the last release (a pick, a box selection, a stroke's commit), for tests and benchmarks */
  settled: Promise<void> = Promise.resolve();

  constructor(
    private readonly app: AppController,
    private readonly area: HTMLElement,
    private readonly boxElement: HTMLElement | null,
  ) {}

  attach(): void {
    this.area.addEventListener('pointerdown', (event) => this.down(event));
    this.area.addEventListener('pointermove', (event) => this.move(event));
    this.area.addEventListener('pointerup', (event) => this.up(event, false));
    this.area.addEventListener('pointercancel', (event) => this.up(event, true));
  }

  /** The gesture in progress, for diagnostics and tests. */
  get current(): Readonly<Gesture> | null {
    return this.gesture;
  }

  private canvasPoint(event: PointerEvent): Point {
    const rect = this.app.live().canvas.getBoundingClientRect();
    return [event.clientX - rect.left, event.clientY - rect.top];
  }

  private down(event: PointerEvent): void {
    const canvas = event.target;
    if (!(canvas instanceof HTMLCanvasElement) || !this.app.viewport) return;
    canvas.focus({ preventScroll: true });
    canvas.setPointerCapture?.(event.pointerId);
    const at = this.canvasPoint(event);
    if (event.pointerType === 'touch') {
      this.fingers.set(event.pointerId, at);
      if (this.fingers.size === 2) {
        this.dropGesture();
        const [a, b] = [...this.fingers.values()] as [Point, Point];
        this.pinch = pinchState(a, b);
        this.holdFrames();
        return;
      }
      if (this.fingers.size > 2 || this.touchSpent) return;
    }
    if (this.gesture) return; // another button of the same pointer while a gesture runs
    const gesture = pressGesture(event, at);
    this.gesture = gesture;
    if (this.app.tool === 'sculpt' && event.button === 0 && this.app.mode === 'object' && this.app.engineView) this.sculptPress(gesture, event);
  }

  /** A press with the Sculpt tool: a stroke on the object under the pointer, or the refusal's message. */
  private sculptPress(gesture: Gesture, event: PointerEvent): void {
    const view = this.app.engineView!;
    const state = this.app.state;
    const id = view.pickObject(gesture.start[0], gesture.start[1]);
    const object = id && state ? state.objects.find((o) => sameId(o.id, id)) : undefined;
    if (!object || !state) return; // nothing sculptable here: the press stays a click
    if (object.locked) {
      this.app.toast(`${object.name} is locked. Unlock it in the outliner to sculpt it.`);
      this.gesture = null;
      return;
    }
    if (hasEnabledModifier(object)) {
      this.app.toast(`${object.name} has modifiers. Apply them first to sculpt it.`);
      this.gesture = null;
      return;
    }
    if (state.active === null || !sameId(state.active, object.id)) {
      void this.app.engine
        .json('setSelection', { ids: [object.id], active: object.id })
        .then(() => this.app.refresh())
        .catch((error: unknown) => console.error(error));
    }
    view.setBrush(this.app.brush);
    if (view.begin(gesture.start[0], gesture.start[1], strokePressure(event.pointerType, event.pressure))) {
      gesture.kind = 'sculpt';
      this.stroke = { id: object.id, revision: state.revision };
      this.holdFrames();
    }
  }

  private move(event: PointerEvent): void {
    if (this.fingers.has(event.pointerId)) {
      const at = this.canvasPoint(event);
      this.fingers.set(event.pointerId, at);
      if (this.pinch && this.fingers.size === 2) {
        this.steerPinch();
        return;
      }
      if (this.fingers.size >= 2) return;
    }
    const gesture = this.gesture;
    if (!gesture || gesture.pointerId !== event.pointerId) return;
    const at = this.canvasPoint(event);
    gesture.kind = classify(gesture, at, event.shiftKey, event.altKey);
    if (gesture.kind !== 'click') this.holdFrames();
    const viewport = this.app.live();
    const [dx, dy] = [at[0] - gesture.last[0], at[1] - gesture.last[1]];
    switch (gesture.kind) {
      case 'click':
        return;
      case 'orbit':
        viewport.camera = Cam.orbit(viewport.camera, dx, dy);
        this.app.cameraChanged();
        break;
      case 'pan':
        viewport.camera = Cam.pan(viewport.camera, dx, dy, this.viewportHeight());
        this.app.cameraChanged();
        break;
      case 'box':
        this.showBox(spanRect(gesture.start, at));
        break;
      case 'sculpt':
        this.app.engineView?.move(at[0], at[1], strokePressure(event.pointerType, event.pressure));
        break;
    }
    gesture.last = at;
  }

  private steerPinch(): void {
    const [a, b] = [...this.fingers.values()] as [Point, Point];
    const now = pinchState(a, b);
    const before = this.pinch!;
    const viewport = this.app.live();
    let camera = Cam.zoom(viewport.camera, before.spread / Math.max(1, now.spread));
    camera = Cam.pan(camera, now.mid[0] - before.mid[0], now.mid[1] - before.mid[1], this.viewportHeight());
    viewport.camera = camera;
    this.pinch = now;
    this.app.cameraChanged();
  }

  private up(event: PointerEvent, cancelled: boolean): void {
    if (this.fingers.delete(event.pointerId)) {
      if (this.pinch && this.fingers.size < 2) {
        this.pinch = null;
        this.endFrames();
        this.touchSpent = this.fingers.size > 0;
      } else if (this.fingers.size === 0) {
        this.touchSpent = false;
      }
    }
    const gesture = this.gesture;
    if (!gesture || gesture.pointerId !== event.pointerId) return;
    this.gesture = null;
    if (!this.pinch) this.endFrames();
    this.hideBox();
    const end = this.canvasPoint(event);
    const extend = gesture.shift || this.app.extend;
    const work = this.finish(gesture, end, extend, cancelled);
    this.settled = work.catch((error: unknown) => console.error(error));
  }

  private async finish(gesture: Gesture, end: Point, extend: boolean, cancelled: boolean): Promise<void> {
    switch (gesture.kind) {
      case 'sculpt':
        return this.endStroke(cancelled);
      case 'box':
        return this.app.mode === 'object' ? this.boxObjects(spanRect(gesture.start, end), extend) : this.boxElements(gesture.start, end, extend);
      case 'click':
        if (gesture.button === 0 && !cancelled) return this.click(end, extend);
        return;
      default:
        return;
    }
  }

  /** A second finger, or anything else that replaces the gesture: a stroke is undone, nothing is sent. */
  private dropGesture(): void {
    if (this.gesture?.kind === 'sculpt') this.app.engineView?.cancel();
    this.gesture = null;
    this.endFrames();
    this.stroke = null;
    this.hideBox();
  }

  private async endStroke(cancelled: boolean): Promise<void> {
    const view = this.app.engineView;
    const stroke = this.stroke;
    this.stroke = null;
    if (!view || !stroke) return;
    let command: Record<string, unknown> | null = null;
    if (cancelled) view.cancel();
    else command = view.end();
    if (command) {
      // the stroke was made on the mesh of the revision it started from; the core refuses it when the
      // document changed meanwhile, rather than overwrite that change
      const group = { label: 'Sculpt', commands: [command], ifRevision: stroke.revision };
      const result = await this.app.engine.json<CoreResult | null>('applyGroup', { command: JSON.stringify(group) });
      if (result?.ok) {
        this.app.changed();
      } else {
        this.app.toast(messageFor(result?.error));
        // the engine still holds the sculpted copy: the refresh below brings back the core's mesh
        view.forgetGeometry(stroke.id);
      }
    }
    await this.app.refresh();
  }

  private async click(at: Point, extend: boolean): Promise<void> {
    const app = this.app;
    const viewport = app.live();
    if (app.mode === 'object') {
      const hit = await app.engine.json<string | null>('pick', viewport.pickRay(at[0], at[1]));
      if (typeof hit === 'string') await app.engine.json('selectObject', { id: hit, extend });
      else if (!extend) await app.engine.json('deselectAll');
    } else {
      const result = await app.engine.json<CoreResult | null>('tapElement', {
        camera: viewport.pickCamera(at[0], at[1]),
        x: at[0],
        y: at[1],
        density: pixelRatio(),
        extend,
      });
      if (result?.ok === false) app.toast(messageFor(result.error));
    }
    await app.refresh();
  }

  /** Object mode: every visible, unlocked object whose box centre lies in front of the eye inside the rectangle. */
  private async boxObjects(rect: Rect, extend: boolean): Promise<void> {
    const app = this.app;
    const state = app.state;
    if (!state) return;
    const candidates = state.objects.filter((o) => o.visible && !o.locked);
    // the core answers calls in order, so they can all be sent before the first answer arrives
    const boxes = await Promise.all(
      candidates.map((o) => app.engine.json<{ min: Cam.Vec3; max: Cam.Vec3 } | null>('bounds', { ids: [o.id] })),
    );
    const viewport = app.live();
    const ids = extend ? [...state.selection] : [];
    candidates.forEach((object, i) => {
      const box = boxes[i];
      if (!box || !Array.isArray(box.min) || !Array.isArray(box.max)) return;
      const centre = box.min.map((v, k) => (v + box.max[k]!) / 2) as Cam.Vec3;
      const [x, y, depth] = viewport.project(centre);
      if (depth < 1 && insideRect(rect, [x, y]) && !ids.some((id) => sameId(id, object.id))) ids.push(object.id);
    });
    await app.engine.json('setSelection', { ids });
    await app.refresh();
  }

  private async boxElements(start: Point, end: Point, extend: boolean): Promise<void> {
    const app = this.app;
    await app.engine.json('boxSelect', {
      camera: app.live().pickCamera(end[0], end[1]),
      x0: start[0],
      y0: start[1],
      x1: end[0],
      y1: end[1],
      extend,
    });
    await app.refresh();
  }

  /** Interaction frames from now until endFrames (once per gesture, however often it is asked). */
  private holdFrames(): void {
    this.releaseFrames ??= this.app.viewport?.holdInteraction() ?? null;
  }

  private endFrames(): void {
    this.releaseFrames?.();
    this.releaseFrames = null;
  }

  private viewportHeight(): number {
    return this.app.live().cssSize.height || this.app.page.viewport.clientHeight;
  }

  private showBox(rect: Rect): void {
    const box = this.boxElement;
    if (!box) return;
    const canvas = this.app.live().canvas.getBoundingClientRect();
    const parent = box.parentElement?.getBoundingClientRect();
    const [ox, oy] = parent ? [canvas.left - parent.left, canvas.top - parent.top] : [0, 0];
    box.style.left = `${rect.left + ox}px`;
    box.style.top = `${rect.top + oy}px`;
    box.style.width = `${rect.right - rect.left}px`;
    box.style.height = `${rect.bottom - rect.top}px`;
    box.hidden = false;
  }

  private hideBox(): void {
    if (this.boxElement) this.boxElement.hidden = true;
  }
}
