import { describe, expect, it } from 'vitest';
import * as Cam from './OrbitCamera';

const base = (changes: Partial<Cam.OrbitCamera> = {}): Cam.OrbitCamera => ({ ...Cam.copyCamera(Cam.defaultCamera), ...changes });
const close = (actual: readonly number[], expected: readonly number[], digits = 9) =>
  expected.forEach((v, i) => expect(actual[i]).toBeCloseTo(v, digits));

describe('camera operations', () => {
  it('orbits keeping the sign of the remainder and clamping the pitch', () => {
    const cases: [number, number, number, number, number, number][] = [
      // yaw, pitch, dx, dy -> yaw, pitch
      [35, 25, 900, 0, -325, 25],
      [35, 25, -900, 0, 35, 25],
      [35, 25, 10, 5, 31, 27],
      [0, 80, 0, 100, 0, 89.9],
      [0, -80, 0, -100, 0, -89.9],
      [-350, 0, 50, 0, -10, 0],
    ];
    for (const [yaw, pitch, dx, dy, wantYaw, wantPitch] of cases) {
      const moved = Cam.orbit(base({ yawDegrees: yaw, pitchDegrees: pitch }), dx, dy);
      expect([moved.yawDegrees, moved.pitchDegrees]).toEqual([expect.closeTo(wantYaw, 9), expect.closeTo(wantPitch, 9)]);
    }
  });

  it('zooms within 5 .. 5000', () => {
    let camera = base();
    for (let i = 0; i < 100; i++) camera = Cam.zoom(camera, 1.5);
    expect(camera.distance).toBe(5000);
    for (let i = 0; i < 100; i++) camera = Cam.zoom(camera, 0.5);
    expect(camera.distance).toBe(5);
    expect(Cam.zoom(base(), 0.5).distance).toBe(60);
  });

  it('pans the target along the screen axes by the pixel size at the target', () => {
    // looking from the front (yaw 0, pitch 0): right is +x, up is +z; one pixel is 2 d tan(22.5 deg) / h mm
    const camera = base({ yawDegrees: 0, pitchDegrees: 0, target: [1, 2, 3], distance: 100 });
    const s = (2 * 100 * Math.tan(Math.PI / 8)) / 400;
    close(Cam.pan(camera, 10, 20, 400).target, [1 - 10 * s, 2, 3 + 20 * s]);
    // a viewport height of 0 counts as 1
    close(Cam.pan(camera, 1, 0, 0).target, [1 - 2 * 100 * Math.tan(Math.PI / 8), 2, 3]);
  });

  it('frames a box from its centre and half diagonal, keeping the angles', () => {
    const camera = base({ yawDegrees: 10, pitchDegrees: 20 });
    const framed = Cam.frame(camera, [-10, -10, 0], [10, 10, 20]);
    expect(framed.target).toEqual([0, 0, 10]);
    expect(framed.distance).toBeCloseTo(((Math.sqrt(1200) / 2) / Math.sin(Math.PI / 8)) * 1.15, 9);
    expect([framed.yawDegrees, framed.pitchDegrees, framed.fovDegrees]).toEqual([10, 20, 45]);
    // a single point frames with radius 1, which is closer than the minimum distance
    expect(Cam.frame(camera, [5, 5, 5], [5, 5, 5])).toMatchObject({ target: [5, 5, 5], distance: 5 });
    expect(Cam.frame(camera, [0, 0, 0], [1e6, 0, 0]).distance).toBe(5000);
  });

  it('sets only yaw and pitch for the preset views', () => {
    const camera = base({ target: [1, 2, 3], distance: 77 });
    const views: [Cam.PresetView, number, number][] = [
      ['front', 0, 0], ['back', 180, 0], ['right', 90, 0], ['left', -90, 0], ['top', 0, 89.9], ['bottom', 0, -89.9], ['iso', 35, 25],
    ];
    for (const [name, yaw, pitch] of views) expect(Cam.view(camera, name)).toEqual({ ...camera, yawDegrees: yaw, pitchDegrees: pitch });
  });
});

describe('projection and picking rays', () => {
  const size: [number, number] = [800, 500];
  const cameras: [string, Cam.OrbitCamera][] = [
    ['default perspective', base()],
    ['turned perspective', base({ yawDegrees: -130, pitchDegrees: -40, target: [12, -7, 3], distance: 260, fovDegrees: 30 })],
    ['orthographic', base({ isOrthographic: true, yawDegrees: 70, pitchDegrees: 60 })],
  ];
  const points: Cam.Vec3[] = [[0, 0, 0], [10, -5, 20], [-30, 14, 2]];

  it.each(cameras)('%s: a projected point lies on the ray through its pixel', (_, camera) => {
    for (const point of points) {
      const [x, y, behind] = Cam.project(camera, point, ...size);
      expect(behind).toBe(0);
      const ray = Cam.pickRay(camera, x, y, ...size);
      expect(Math.hypot(...ray.direction)).toBeCloseTo(1, 12);
      const d: Cam.Vec3 = [point[0] - ray.origin[0], point[1] - ray.origin[1], point[2] - ray.origin[2]];
      const along = d[0] * ray.direction[0] + d[1] * ray.direction[1] + d[2] * ray.direction[2];
      expect(along).toBeGreaterThan(0);
      const off = Math.hypot(d[0] - along * ray.direction[0], d[1] - along * ray.direction[1], d[2] - along * ray.direction[2]);
      expect(off).toBeLessThan(1e-9);
    }
  });

  it.each(cameras)('%s: the view-projection matrix gives the projected pixel', (_, camera) => {
    const m = Cam.viewProjection(camera, ...size);
    for (const point of points) {
      const row = (r: number) => m[r]! * point[0] + m[4 + r]! * point[1] + m[8 + r]! * point[2] + m[12 + r]!;
      const [x, y] = Cam.project(camera, point, ...size);
      expect(((row(0) / row(3) + 1) / 2) * size[0]).toBeCloseTo(x, 9);
      expect(((1 - row(1) / row(3)) / 2) * size[1]).toBeCloseTo(y, 9);
      expect(row(2)).toBeCloseTo(row(3), 12);
    }
  });

  it('puts the target at the centre and marks points behind the eye', () => {
    const camera = base();
    close(Cam.project(camera, camera.target, ...size), [400, 250, 0]);
    const { eye, forward } = Cam.cameraBasis(camera);
    const behind: Cam.Vec3 = [eye[0] - forward[0] * 10, eye[1] - forward[1] * 10, eye[2] - forward[2] * 10];
    expect(Cam.project(camera, behind, ...size)[2]).toBe(2);
    // the centre ray of the default camera runs from the eye straight at the target
    const ray = Cam.pickRay(camera, 400, 250, ...size);
    close(ray.origin, eye);
    close(ray.direction, forward);
  });

  it('starts an orthographic ray far behind the view plane, along the view direction', () => {
    const camera = base({ isOrthographic: true, yawDegrees: 0, pitchDegrees: 0, target: [0, 0, 0], distance: 100 });
    const ray = Cam.pickRay(camera, 400, 250, ...size);
    close(ray.origin, [0, -(100 * 20 + 10000), 0]);
    close(ray.direction, [0, 1, 0]);
    const text = JSON.parse(Cam.pickCamera(camera, 400, 250, ...size)) as Record<string, unknown>;
    expect(Object.keys(text).sort()).toEqual(
      ['eye', 'forward', 'height', 'ortho', 'orthoBack', 'rayDirection', 'rayOrigin', 'viewProj', 'width'].sort(),
    );
    expect(text).toMatchObject({ width: 800, height: 500, ortho: true, orthoBack: 12000 });
    expect(text.viewProj).toHaveLength(16);
  });
});

describe('camera text', () => {
  it('writes the default camera in key order with integers', () => {
    expect(Cam.cameraText(base())).toBe(
      '{"distance":120,"fovDegrees":45,"isOrthographic":false,"pitchDegrees":25,"target":[0,0,10],"yawDegrees":35}',
    );
  });

  it.each([
    [0.1, '0.1'],
    [-325, '-325'],
    [1 / 3, '0.33333334'],
    [89.9, '89.9'],
    [1e-7, '1e-7'],
    [123456.789, '123456.79'],
  ])('writes %s as the shortest text of its 32-bit float: %s', (value, text) => {
    expect(Cam.float32Text(value)).toBe(text);
    expect(Math.fround(Number(text))).toBe(Math.fround(value));
  });

  it('reads back what it wrote, as 32-bit floats', () => {
    const camera = base({ target: [1.5, -2.25, 1 / 3], distance: 333.3, yawDegrees: 0.1, pitchDegrees: -12.7, fovDegrees: 60, isOrthographic: true });
    const read = Cam.parseCameraText(Cam.cameraText(camera));
    expect(read).toEqual({
      target: [1.5, -2.25, 0.33333334],
      distance: 333.3,
      yawDegrees: 0.1,
      pitchDegrees: -12.7,
      fovDegrees: 60,
      isOrthographic: true,
    });
    expect(Cam.cameraText(read!)).toBe(Cam.cameraText(camera));
  });

  it.each([
    ['not JSON', '{distance:1'],
    ['no target', '{"distance":100}'],
    ['a target that is not a list', '{"distance":100,"target":{"x":1}}'],
    ['a distance that is not a number', '{"distance":"100","target":[0,0,0]}'],
    ['a list', '[1,2,3]'],
    ['null', 'null'],
  ])('ignores a stored camera with %s', (_, text) => {
    expect(Cam.parseCameraText(text)).toBeNull();
  });

  it('fills missing fields from the defaults and clamps the distance', () => {
    expect(Cam.parseCameraText('{"distance":1,"target":[4,5,6]}')).toEqual({ ...base(), target: [4, 5, 6], distance: 5 });
    expect(Cam.parseCameraText('{"distance":1e9,"target":[],"yawDegrees":"x"}')).toEqual({ ...base(), distance: 5000 });
  });
});
