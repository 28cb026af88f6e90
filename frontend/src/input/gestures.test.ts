import { describe, expect, it } from 'vitest';
import { classify, insideRect, pressGesture, spanRect, strokePressure, type PressInfo } from './gestures';

const press = (over: Partial<PressInfo> = {}): PressInfo => ({
  pointerId: 1,
  button: 0,
  pointerType: 'mouse',
  shiftKey: false,
  ctrlKey: false,
  metaKey: false,
  ...over,
});

describe('a press on the viewport', () => {
  it.each([
    ['a mouse within 4 px', press(), [3, -2.6], false, false, 'click'],
    ['a mouse exactly 4 px away', press(), [4, 0], false, false, 'click'],
    ['a mouse beyond 4 px', press(), [4.1, 0], false, false, 'orbit'],
    ['a touch drag', press({ pointerType: 'touch' }), [0, 9], false, false, 'orbit'],
    ['the secondary button', press({ button: 2 }), [9, 0], false, false, 'pan'],
    ['the middle button', press({ button: 1 }), [9, 0], false, false, 'pan'],
    ['Shift and Alt held during the move', press(), [9, 0], true, true, 'pan'],
    ['Shift alone', press({ shiftKey: true }), [9, 0], true, false, 'orbit'],
    ['Ctrl held at the press', press({ ctrlKey: true }), [9, 0], false, false, 'box'],
    ['Cmd held at the press', press({ metaKey: true }), [9, 0], false, false, 'box'],
    ['a pen', press({ pointerType: 'pen' }), [9, 0], false, false, 'box'],
    ['a pen with its barrel button', press({ pointerType: 'pen', button: 2 }), [9, 0], false, false, 'pan'],
  ] as const)('%s becomes %s', (_, info, [dx, dy], shift, alt, kind) => {
    const gesture = pressGesture(info, [100, 100]);
    expect(gesture.kind).toBe('click');
    expect(classify(gesture, [100 + dx, 100 + dy], shift, alt)).toBe(kind);
  });

  it('keeps what it has become, even back within 4 px of its start', () => {
    const gesture = pressGesture(press({ ctrlKey: true }), [10, 10]);
    gesture.kind = classify(gesture, [30, 30], false, false);
    expect(classify(gesture, [11, 10], true, true)).toBe('box');
    gesture.kind = 'sculpt';
    expect(classify(gesture, [300, 10], false, false)).toBe('sculpt');
  });

  it('strokes with pressure 1 for a mouse or an event without pressure, else the event pressure', () => {
    expect([strokePressure('mouse', 0.5), strokePressure('pen', 0), strokePressure('pen', 0.3), strokePressure('touch', 1)]).toEqual([1, 1, 0.3, 1]);
  });

  it('spans a rectangle from corners in any order, its edges inside', () => {
    const rect = spanRect([50, 10], [20, 40]);
    expect(rect).toEqual({ left: 20, top: 10, right: 50, bottom: 40 });
    expect([[20, 10], [50, 40], [35, 25], [19.9, 25], [35, 40.1]].map((p) => insideRect(rect, p))).toEqual([true, true, true, false, false]);
  });
});
