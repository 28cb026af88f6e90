// Our exported files read back by readers this project did not write: the glTF validator, three.js's
// loaders, Python's zip reader, admesh (STL) and lib3mf (3MF). The files are made by the real core, once
// natively (glyptane-cli) and once as core.wasm (tools/core-call.mjs), from one call script: open a
// small project, add two primitives, export every format.
//
// The scene (the project file is written below):
//   Cube   20 mm cube, material Red (opaque)           8 vertices, 12 triangles
//   Rows   cube with an array modifier of 3, Clay      24 vertices, 36 triangles (three closed cubes)
//   Child  cube, child of Cube, turned 30 degrees about z and mirrored in x, Red
//                                                       8 vertices, 12 triangles
//   Hidden cube, not visible, Clay                     exported only when listed
//   Sphere 32 x 16, smooth, material Red at alpha 0.5  482 vertices, 960 triangles
//   Torus  32 x 16, smooth, Clay                       512 vertices, 1024 triangles
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DOMParser } from 'linkedom';
import * as THREE from 'three';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import { MTLLoader } from 'three/examples/jsm/loaders/MTLLoader.js';
import { ThreeMFLoader } from 'three/examples/jsm/loaders/3MFLoader.js';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { USDLoader } from 'three/examples/jsm/loaders/USDLoader.js';
// @ts-expect-error: the validator ships no type declarations
import * as gltfValidator from 'gltf-validator';

// the 3MF loader parses XML with the page's DOMParser, which Node lacks
(globalThis as { DOMParser?: unknown }).DOMParser = DOMParser;

const root = fileURLToPath(new URL('../../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const runner = join(root, 'tools/core-call.mjs');

const RED = { name: 'Red', baseColor: { r: 1, g: 0, b: 0, a: 1 }, metallic: 0, roughness: 0.5 };
const CLAY = { name: 'Clay', baseColor: { r: 233 / 255, g: 201 / 255, b: 168 / 255, a: 1 }, metallic: 0, roughness: 0.6 };
const GLASS = { name: 'Red', baseColor: { r: 0.8, g: 0.1, b: 0.1, a: 0.5 }, metallic: 0, roughness: 0.3 };
const HIDDEN_ID = 'AAAAAAAA-0000-4000-8000-000000000004';

function cubeMesh() {
  return {
    faces: [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]],
    positions: [-10, -10, -10, 10, -10, -10, 10, 10, -10, -10, 10, -10, -10, -10, 10, 10, -10, 10, 10, 10, 10, -10, 10, 10],
    smoothShading: false,
  };
}

function sceneObject(n: number, name: string, material: object, extra: object = {}) {
  return {
    id: { rawValue: `AAAAAAAA-0000-4000-8000-00000000000${n}` }, isLocked: false, isVisible: true, material,
    mesh: cubeMesh(), modifiers: [], name,
    transform: { position: [25 * n, 0, 10], rotation: [0, 0, 0, 1], scale: [1, 1, 1] }, ...extra,
  };
}

function projectFile(): string {
  const half = Math.PI / 12; // 30 degrees about z
  const objects = [
    sceneObject(1, 'Cube', RED),
    sceneObject(2, 'Rows', CLAY, {
      modifiers: [{ id: 'AAAAAAAA-0000-4000-8000-0000000000AA', isEnabled: true, modifier: { array: { _0: {
        constantOffset: [0, 0, 0], count: 3, relativeOffset: [0, 1.5, 0], useRelative: true } } } }],
    }),
    sceneObject(3, 'Child', RED, {
      parent: { rawValue: 'AAAAAAAA-0000-4000-8000-000000000001' },
      transform: { position: [0, 40, 0], rotation: [0, 0, Math.sin(half), Math.cos(half)], scale: [-1, 1, 1] },
    }),
    sceneObject(4, 'Hidden', CLAY, { isVisible: false }),
  ];
  return JSON.stringify({
    appVersion: '0.1.0', createdAt: 0, formatVersion: 1, modifiedAt: '2026-01-01T00:00:00Z', scene: { objects },
    selection: { elements: { edges: [], faces: [], vertices: [] }, objects: [] },
  });
}

const EXPORTS: Record<string, object> = {
  stl: { format: 'stl' },
  obj: { format: 'obj', fileName: 'Scene' },
  '3mf': { format: '3mf' },
  glb: { format: 'glb' },
  usdz: { format: 'usdz' },
  hiddenStl: { format: 'stl', objects: [HIDDEN_ID], fileName: 'Hidden' },
  mergedGlb: { format: 'glb', merge: true },
};

function callScript(projectPath: string): string {
  const primitive = (kind: string, position: number[], material: object) => ({
    name: 'apply',
    args: { command: JSON.stringify({ addPrimitive: { _0: { kind, size: kind === 'torus' ? [32, 32, 8] : [20, 20, 20],
      segments: 32, rings: 16 }, position, material } }) },
  });
  const lines: object[] = [
    { name: 'openProjectData', binFile: projectPath },
    primitive('sphere', [0, -40, 10], GLASS),
    primitive('torus', [50, -40, 4], CLAY),
    ...Object.values(EXPORTS).map((request) => ({ name: 'exportFiles', args: { command: JSON.stringify(request) } })),
  ];
  return lines.map((line) => JSON.stringify(line)).join('\n') + '\n';
}

type Files = Map<string, Buffer>; // file name -> bytes

// Runs the script and cuts each export's bytes into its files by "sizes".
function produce(command: string, args: string[], dir: string): Record<string, Files> {
  const projectPath = join(dir, 'scene.glypt');
  writeFileSync(projectPath, projectFile());
  const bytesDir = join(dir, 'bytes');
  mkdirSync(bytesDir);
  const output = execFileSync(command, [...args, '--bytes-dir', bytesDir], { input: callScript(projectPath), cwd: root,
    maxBuffer: 1 << 28 }).toString('utf8').split('\n').filter((line) => line !== '');
  const answers = output.map((line) => JSON.parse(line));
  expect(answers.slice(0, 3).map((a) => a.ok)).toEqual([true, true, true]);
  const result: Record<string, Files> = {};
  Object.keys(EXPORTS).forEach((label, i) => {
    const line = i + 4;
    const answer = answers[line - 1];
    expect(answer.ok, JSON.stringify(answer)).toBe(true);
    const bytes = readFileSync(join(bytesDir, `${line}.bin`));
    const files: Files = new Map();
    let at = 0;
    answer.names.forEach((name: string, k: number) => {
      files.set(name, bytes.subarray(at, at + answer.sizes[k]));
      writeFileSync(join(dir, `${label}-${name}`), bytes.subarray(at, at + answer.sizes[k]));
      at += answer.sizes[k];
    });
    expect(at).toBe(bytes.length);
    result[label] = files;
  });
  return result;
}

function arrayBuffer(bytes: Buffer): ArrayBuffer {
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

function file(files: Files | undefined, name: string): Buffer {
  const bytes = files?.get(name);
  if (!bytes) throw new Error(`no file ${name}`);
  return bytes;
}

// name, vertex count and index count (or null) of every mesh below a loaded object, in order
function meshes(object: THREE.Object3D): [string, number, number | null][] {
  const found: [string, number, number | null][] = [];
  object.traverse((o) => {
    const mesh = o as THREE.Mesh;
    if (mesh.isMesh) found.push([mesh.name, mesh.geometry.attributes.position!.count, mesh.geometry.index?.count ?? null]);
  });
  return found;
}

// admesh's "Original" column: the counts before any repair
function admesh(path: string): Record<string, number> {
  const text = execFileSync('admesh', [path]).toString('utf8');
  const value = (label: string) => {
    const match = new RegExp(`${label}\\s*:\\s*(\\d+)`).exec(text);
    if (!match) throw new Error(`admesh printed no "${label}":\n${text}`);
    return Number(match[1]);
  };
  return {
    facets: value('Number of facets'), oneEdge: value('Facets with 1 disconnected edge'),
    twoEdges: value('Facets with 2 disconnected edges'), threeEdges: value('Facets with 3 disconnected edges'),
    parts: value('Number of parts'), degenerate: value('Degenerate facets'), edgesFixed: value('Edges fixed'),
    reversed: value('Facets reversed'), backwards: value('Backwards edges'), normalsFixed: value('Normals fixed'),
  };
}

const ZIP_LISTING = `
import json, struct, sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
members = []
with open(sys.argv[1], "rb") as raw:
    for info in archive.infolist():
        raw.seek(info.header_offset)
        header = raw.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        members.append({"name": info.filename, "method": info.compress_type, "size": info.file_size,
                        "dataOffset": info.header_offset + 30 + name_length + extra_length})
print(json.dumps({"badMember": archive.testzip(), "members": members}))
`;

function zipListing(path: string): { badMember: string | null; members: { name: string; method: number; size: number;
  dataOffset: number }[] } {
  return JSON.parse(execFileSync('python3', ['-c', ZIP_LISTING, path]).toString('utf8'));
}

let work = '';
let checker = '';
const produced: Record<string, Record<string, Files>> = {};

beforeAll(() => {
  work = mkdtempSync(join(tmpdir(), 'export-readers-'));
  for (const [build, command, args] of [['native', cli, ['call']], ['wasm', 'node', [runner]]] as const) {
    const dir = join(work, build);
    mkdirSync(dir);
    produced[build] = produce(command, [...args], dir);
  }
  checker = join(work, 'check-3mf');
  execFileSync('g++', ['-std=c++17', '-O1', '-o', checker, join(root, 'core/exchange/tests/readers/check-3mf.cc'),
    '-I/usr/include/lib3mf', '-l3MF']);
});

afterAll(() => {
  if (work) rmSync(work, { recursive: true, force: true });
});

const VISIBLE_TRIANGLES = 12 + 36 + 12 + 960 + 1024;

describe.each(['native', 'wasm'])('exports of the %s core', (build) => {
  const exports = () => produced[build]!;
  const path = (label: string, name: string) => join(work, build, `${label}-${name}`);

  it('STL: three.js reads every triangle; admesh finds closed parts with agreeing normals', () => {
    const geometry = new STLLoader().parse(arrayBuffer(file(exports().stl, 'Model.stl')));
    expect(geometry.attributes.position!.count).toBe(3 * VISIBLE_TRIANGLES);
    expect(admesh(path('stl', 'Model.stl'))).toEqual({
      facets: VISIBLE_TRIANGLES, oneEdge: 0, twoEdges: 0, threeEdges: 0, parts: 7, degenerate: 0, edgesFixed: 0,
      reversed: 0, backwards: 0, normalsFixed: 0,
    });
    // a hidden object is exported when it is listed
    expect(admesh(path('hiddenStl', 'Hidden.stl'))).toMatchObject({ facets: 12, oneEdge: 0, parts: 1, backwards: 0 });
  });

  it('OBJ and MTL: three.js reads every object with its material', () => {
    const objects = exports().obj!;
    expect([...objects.keys()]).toEqual(['Scene.obj', 'Scene.mtl']);
    const materials = new MTLLoader().parse(file(objects, 'Scene.mtl').toString('utf8'), '');
    materials.preload();
    const group = new OBJLoader().setMaterials(materials).parse(file(objects, 'Scene.obj').toString('utf8'));
    expect(meshes(group)).toEqual([['Cube', 36, null], ['Rows', 108, null], ['Child', 36, null], ['Sphere', 2880, null],
      ['Torus', 3072, null]]);
    const named: [string, string, number, boolean][] = [];
    group.traverse((o) => {
      const mesh = o as THREE.Mesh;
      const material = mesh.material as THREE.MeshPhongMaterial;
      if (mesh.isMesh) named.push([mesh.name, material.name, material.opacity, material.transparent]);
    });
    expect(named).toEqual([['Cube', 'Red', 1, false], ['Rows', 'Clay', 1, false], ['Child', 'Red', 1, false],
      ['Sphere', 'Red_2', 0.5, true], ['Torus', 'Clay', 1, false]]);
  });

  it('3MF: the zip lists its parts with good CRCs; lib3mf and three.js read closed objects', () => {
    const listing = zipListing(path('3mf', 'Model.3mf'));
    expect(listing.badMember).toBeNull();
    expect(listing.members.map((m) => [m.name, m.method])).toEqual([['[Content_Types].xml', 0], ['_rels/.rels', 0],
      ['3D/3dmodel.model', 0]]);

    const report = execFileSync(checker, [path('3mf', 'Model.3mf')]).toString('utf8');
    expect(report).toBe('warnings 0\n' +
      'material Red #FF0000FF\nmaterial Clay #E9C9A8FF\nmaterial Red #CC1A1A80\n' +
      'object Cube 8 12 1\nobject Rows 24 36 1\nobject Child 8 12 1\nobject Sphere 482 960 1\nobject Torus 512 1024 1\n');

    const group = new ThreeMFLoader().parse(arrayBuffer(file(exports()['3mf'], 'Model.3mf')));
    expect(meshes(group).map(([, vertices]) => vertices)).toEqual([36, 108, 36, 2880, 3072]);
  });

  it('GLB: the validator reports nothing; three.js reads every node', async () => {
    for (const [label, expected] of [
      ['glb', [['Cube', 36, 36], ['Rows', 108, 108], ['Child', 36, 36], ['Sphere', 482, 2880], ['Torus', 512, 3072]]],
      ['mergedGlb', [['Model', 3 * VISIBLE_TRIANGLES, 3 * VISIBLE_TRIANGLES]]],
    ] as const) {
      const bytes = file(exports()[label], 'Model.glb');
      const report = await gltfValidator.validateBytes(new Uint8Array(bytes));
      expect(report.issues.numErrors, JSON.stringify(report.issues.messages)).toBe(0);
      expect(report.issues.numWarnings, JSON.stringify(report.issues.messages)).toBe(0);
      const gltf = await new Promise<{ scene: THREE.Object3D }>((resolve, reject) =>
        new GLTFLoader().parse(arrayBuffer(bytes), '', resolve, reject));
      expect(meshes(gltf.scene)).toEqual(expected);
    }
  });

  it('USDZ: the zip holds the aligned layer; three.js reads every mesh', () => {
    const listing = zipListing(path('usdz', 'Model.usdz'));
    expect(listing.badMember).toBeNull();
    expect(listing.members.map((m) => [m.name, m.method])).toEqual([['model.usda', 0]]);
    expect(listing.members[0]!.dataOffset % 64).toBe(0);

    const scene = new USDLoader().parse(arrayBuffer(file(exports().usdz, 'Model.usdz')));
    expect(meshes(scene).map(([name, vertices]) => [name, vertices])).toEqual([['Cube', 36], ['Rows', 108], ['Child', 36],
      ['Sphere', 2880], ['Torus', 3072]]);
  });
});
