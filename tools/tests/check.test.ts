// glyptane-cli check on project files: the line per file, the exit status that gates files, --json, and
// --fix writing a repaired project or model (read back by the check itself and by admesh); and on the real
// models of geometry/tests/models, whose open and tangled edges must be those an independent count over the
// raw file finds, and whose repair, where every fault is fixable, admesh must read as closed and consistent.
//
// The projects are made by the native core from call scripts:
//   good.glypt    a 20 mm cube on the plate                                       Ready to print
//   sunken.glypt  a 20 mm cube, every face flipped, lowered 5 mm into the plate   Inside out, Below the plate
//   sheet.glypt   a 20 mm plane                                                   Has holes (not fixable)
//   empty.glypt   no object                                                       nothing to check
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const dir = mkdtempSync(join(tmpdir(), 'check-'));

const cube = (size: number[]) => ({ addPrimitive: { _0: { kind: 'cube', size, segments: 1, rings: 1 } } });
const plane = { addPrimitive: { _0: { kind: 'plane', size: [20, 20, 0], segments: 1, rings: 1 } } };
const ref = { rawValue: '@new1@' };
// the 20 mm cube with every face wound the wrong way round
const insideOut = {
  faces: [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]].map((f) => f.reverse()),
  positions: [-10, -10, -10, 10, -10, -10, 10, 10, -10, -10, 10, -10, -10, -10, 10, 10, -10, 10, 10, 10, 10, -10, 10, 10],
  smoothShading: false,
};

// Runs calls on a fresh core and saves the document as name.
function project(name: string, commands: object[]) {
  const lines = [{ name: 'new' }, ...commands.map((c) => ({ name: 'apply', args: { command: JSON.stringify(c) } })),
    { name: 'projectData' }].map((call) => JSON.stringify(call));
  const bytes = mkdtempSync(join(dir, 'bytes-'));
  execFileSync(cli, ['call', '--bytes-dir', bytes], { input: lines.join('\n') });
  const [file] = readdirSync(bytes);
  writeFileSync(join(dir, name), readFileSync(join(bytes, file!)));
  return join(dir, name);
}

function check(...args: string[]) {
  const result = spawnSync(cli, ['check', ...args]);
  return { status: result.status, lines: result.stdout.toString('utf8').trim().split('\n'), err: result.stderr.toString() };
}

let good = '';
let sunken = '';
let sheet = '';
let empty = '';
beforeAll(() => {
  good = project('good.glypt', [cube([20, 20, 20])]);
  sunken = project('sunken.glypt', [cube([20, 20, 20]), { setMesh: { _0: ref, _1: insideOut } },
    { translate: { _0: [ref], by: [0, 0, -5] } }]);
  sheet = project('sheet.glypt', [plane]);
  empty = project('empty.glypt', []);
});
afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe('glyptane-cli check', () => {
  it('prints one line per file and passes only when every file is printable', () => {
    expect(check(good)).toEqual({ status: 0, err: '',
      lines: [`${good}: Ready to print · 12 triangles · 8.00 cm³`] });
    const both = check(good, sunken, sheet, empty);
    expect(both.status).toBe(1);
    expect(both.lines).toEqual([
      `${good}: Ready to print · 12 triangles · 8.00 cm³`,
      `${sunken}: Check this before printing · 12 triangles · -8.00 cm³ · Inside out (fixable): The model is inside ` +
        'out. Fix automatically to flip it the right way round. · Below the plate (fixable): It dips 5 mm below the ' +
        'plate. Fix automatically will set it down on the plate.',
      `${sheet}: Check this before printing · 2 triangles · 0.00 cm³ · Has holes: This shape isn't closed: 4 open ` +
        'edges. Add a Solidify modifier to give this surface thickness, or fill the holes.',
      `${empty}: Nothing to check: no visible object has faces`,
    ]);
  });

  it('prints the raw reports with --json', () => {
    const result = check('--json', good, sunken);
    expect(result.status).toBe(1);
    const [first, second] = result.lines.map((line) => JSON.parse(line));
    expect(first).toEqual({ file: good, report: { area: 2400, bounds: { max: [10, 10, 20], min: [-10, -10, 0] },
      issues: [], plate: [220, 220, 250], printable: true, revision: 1, triangles: 12, volume: 8000 } });
    expect(second.report.issues.map((i: { kind: string }) => i.kind)).toEqual(['invertedNormals', 'belowGround']);
    expect(second.report.issues[1]).toEqual({ args: ['5'], canAutoFix: true, key: 'print.belowGround',
      kind: 'belowGround', severity: 'info' });
  });

  it('writes the repaired model with --fix and checks it', () => {
    const fixedProject = join(dir, 'fixed.glypt');
    const fixed = check('--fix', fixedProject, sunken);
    expect(fixed.status).toBe(0);
    expect(fixed.lines[1]).toBe(`${fixedProject}: Ready to print · 12 triangles · 8.00 cm³`);
    expect(check(fixedProject).status).toBe(0);

    const fixedSTL = join(dir, 'fixed.stl');
    expect(check('--fix', fixedSTL, sunken).status).toBe(0);
    const admesh = execFileSync('admesh', [fixedSTL]).toString('utf8');
    expect(admesh).toMatch(/Backwards edges\s*:\s*0\b/);
    expect(admesh).toMatch(/Facets with 1 disconnected edge\s*:\s*0\b/);
    expect(admesh).toMatch(/Number of facets\s*:\s*12\b/);
    expect(admesh).toMatch(/Min Z = +0\.0+, Max Z = +20\.0+/);

    const fixedOBJ = join(dir, 'fixed.obj');
    expect(check('--fix', fixedOBJ, sunken).status).toBe(0);
    expect(readFileSync(join(dir, 'fixed.mtl'), 'utf8')).toMatch(/^# Glyptane MTL export/);

    // holes are not fixed: the sheet is written as it is and still fails the gate
    const stillOpen = check('--fix', join(dir, 'sheet-fixed.stl'), sheet);
    expect(stillOpen.status).toBe(1);
    expect(stillOpen.lines[1]).toMatch(/Has holes/);
  });

  it('refuses what it cannot read or write, and a malformed command line', () => {
    const missing = join(dir, 'missing.glypt');
    const notes = join(dir, 'notes.txt');
    const broken = join(dir, 'broken.glypt');
    writeFileSync(notes, 'not a model');
    writeFileSync(broken, '{"formatVersion":');
    const result = check(missing, notes, broken);
    expect(result.status).toBe(1);
    expect(result.lines[0]).toBe(`${missing}: can't check: the file can't be read`);
    expect(result.lines[1]).toMatch(new RegExp(`^${notes.replace(/[.]/g, '\\.')}: can't check: `));
    expect(result.lines[2]).toMatch(new RegExp(`^${broken.replace(/[.]/g, '\\.')}: can't check: `));

    const wrongFormat = check('--fix', join(dir, 'fixed.png'), sunken);
    expect(wrongFormat.status).toBe(1);
    expect(wrongFormat.err).toMatch(/extension must be glypt, stl, obj, 3mf, glb or usdz/);
    expect(readdirSync(dir).some((name) => name.startsWith('fixed.png'))).toBe(false);

    expect(spawnSync(cli, ['check']).status).toBe(2);
    expect(spawnSync(cli, ['check', '--fix', join(dir, 'x.stl'), good, sunken]).status).toBe(2);
    expect(spawnSync(cli, ['check', '--frobnicate', good]).status).toBe(2);
  });
});

// --- an independent count over the raw files ---
//
// The triangles as the files hold them, read here without the program's readers: an STL is binary when its
// size is exactly 84 + 50 n, else ASCII when it starts with "solid"; its corners are welded by their
// coordinates in thousandths of a millimetre (rounded half away from zero) and a triangle with a non-finite
// or huge coordinate, or two corners welded together, is left out. An OBJ's faces are fans over their
// vertex indices (a repeated index in a row dropped), each part ("o" or "g") apart, since each part becomes
// an object of its own. Edges are counted by their two ends; an edge used once is open, by more than two
// tangled.

type Corner = number | string;

function firstWord(line: string): string {
  return /^[ \t]*(\S+)(?:[ \t]|$)/.exec(line)?.[1]?.toLowerCase() ?? '';
}

function weldKey(c: number): number {
  const k = c * 1000;
  return Math.max(-2147483648, Math.min(2147483647, Math.sign(k) * Math.round(Math.abs(k))));
}

function stlTriangles(bytes: Buffer): Corner[][] {
  const count = bytes.length >= 84 ? bytes.readUInt32LE(80) : 0;
  const binary = (bytes.length >= 84 && bytes.length === 84 + 50 * count) ||
    !bytes.subarray(0, 64).toString('latin1').startsWith('solid');
  const corners: number[][] = [];
  if (binary) {
    for (let t = 0; t < count; t++) {
      for (let k = 0; k < 3; k++) {
        const at = 84 + 50 * t + 12 + 12 * k;
        corners.push([bytes.readFloatLE(at), bytes.readFloatLE(at + 4), bytes.readFloatLE(at + 8)]);
      }
    }
  } else {
    for (const line of bytes.toString('latin1').split(/\r?\n/)) {
      if (firstWord(line) === 'vertex') corners.push(line.trim().split(/[ \t]+/).slice(1, 4).map((x) => Math.fround(Number(x))));
    }
  }
  const welded = new Map<string, number>();
  const triangles: Corner[][] = [];
  for (let i = 0; i + 2 < corners.length; i += 3) {
    const three = corners.slice(i, i + 3);
    if (three.some((p) => p.some((x) => !Number.isFinite(x) || Math.abs(x) >= 1e9))) continue;
    const t = three.map((p) => {
      const key = p.map(weldKey).join(',');
      if (!welded.has(key)) welded.set(key, welded.size);
      return welded.get(key)!;
    });
    if (t[0] !== t[1] && t[1] !== t[2] && t[0] !== t[2]) triangles.push(t);
  }
  return triangles;
}

function objTriangles(text: string): Corner[][] {
  let vertices = 0;
  let part = 0;
  const triangles: Corner[][] = [];
  for (const line of text.split(/\r?\n/)) {
    const word = firstWord(line);
    if (word === 'v') vertices++;
    else if (word === 'o' || word === 'g') part++;
    else if (word === 'f') {
      const face: number[] = [];
      for (const token of line.trim().split(/[ \t]+/).slice(1)) {
        const i = Number.parseInt(token.split('/')[0] ?? '', 10);
        const index = i > 0 ? i - 1 : vertices + i;
        if (face[face.length - 1] !== index) face.push(index);
      }
      for (let k = 1; k + 1 < face.length; k++) triangles.push([face[0]!, face[k]!, face[k + 1]!].map((v) => `${part}:${v}`));
    }
  }
  return triangles;
}

function countEdges(path: string) {
  const bytes = readFileSync(path);
  const triangles = path.endsWith('.stl') ? stlTriangles(bytes) : objTriangles(bytes.toString('latin1'));
  const uses = new Map<string, number>();
  for (const t of triangles) {
    for (let k = 0; k < 3; k++) {
      const a = String(t[k]);
      const b = String(t[(k + 1) % 3]);
      if (a === b) continue;
      const key = a < b ? `${a}|${b}` : `${b}|${a}`;
      uses.set(key, (uses.get(key) ?? 0) + 1);
    }
  }
  const all = [...uses.values()];
  return { triangles: triangles.length, open: all.filter((u) => u === 1).length, tangled: all.filter((u) => u > 2).length };
}

interface ReportIssue { kind: string; args: string[]; canAutoFix: boolean }

describe('glyptane-cli check on the real models', () => {
  const models = join(root, 'geometry/tests/models');
  const files = readdirSync(models).filter((name) => /\.(stl|obj)$/.test(name)).map((name) => join(models, name));

  it('counts the open and tangled edges an independent count finds in the raw file', () => {
    expect(files.length).toBeGreaterThanOrEqual(10);
    for (const file of files) {
      const { report } = JSON.parse(check('--json', file).lines[0]!) as { report: { triangles: number; issues: ReportIssue[] } };
      const count = (kind: string) => Number(report.issues.find((i) => i.kind === kind)?.args[0] ?? 0);
      const expected = countEdges(file);
      expect({ triangles: report.triangles, open: count('notWatertight'), tangled: count('nonManifoldEdges') }, basename(file))
        .toEqual(expected);
    }
  });

  it('repairs every model whose faults are all fixable into one admesh reads as closed and consistent', () => {
    let repaired = 0;
    for (const file of files) {
      const { report } = JSON.parse(check('--json', file).lines[0]!) as { report: { triangles: number; issues: ReportIssue[] } };
      if (!report.issues.every((issue) => issue.canAutoFix)) continue;
      if (report.issues.length > 0) repaired++;
      const fixed = join(dir, `${basename(file)}-fixed.stl`);
      expect(check('--fix', fixed, file).status, basename(file)).toBe(0);
      const admesh = execFileSync('admesh', [fixed]).toString('utf8');
      expect(admesh, basename(file)).toMatch(/Backwards edges\s*:\s*0\b/);
      expect(admesh, basename(file)).toMatch(/Total disconnected facets\s*:\s*0\b/);
      expect(admesh, basename(file)).toMatch(new RegExp(`Number of facets\\s*:\\s*${report.triangles}\\b`));
    }
    expect(repaired).toBeGreaterThanOrEqual(2);  // the wrongly wound block and the hourglass
  });
});
