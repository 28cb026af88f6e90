// The gesture record of one pointer on the viewport and its classification, free of the page: every
// press starts as a click; moved more than 4 pixels it becomes a pan (secondary or middle button, or
// Shift and Alt held), a box selection (Ctrl or Cmd held at the press, or a pen) or an orbit. A sculpt
// stroke is decided at the press and stays one.

export type Point = [number, number];
export type GestureKind = 'click' | 'orbit' | 'pan' | 'box' | 'sculpt';

export interface Gesture {
  kind: GestureKind;
  pointerId: number;
  /** CSS pixels from the canvas's top-left corner */
  start: Point;
  /** where the last camera step or stroke step was taken */
  last: Point;
  button: number;
  /** the pointer is a pen */
  pen: boolean;
  /** Shift held at the press */
  shift: boolean;
  /** Ctrl or Cmd held at the press */
  ctrl: boolean;
}

/** How far (CSS pixels) a press may wander and still be a click. */
export const clickSlop = 4;

export interface PressInfo {
  pointerId: number;
  button: number;
  pointerType: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export function pressGesture(press: PressInfo, at: Point): Gesture {
  return {
    kind: 'click',
    pointerId: press.pointerId,
    start: [...at],
    last: [...at],
    button: press.button,
    pen: press.pointerType === 'pen',
    shift: press.shiftKey,
    ctrl: press.ctrlKey || press.metaKey,
  };
}

/** What a click becomes with the pointer at `at`; Shift and Alt are those held during this move. */
export function classify(gesture: Gesture, at: Point, shiftNow: boolean, altNow: boolean): GestureKind {
  if (gesture.kind !== 'click') return gesture.kind;
  if (Math.hypot(at[0] - gesture.start[0], at[1] - gesture.start[1]) <= clickSlop) return 'click';
  if (gesture.button === 1 || gesture.button === 2 || (shiftNow && altNow)) return 'pan';
  if (gesture.ctrl || gesture.pen) return 'box';
  return 'orbit';
}

/** The pressure a stroke step uses: 1 for a mouse or an event that reports none. */
export function strokePressure(pointerType: string, pressure: number): number {
  return pointerType === 'mouse' || !(pressure > 0) ? 1 : pressure;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The rectangle spanned by two corners in any order. */
export function spanRect(a: Point, b: Point): Rect {
  return { left: Math.min(a[0], b[0]), top: Math.min(a[1], b[1]), right: Math.max(a[0], b[0]), bottom: Math.max(a[1], b[1]) };
}

/** Inside the rectangle, its edges included. */
export function insideRect(rect: Rect, p: readonly number[]): boolean {
  const [x = NaN, y = NaN] = p;
  return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
}

/** The two fingers' distance and midpoint, the state of a pinch. */
export interface PinchState {
  spread: number;
  mid: Point;
}

export function pinchState(a: Point, b: Point): PinchState {
  return { spread: Math.hypot(a[0] - b[0], a[1] - b[1]), mid: [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2] };
}
