// Hand-built render projects for the renderer's browser tests: a few primitive meshes made here (so the
// tests need no core) and the project text the engine reads.

export interface TestMesh {
  positions: number[];
  faces: number[][];
  smoothShading: boolean;
}

export interface TestMaterial {
  name: string;
  /** sRGB, 0 .. 1. */
  color: readonly [number, number, number];
  metallic: number;
  roughness: number;
}

export interface TestObject {
  id: string;
  mesh: TestMesh;
  position: readonly [number, number, number];
  material: TestMaterial;
}

export const materials = {
  clay: { name: 'Clay', color: [0xe9 / 255, 0xc9 / 255, 0xa8 / 255], metallic: 0, roughness: 0.6 },
  bluePlastic: { name: 'Blue plastic', color: [0.2, 0.42, 0.85], metallic: 0, roughness: 0.3 },
  gold: { name: 'Gold', color: [1.0, 0.78, 0.34], metallic: 1, roughness: 0.25 },
} satisfies Record<string, TestMaterial>;

/**
 * An axis-aligned box with its base on z = 0, centred on x = y = 0, flat-shaded, six quads wound
 * counter-clockwise seen from outside:
 *
 *      7-----6        z
 *     /|    /|        |  y
 *    4-----5 |        | /
 *    | 3---|-2        |/
 *    |/    |/         +---- x
 *    0-----1
 */
export function boxMesh(sx: number, sy: number, sz: number): TestMesh {
  const x = sx / 2;
  const y = sy / 2;
  const positions = [-x, -y, 0, x, -y, 0, x, y, 0, -x, y, 0, -x, -y, sz, x, -y, sz, x, y, sz, -x, y, sz];
  const faces = [
    [0, 3, 2, 1],
    [4, 5, 6, 7],
    [0, 1, 5, 4],
    [1, 2, 6, 5],
    [2, 3, 7, 6],
    [3, 0, 4, 7],
  ];
  return { positions, faces, smoothShading: false };
}

/** A sphere of the given radius resting on z = 0: a pole vertex at each end, quads between, fans at the poles. */
export function sphereMesh(radius: number, segments: number, rings: number): TestMesh {
  const positions = [0, 0, 0];
  for (let r = 1; r < rings; r++) {
    const theta = (Math.PI * r) / rings;
    for (let s = 0; s < segments; s++) {
      const phi = (2 * Math.PI * s) / segments;
      positions.push(radius * Math.sin(theta) * Math.cos(phi), radius * Math.sin(theta) * Math.sin(phi), radius - radius * Math.cos(theta));
    }
  }
  const top = positions.length / 3;
  positions.push(0, 0, 2 * radius);
  const at = (r: number, s: number) => 1 + (r - 1) * segments + (s % segments);
  const faces: number[][] = [];
  for (let s = 0; s < segments; s++) faces.push([0, at(1, s + 1), at(1, s)]);
  for (let r = 1; r < rings - 1; r++) for (let s = 0; s < segments; s++) faces.push([at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)]);
  for (let s = 0; s < segments; s++) faces.push([at(rings - 1, s), at(rings - 1, s + 1), top]);
  return { positions, faces, smoothShading: true };
}

/** A torus around the z axis lying on z = 0: ring radius major, tube radius minor. */
export function torusMesh(major: number, minor: number, segments: number, sides: number): TestMesh {
  const positions: number[] = [];
  for (let s = 0; s < segments; s++) {
    const u = (2 * Math.PI * s) / segments;
    for (let k = 0; k < sides; k++) {
      const v = (2 * Math.PI * k) / sides;
      const r = major + minor * Math.cos(v);
      positions.push(r * Math.cos(u), r * Math.sin(u), minor + minor * Math.sin(v));
    }
  }
  const at = (s: number, k: number) => (s % segments) * sides + (k % sides);
  const faces: number[][] = [];
  for (let s = 0; s < segments; s++) for (let k = 0; k < sides; k++) faces.push([at(s, k), at(s + 1, k), at(s + 1, k + 1), at(s, k + 1)]);
  return { positions, faces, smoothShading: true };
}

function objectJson(o: TestObject): unknown {
  const [r, g, b] = o.material.color;
  return {
    id: { rawValue: o.id },
    isLocked: false,
    isVisible: true,
    material: { baseColor: { a: 1, b, g, r }, metallic: o.material.metallic, name: o.material.name, roughness: o.material.roughness },
    mesh: o.mesh,
    modifiers: [],
    name: o.id,
    transform: { position: [...o.position], rotation: [0, 0, 0, 1], scale: [1, 1, 1] },
  };
}

/** The render project of the objects, as the engine's openProject reads it. */
export function projectText(objects: TestObject[]): string {
  return JSON.stringify({
    appVersion: '0.1.0',
    createdAt: '2026-03-14T09:26:53Z',
    formatVersion: 1,
    modifiedAt: '2026-03-14T09:30:00Z',
    scene: { objects: objects.map(objectJson) },
    selection: { elements: { edges: [], faces: [], vertices: [] }, objects: [] },
  });
}

/** The studio scene: a clay cube, a blue plastic sphere and a gold torus side by side on the ground. */
export function studioScene(): TestObject[] {
  return [
    { id: 'CUBE', mesh: boxMesh(24, 24, 24), position: [-34, 6, 0], material: materials.clay },
    { id: 'SPHERE', mesh: sphereMesh(14, 96, 48), position: [0, -4, 0], material: materials.bluePlastic },
    { id: 'TORUS', mesh: torusMesh(13, 5, 96, 48), position: [34, 6, 0], material: materials.gold },
  ];
}

/** The camera as the engine's setCamera reads it. */
export function cameraText(camera: {
  target: readonly [number, number, number];
  distance: number;
  yawDegrees: number;
  pitchDegrees: number;
  fovDegrees?: number;
  isOrthographic?: boolean;
}): string {
  const { target, distance, yawDegrees, pitchDegrees, fovDegrees = 45, isOrthographic = false } = camera;
  return JSON.stringify({ target: [...target], distance, yawDegrees, pitchDegrees, fovDegrees, isOrthographic });
}
