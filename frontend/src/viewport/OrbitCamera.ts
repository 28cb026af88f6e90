// The orbit camera both viewports share: a target point looked at from `distance` millimetres away, turned
// by yaw about Z and raised by pitch. Every operation returns a new camera. The projection, the picking
// rays and the view-projection matrix here are the engine viewport's; the fallback viewport derives its
// own from its scene camera.

export type Vec3 = [number, number, number];

export interface OrbitCamera {
  target: Vec3;
  distance: number;
  yawDegrees: number;
  pitchDegrees: number;
  fovDegrees: number;
  isOrthographic: boolean;
}

export interface Ray {
  origin: Vec3;
  direction: Vec3;
}

export const defaultCamera: Readonly<OrbitCamera> = Object.freeze({
  target: [0, 0, 10] as Vec3,
  distance: 120,
  yawDegrees: 35,
  pitchDegrees: 25,
  fovDegrees: 45,
  isOrthographic: false,
});

export const minDistance = 5;
export const maxDistance = 5000;
const maxPitch = 89.9;
const radians = Math.PI / 180;

export const presetViews = {
  front: [0, 0],
  back: [180, 0],
  right: [90, 0],
  left: [-90, 0],
  top: [0, 89.9],
  bottom: [0, -89.9],
  iso: [35, 25],
} as const satisfies Record<string, readonly [number, number]>;

export type PresetView = keyof typeof presetViews;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const scale = (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const normalize = (a: Vec3): Vec3 => {
  const length = Math.hypot(a[0], a[1], a[2]);
  return length > 0 ? scale(a, 1 / length) : [0, 0, 0];
};

export function copyCamera(c: OrbitCamera): OrbitCamera {
  return { ...c, target: [...c.target] };
}

/** The camera's frame: eye, forward, right, up and t = tan(field of view / 2). */
export function cameraBasis(c: OrbitCamera) {
  const y = c.yawDegrees * radians;
  const p = c.pitchDegrees * radians;
  const offset: Vec3 = [Math.cos(p) * Math.sin(y), -Math.cos(p) * Math.cos(y), Math.sin(p)];
  return {
    eye: add(c.target, scale(offset, c.distance)),
    forward: scale(offset, -1),
    right: [Math.cos(y), Math.sin(y), 0] as Vec3,
    up: [-Math.sin(p) * Math.sin(y), Math.sin(p) * Math.cos(y), Math.cos(p)] as Vec3,
    t: Math.tan((clamp(c.fovDegrees, 1, 170) * radians) / 2),
  };
}

export function orbit(c: OrbitCamera, dx: number, dy: number): OrbitCamera {
  return { ...copyCamera(c), yawDegrees: (c.yawDegrees - 0.4 * dx) % 360, pitchDegrees: clamp(c.pitchDegrees + 0.4 * dy, -maxPitch, maxPitch) };
}

export function pan(c: OrbitCamera, dx: number, dy: number, height: number): OrbitCamera {
  const { right, up, t } = cameraBasis(c);
  const s = (2 * c.distance * t) / Math.max(1, height);
  return { ...copyCamera(c), target: add(sub(c.target, scale(right, dx * s)), scale(up, dy * s)) };
}

export function zoom(c: OrbitCamera, factor: number): OrbitCamera {
  return { ...copyCamera(c), distance: clamp(c.distance * factor, minDistance, maxDistance) };
}

export function frame(c: OrbitCamera, min: Vec3, max: Vec3): OrbitCamera {
  const radius = Math.max(1, Math.hypot(max[0] - min[0], max[1] - min[1], max[2] - min[2]) / 2);
  const distance = clamp((radius / Math.sin((c.fovDegrees * radians) / 2)) * 1.15, minDistance, maxDistance);
  return { ...copyCamera(c), target: scale(add(min, max), 0.5), distance };
}

export function view(c: OrbitCamera, name: PresetView): OrbitCamera {
  const [yawDegrees, pitchDegrees] = presetViews[name];
  return { ...copyCamera(c), yawDegrees, pitchDegrees };
}

/** Screen position in CSS pixels of a world point; the third value is 0 in front of the eye, 2 behind it. */
export function project(c: OrbitCamera, point: Vec3, width: number, height: number): Vec3 {
  const { eye, forward, right, up, t } = cameraBasis(c);
  const a = width / height;
  let x: number;
  let y: number;
  let depth: number;
  if (c.isOrthographic) {
    const k = c.distance * t;
    const d = sub(point, c.target);
    x = dot(right, d) / (k * a);
    y = dot(up, d) / k;
    depth = 1;
  } else {
    const d = sub(point, eye);
    x = dot(right, d) / (t * a);
    y = dot(up, d) / t;
    depth = dot(forward, d);
  }
  return [((x / depth + 1) / 2) * width, ((1 - y / depth) / 2) * height, depth > 0 ? 0 : 2];
}

/** The column-major view-projection matrix whose rows are x', y', depth, depth of `project`. */
export function viewProjection(c: OrbitCamera, width: number, height: number): number[] {
  const { eye, forward, right, up, t } = cameraBasis(c);
  const a = width / height;
  let rows: [Vec3, number][];
  if (c.isOrthographic) {
    const k = c.distance * t;
    const rx = scale(right, 1 / (k * a));
    const ry = scale(up, 1 / k);
    rows = [[rx, -dot(rx, c.target)], [ry, -dot(ry, c.target)], [[0, 0, 0], 1], [[0, 0, 0], 1]];
  } else {
    const rx = scale(right, 1 / (t * a));
    const ry = scale(up, 1 / t);
    rows = [[rx, -dot(rx, eye)], [ry, -dot(ry, eye)], [forward, -dot(forward, eye)], [forward, -dot(forward, eye)]];
  }
  const m = new Array<number>(16).fill(0);
  rows.forEach(([v, w], row) => {
    m[row] = v[0];
    m[4 + row] = v[1];
    m[8 + row] = v[2];
    m[12 + row] = w;
  });
  return m;
}

/** How far behind the target an orthographic ray starts, so it sees everything in front of the view. */
export const orthoBack = (c: OrbitCamera) => c.distance * 20 + 10000;

/** The picking ray through the CSS pixel (x, y) of a canvas of the given size. */
export function pickRay(c: OrbitCamera, x: number, y: number, width: number, height: number): Ray {
  const { eye, forward, right, up, t } = cameraBasis(c);
  const a = width / height;
  const nx = (2 * x) / width - 1;
  const ny = 1 - (2 * y) / height;
  if (c.isOrthographic) {
    const k = c.distance * t;
    const onPlane = add(add(c.target, scale(right, nx * k * a)), scale(up, ny * k));
    return { origin: sub(onPlane, scale(forward, orthoBack(c))), direction: forward };
  }
  return { origin: eye, direction: normalize(add(add(forward, scale(right, nx * t * a)), scale(up, ny * t))) };
}

/** The `camera` argument of the core's element picking and box selection, as JSON text. */
export function pickCamera(c: OrbitCamera, x: number, y: number, width: number, height: number): string {
  const { eye, forward } = cameraBasis(c);
  const ray = pickRay(c, x, y, width, height);
  return JSON.stringify({
    viewProj: viewProjection(c, width, height),
    width,
    height,
    eye,
    forward,
    ortho: c.isOrthographic,
    orthoBack: orthoBack(c),
    rayOrigin: ray.origin,
    rayDirection: ray.direction,
  });
}

/** A number as a 32-bit float in its shortest text that reads back to the same float. */
export function float32Text(value: number): string {
  const f = Math.fround(value);
  if (!Number.isFinite(f)) return '0';
  if (Number.isInteger(f)) return String(f);
  for (let digits = 1; digits <= 9; digits++) {
    const text = f.toPrecision(digits);
    if (Math.fround(Number(text)) === f) return String(Number(text));
  }
  return String(f);
}

/** The camera as stored in a project: fixed key order, no spaces, 32-bit numbers. */
export function cameraText(c: OrbitCamera): string {
  const n = float32Text;
  return (
    `{"distance":${n(c.distance)},"fovDegrees":${n(c.fovDegrees)},"isOrthographic":${c.isOrthographic ? 'true' : 'false'},` +
    `"pitchDegrees":${n(c.pitchDegrees)},"target":[${c.target.map(n).join(',')}],"yawDegrees":${n(c.yawDegrees)}}`
  );
}

/** A stored camera, or null when the text is not one (no list `target` or no numeric `distance`). */
export function parseCameraText(text: string | null | undefined): OrbitCamera | null {
  if (typeof text !== 'string') return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  const { target, distance } = record;
  if (!Array.isArray(target) || typeof distance !== 'number' || !Number.isFinite(distance)) return null;
  const camera = copyCamera(defaultCamera);
  const number = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
  camera.target = [0, 1, 2].map((i) => number(target[i], defaultCamera.target[i] ?? 0)) as Vec3;
  camera.distance = clamp(distance, minDistance, maxDistance);
  camera.yawDegrees = number(record.yawDegrees, camera.yawDegrees);
  camera.pitchDegrees = number(record.pitchDegrees, camera.pitchDegrees);
  camera.fovDegrees = number(record.fovDegrees, camera.fovDegrees);
  if (typeof record.isOrthographic === 'boolean') camera.isOrthographic = record.isOrthographic;
  return camera;
}
