// The gizmo's arithmetic, free of the page: where the handles lie on screen, and how a pointer offset
// from the drag's start becomes a drag description (pivot plus translation, rotation or scale) for the
// core's "gizmoCommand", with the label shown while dragging.
import * as Cam from '../viewport/OrbitCamera';

export type Vec3 = Cam.Vec3;
export type Point = [number, number];
export type GizmoTool = 'move' | 'rotate' | 'scale';
/** 0, 1, 2 for X, Y, Z; "free" for the centre handle (move freely, scale evenly) */
export type Axis = 0 | 1 | 2 | 'free';

export const axisVectors: readonly Vec3[] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];
export const axisColors = ['#FF5A5A', '#6BCB77', '#4D96FF'] as const;
export const axisNames = ['X', 'Y', 'Z'] as const;

export const isGizmoTool = (tool: string): tool is GizmoTool => tool === 'move' || tool === 'rotate' || tool === 'scale';

/** Projects a world point to CSS pixels; the third value is 1 or more behind the eye. */
export type Projector = (point: Vec3) => Vec3;

export interface AxisOnScreen {
  /** the screen point of pivot + axis × length */
  end: Point;
  /** screen pixels per millimetre along the axis at the pivot */
  pixelsPerMm: number;
}

export interface GizmoLayout {
  pivot: Point;
  /** the handles' length in millimetres */
  length: number;
  axes: AxisOnScreen[];
}

const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const scaled = (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/** The handles' screen layout, or null when the pivot lies behind the eye. */
export function gizmoLayout(camera: Cam.OrbitCamera, pivot: Vec3, project: Projector): GizmoLayout | null {
  const centre = project(pivot);
  if (!(centre[2] < 1) || !Number.isFinite(centre[0]) || !Number.isFinite(centre[1])) return null;
  const length = camera.distance * 0.18;
  const axes = axisVectors.map((axis) => {
    const end = project(add(pivot, scaled(axis, length)));
    const pixelsPerMm = Math.hypot(end[0] - centre[0], end[1] - centre[1]) / length;
    return { end: [end[0], end[1]] as Point, pixelsPerMm: Number.isFinite(pixelsPerMm) ? pixelsPerMm : 0 };
  });
  return { pivot: [centre[0], centre[1]], length, axes };
}

/** The 49 world points (first and last the same) of the rotate ring around one axis. */
export function ringPoints(pivot: Vec3, axis: 0 | 1 | 2, length: number): Vec3[] {
  const a1 = axisVectors[(axis + 1) % 3]!;
  const a2 = axisVectors[(axis + 2) % 3]!;
  const radius = length * 0.8;
  return Array.from({ length: 49 }, (_, k) => {
    const g = (k / 48) * 2 * Math.PI;
    return add(pivot, scaled(add(scaled(a1, Math.cos(g)), scaled(a2, Math.sin(g))), radius));
  });
}

/** The snapping step of a move in millimetres: none with snapping off, 5 with Shift, else 1. */
export function moveStep(snap: boolean, shift: boolean): number {
  if (!snap) return 0;
  return shift ? 5 : 1;
}

/** value rounded to a multiple of step (unchanged when step is 0); never negative zero */
export function roundTo(value: number, step: number): number {
  if (step === 0) return value;
  return Math.round(value / step) * step + 0;
}

/** One decimal, without a minus sign on a value that shows as zero. */
export function oneDecimal(value: number): string {
  const text = value.toFixed(1);
  return text === '-0.0' ? '0.0' : text;
}

/** The drag description sent to "gizmoCommand" (as JSON text in `command`). */
export interface DragDescription {
  pivot: Vec3;
  translate?: Vec3;
  rotateAxis?: Vec3;
  radians?: number;
  scale?: Vec3;
}

export interface DragStep {
  description: DragDescription;
  label: string;
}

/** A move by the free handle: the pointer's offset carried along the camera's right and up. */
export function freeMove(camera: Cam.OrbitCamera, dx: number, dy: number, canvasHeight: number, step: number): Vec3 {
  const { right, up, t } = Cam.cameraBasis(camera);
  const s = (2 * camera.distance * t) / canvasHeight;
  const raw = add(scaled(right, dx * s), scaled(up, -dy * s));
  return raw.map((v) => roundTo(v, step)) as Vec3;
}

/** A move along an axis handle: the pointer's offset projected on the axis's screen direction, in mm. */
export function axisMoveAmount(layout: GizmoLayout, axis: 0 | 1 | 2, dx: number, dy: number, step: number): number {
  const onScreen = layout.axes[axis]!;
  const span = onScreen.pixelsPerMm * layout.length;
  const u: Point = span > 0 ? [(onScreen.end[0] - layout.pivot[0]) / span, (onScreen.end[1] - layout.pivot[1]) / span] : [0, 0];
  const amount = (dx * u[0] + dy * u[1]) / Math.max(0.000001, onScreen.pixelsPerMm);
  return roundTo(amount, step);
}

/**
 * The rotation in degrees, within −180 .. 180, of a pointer that turned from `startAngle` to `angle`
 * (screen radians, y down) around the pivot; negated when the axis points towards the viewer, so that
 * turning the pointer the way the ring turns on screen turns the object the same way.
 */
export function rotationDegrees(angle: number, startAngle: number, towardsViewer: boolean, snap: boolean): number {
  let degrees = ((angle - startAngle) * 180) / Math.PI;
  if (towardsViewer) degrees = -degrees;
  degrees = (((degrees + 540) % 360) + 360) % 360 - 180;
  if (snap) degrees = roundTo(degrees, 15);
  return degrees + 0;
}

/** The scale factor of a pointer `radius` pixels from the pivot, against the start radius. */
export function scaleFactor(radius: number, startRadius: number, snap: boolean): number {
  const k = Math.max(0.01, radius / startRadius);
  return snap ? Math.max(0.1, Math.round(k * 10) / 10) : k;
}

/** What a drag keeps from its start (the gizmo drag record without its running state). */
export interface DragStart {
  axis: Axis;
  tool: GizmoTool;
  /** a copy of the state's pivot at the start */
  pivot: Vec3;
  /** the layout at the start: the handle length, the pivot's and the axes' screen points */
  layout: GizmoLayout;
  start: Point;
  startAngle: number;
  startRadius: number;
}

export function dragStart(tool: GizmoTool, axis: Axis, pivot: Vec3, layout: GizmoLayout, start: Point): DragStart {
  const [px, py] = layout.pivot;
  return {
    axis,
    tool,
    pivot: [...pivot],
    layout,
    start,
    startAngle: Math.atan2(start[1] - py, start[0] - px),
    startRadius: Math.max(4, Math.hypot(start[0] - px, start[1] - py)),
  };
}

export interface DragContext {
  camera: Cam.OrbitCamera;
  /** the canvas's CSS height */
  canvasHeight: number;
  snap: boolean;
  shift: boolean;
}

/** The drag description and label for the pointer at `at`. */
export function dragStep(drag: DragStart, at: Point, context: DragContext): DragStep {
  const dx = at[0] - drag.start[0];
  const dy = at[1] - drag.start[1];
  const pivot: Vec3 = [...drag.pivot];
  const [px, py] = drag.layout.pivot;
  if (drag.tool === 'move') {
    const step = moveStep(context.snap, context.shift);
    if (drag.axis === 'free') {
      const translate = freeMove(context.camera, dx, dy, Math.max(1, context.canvasHeight), step);
      return { description: { pivot, translate }, label: `Δ ${translate.map(oneDecimal).join(', ')} mm` };
    }
    const amount = axisMoveAmount(drag.layout, drag.axis, dx, dy, step);
    const translate = scaled(axisVectors[drag.axis]!, amount).map((v) => v + 0) as Vec3;
    return { description: { pivot, translate }, label: `Δ${axisNames[drag.axis].toLowerCase()} ${oneDecimal(amount)} mm` };
  }
  if (drag.tool === 'rotate') {
    const axis = drag.axis === 'free' ? 2 : drag.axis;
    const offset = Cam.cameraBasis(context.camera).forward.map((v) => -v) as Vec3;
    const towardsViewer = dot(axisVectors[axis]!, offset) > 0;
    const degrees = rotationDegrees(Math.atan2(at[1] - py, at[0] - px), drag.startAngle, towardsViewer, context.snap);
    return {
      description: { pivot, rotateAxis: [...axisVectors[axis]!], radians: (degrees * Math.PI) / 180 },
      label: `${axisNames[axis]} ${Math.round(degrees) + 0}°`,
    };
  }
  const k = scaleFactor(Math.hypot(at[0] - px, at[1] - py), drag.startRadius, context.snap);
  const scale: Vec3 = drag.axis === 'free' ? [k, k, k] : ([0, 1, 2].map((i) => (i === drag.axis ? k : 1)) as Vec3);
  return { description: { pivot, scale }, label: `Scale ${k.toFixed(2)}×` };
}
