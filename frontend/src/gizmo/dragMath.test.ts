import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import * as Cam from '../viewport/OrbitCamera';
import {
  axisMoveAmount,
  dragStart,
  dragStep,
  gizmoLayout,
  ringPoints,
  rotationDegrees,
  scaleFactor,
  type GizmoLayout,
  type Vec3,
} from './dragMath';

// A hand-made layout: pivot at (100, 100), handles 10 mm long; X runs right at 10 px/mm, Y up and to the
// left at 5 px/mm, Z straight up at 8 px/mm.
const layout: GizmoLayout = {
  pivot: [100, 100],
  length: 10,
  axes: [
    { end: [200, 100], pixelsPerMm: 10 },
    { end: [100 - 30, 100 - 40], pixelsPerMm: 5 },
    { end: [100, 20], pixelsPerMm: 8 },
  ],
};

const context = (over: Partial<{ snap: boolean; shift: boolean; camera: Cam.OrbitCamera }> = {}) => ({
  camera: Cam.copyCamera(Cam.defaultCamera),
  canvasHeight: 600,
  snap: true,
  shift: false,
  ...over,
});

describe('moving along an axis handle', () => {
  it.each([
    ['snapping to whole millimetres', true, false, 7],
    ['snapping to 5 mm with Shift', true, true, 5],
    ['not snapping', false, false, 7.4],
    ['not snapping, Shift ignored', false, true, 7.4],
  ])('7.4 mm of pointer travel along X moves 7.4 mm rounded by %s', (_, snap, shift, expected) => {
    const drag = dragStart('move', 0, [1, 2, 3], layout, [150, 100]);
    const step = dragStep(drag, [150 + 74, 100 + 30], context({ snap, shift }));
    expect(step.description.pivot).toEqual([1, 2, 3]);
    expect(step.description.translate![0]).toBeCloseTo(expected, 10);
    expect(step.description.translate!.slice(1)).toEqual([0, 0]);
    expect(step.label).toBe(`Δx ${expected.toFixed(1)} mm`);
  });

  it('follows the axis on screen: along Y, pointer travel across the axis counts for nothing', () => {
    // the Y axis runs along (-0.6, -0.8) on screen at 5 px/mm
    expect(axisMoveAmount(layout, 1, -6 * 5, -8 * 5, 0)).toBeCloseTo(10, 10);
    expect(axisMoveAmount(layout, 1, 8 * 5, -6 * 5, 0)).toBeCloseTo(0, 10);
    expect(axisMoveAmount(layout, 2, 0, 80, 1)).toBe(-10);
  });

  it('stays within half a step of the unsnapped amount and on the step (property)', () => {
    fc.assert(
      fc.property(fc.double({ min: -2000, max: 2000, noNaN: true }), fc.double({ min: -2000, max: 2000, noNaN: true }), fc.constantFrom(1, 5), (dx, dy, step) => {
        const raw = axisMoveAmount(layout, 0, dx, dy, 0);
        const snapped = axisMoveAmount(layout, 0, dx, dy, step);
        expect(Math.abs(snapped - raw)).toBeLessThanOrEqual(step / 2 + 1e-9);
        expect(Math.abs(snapped / step - Math.round(snapped / step))).toBeLessThan(1e-9);
      }),
    );
  });

  it('gives nothing, not NaN, along an axis that points straight at the viewer', () => {
    const flat: GizmoLayout = { ...layout, axes: [{ end: [100, 100], pixelsPerMm: 0 }, ...layout.axes.slice(1)] };
    expect(axisMoveAmount(flat, 0, 40, 40, 1)).toBe(0);
  });
});

describe('the free move', () => {
  it('follows the screen: dragging straight up on the top view moves along +Y', () => {
    const camera = Cam.view(Cam.copyCamera(Cam.defaultCamera), 'top');
    const drag = dragStart('move', 'free', [0, 0, 10], layout, [300, 300]);
    const s = (2 * camera.distance * Math.tan(Math.PI / 8)) / 600;
    const snapped = dragStep(drag, [300, 200], context({ camera }));
    expect(snapped.description.translate).toEqual([0, Math.round(100 * s), 0]);
    expect(snapped.label).toBe(`Δ 0.0, ${Math.round(100 * s).toFixed(1)}, 0.0 mm`);
    const free = dragStep(drag, [300, 200], context({ camera, snap: false }));
    const [x, y, z] = free.description.translate!;
    expect(x).toBeCloseTo(0, 10);
    expect(y).toBeCloseTo(100 * s, 3);
    expect(Math.abs(z)).toBeLessThan(0.2);
    // and to the right along +X
    expect(dragStep(drag, [400, 300], context({ camera, snap: false })).description.translate![0]).toBeCloseTo(100 * s, 10);
  });

  it('snaps every component to 5 mm with Shift', () => {
    const drag = dragStart('move', 'free', [0, 0, 0], layout, [0, 0]);
    const { translate } = dragStep(drag, [123, -77], context({ shift: true })).description;
    for (const v of translate!) expect(Math.abs(v / 5 - Math.round(v / 5))).toBeLessThan(1e-12);
  });
});

describe('rotating', () => {
  const deg = (d: number) => (d * Math.PI) / 180;

  it('snaps to 15 degree steps and reads a drag across the far side as -180 .. 180', () => {
    expect(rotationDegrees(deg(52), 0, false, true)).toBe(45);
    expect(rotationDegrees(deg(53), 0, false, true)).toBe(60);
    expect(rotationDegrees(deg(52), 0, false, false)).toBeCloseTo(52, 10);
    // from 170 degrees across the pivot's far side to -170: 20 degrees, not -340
    expect(rotationDegrees(deg(-170), deg(170), false, false)).toBeCloseTo(20, 10);
    // three quarters of a turn reads as a quarter turn the other way, never 270
    expect(rotationDegrees(deg(270), 0, false, false)).toBeCloseTo(-90, 10);
    expect(rotationDegrees(deg(30), 0, true, true)).toBe(-30);
  });

  it('stays within -180 .. 180 and on 15 degree steps with snapping (property)', () => {
    fc.assert(
      fc.property(fc.double({ min: -Math.PI, max: Math.PI, noNaN: true }), fc.double({ min: -Math.PI, max: Math.PI, noNaN: true }), fc.boolean(), (a, a0, toward) => {
        const free = rotationDegrees(a, a0, toward, false);
        const snapped = rotationDegrees(a, a0, toward, true);
        expect(free).toBeGreaterThanOrEqual(-180);
        expect(free).toBeLessThanOrEqual(180);
        expect(Math.abs(snapped % 15)).toBe(0);
        expect(Math.abs(snapped - free)).toBeLessThanOrEqual(7.5 + 1e-9);
      }),
    );
  });

  it('turns the ring around the dragged axis, against the screen turn when the axis faces the viewer', () => {
    // the default camera looks down on the plate: +Z points towards the viewer
    const drag = dragStart('rotate', 2, [0, 0, 0], layout, [150, 100]);
    // the pointer goes a quarter turn anticlockwise on screen (y grows downwards)
    const step = dragStep(drag, [100, 50], context());
    expect(step.description.rotateAxis).toEqual([0, 0, 1]);
    expect(step.description.radians).toBeCloseTo(Math.PI / 2, 12);
    expect(step.label).toBe('Z 90°');
    // seen from below, the same screen turn is the other way round
    const below = { ...Cam.copyCamera(Cam.defaultCamera), pitchDegrees: -30 };
    expect(dragStep(drag, [100, 50], context({ camera: below })).label).toBe('Z -90°');
  });
});

describe('scaling', () => {
  it('never goes below 0.01, or 0.1 with snapping, when dragged onto the pivot', () => {
    expect(scaleFactor(0, 50, false)).toBe(0.01);
    expect(scaleFactor(0, 50, true)).toBe(0.1);
    expect(scaleFactor(0.2, 50, false)).toBe(0.01);
    expect(scaleFactor(72, 50, false)).toBeCloseTo(1.44, 12);
    expect(scaleFactor(72, 50, true)).toBe(1.4);
  });

  it('scales one axis by its handle and all three by the centre, from a start radius of at least 4 px', () => {
    const axis = dragStart('scale', 1, [0, 0, 0], layout, [100, 60]);
    const step = dragStep(axis, [100, 40], context({ snap: false }));
    expect(step.description.scale).toEqual([1, 1.5, 1]);
    expect(step.label).toBe('Scale 1.50×');
    const free = dragStart('scale', 'free', [0, 0, 0], layout, [101, 100]);
    expect(free.startRadius).toBe(4);
    expect(dragStep(free, [108, 100], context()).description.scale).toEqual([2, 2, 2]);
  });
});

describe('the handles on screen', () => {
  const size = [800, 600] as const;
  const project = (camera: Cam.OrbitCamera) => (p: Vec3) => Cam.project(camera, p, size[0], size[1]);

  it('are 0.18 of the camera distance long, with each axis measured in pixels per millimetre', () => {
    const camera = Cam.view(Cam.copyCamera(Cam.defaultCamera), 'front');
    const result = gizmoLayout(camera, [0, 0, 10], project(camera))!;
    expect(result.length).toBeCloseTo(120 * 0.18, 12);
    expect(result.pivot[0]).toBeCloseTo(400, 9);
    expect(result.pivot[1]).toBeCloseTo(300, 9);
    const [x, y, z] = result.axes as [GizmoLayout['axes'][0], GizmoLayout['axes'][0], GizmoLayout['axes'][0]];
    // seen from the front: X to the right, Z up, Y straight away from the viewer
    expect(x.end[0]).toBeGreaterThan(400);
    expect(z.end[1]).toBeLessThan(300);
    expect(y.pixelsPerMm).toBeCloseTo(0, 9);
    expect(x.pixelsPerMm).toBeCloseTo(Math.hypot(x.end[0] - 400, x.end[1] - 300) / result.length, 12);
  });

  it('are not drawn when the pivot lies behind the eye', () => {
    const camera = Cam.copyCamera(Cam.defaultCamera);
    const behind = Cam.cameraBasis(camera).eye.map((v, i) => v - Cam.cameraBasis(camera).forward[i]! * 10) as Vec3;
    expect(gizmoLayout(camera, behind, project(camera))).toBeNull();
  });

  it('ring: 49 points closing on themselves at 0.8 of the handle length around the axis', () => {
    const ring = ringPoints([1, 2, 3], 0, 10);
    expect(ring).toHaveLength(49);
    expect(ring[0]).toEqual([1, 10, 3]);
    ring.forEach((p) => {
      expect(p[0]).toBe(1);
      expect(Math.hypot(p[1] - 2, p[2] - 3)).toBeCloseTo(8, 12);
    });
    const last = ring[48]!;
    [0, 1, 2].forEach((i) => expect(last[i]).toBeCloseTo(ring[0]![i]!, 12));
    expect(ring[12]![2]).toBeCloseTo(11, 12); // a quarter turn: from the next axis (Y) to the one after (Z)
  });
});
