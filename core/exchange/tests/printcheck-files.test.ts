// The print check on real models made elsewhere, against a peer:
// - the open and non-manifold edge counts of every STL and OBJ model equal those an independent counter
//   below computes from the raw file (its own parsing and welding, not the core's readers), natively
//   (glyptane-cli check --json) and in wasm (core.wasm under Node, the same calls);
// - every model whose only faults are ones the automatic fixes handle, written by `check --fix`, is read
//   by admesh with no backwards edges and no facet with a disconnected edge;
// - the check's exit status gates files: 0 only when every file is printable.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const runner = join(root, 'tools/core-call.mjs');
const models = join(root, 'geometry/tests/models');
const files = readdirSync(models).filter((name) => /\.(stl|obj)$/i.test(name)).sort();
const scratch = mkdtempSync(join(tmpdir(), 'printcheck-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

// ---- the independent counter ----

type Triangle = [number, number, number];

// Half away from zero, then clamped to 32-bit integers: the weld key of one coordinate (micrometres).
function weldKey(value: number): number {
  const scaled = Math.fround(value) * 1000;
  const rounded = Math.sign(scaled) * Math.round(Math.abs(scaled));
  return Math.min(2147483647, Math.max(-2147483648, rounded));
}

function stlParts(bytes: Buffer): Triangle[][] {
  const corners: number[][] = [];
  const count = bytes.length >= 84 ? bytes.readUInt32LE(80) : -1;
  const binary = (bytes.length >= 84 && bytes.length === 84 + 50 * count) ||
    !bytes.subarray(0, 64).toString('latin1').startsWith('solid');
  if (binary) {
    for (let i = 0; i < count; i++) {
      for (let k = 0; k < 3; k++) {
        const at = 84 + 50 * i + 12 + 12 * k;
        corners.push([bytes.readFloatLE(at), bytes.readFloatLE(at + 4), bytes.readFloatLE(at + 8)]);
      }
    }
  } else {
    for (const line of bytes.toString('latin1').split(/\r?\n/)) {
      const words = line.trim().split(/[ \t]+/);
      if (words[0]?.toLowerCase() === 'vertex') corners.push(words.slice(1, 4).map(Number));
    }
  }
  const ids = new Map<string, number>();
  const triangles: Triangle[] = [];
  for (let i = 0; i + 2 < corners.length; i += 3) {
    const corner = corners.slice(i, i + 3);
    if (corner.some((p) => p.some((v) => !Number.isFinite(v) || Math.abs(v) >= 1e9))) continue;
    const t = corner.map((p) => {
      const key = p.map(weldKey).join(',');
      if (!ids.has(key)) ids.set(key, ids.size);
      return ids.get(key)!;
    }) as Triangle;
    if (t[0] === t[1] || t[1] === t[2] || t[0] === t[2]) continue;
    triangles.push(t);
  }
  return [triangles];
}

function objParts(text: string): Triangle[][] {
  let vertices = 0;
  const parts: Triangle[][] = [[]];
  for (const line of text.split(/\r?\n/)) {
    const words = line.trim().split(/[ \t]+/);
    const head = words[0]?.toLowerCase();
    if (head === 'v') vertices++;
    else if (head === 'o' || head === 'g') parts.push([]);
    else if (head === 'f') {
      const face: number[] = [];
      for (const token of words.slice(1)) {
        const n = parseInt(token.split('/')[0]!, 10);
        const index = n > 0 ? n - 1 : vertices + n;
        if (face.length === 0 || face[face.length - 1] !== index) face.push(index);
      }
      while (face.length > 1 && face[face.length - 1] === face[0]) face.pop();  // a closing repeat of the first
      for (let k = 1; k + 1 < face.length; k++) {
        const t: Triangle = [face[0]!, face[k]!, face[k + 1]!];
        if (t[0] !== t[1] && t[1] !== t[2] && t[0] !== t[2]) parts[parts.length - 1]!.push(t);
      }
    }
  }
  return parts.filter((part) => part.length > 0);
}

// Edges by vertex index within each part: used once = open, more than twice = non-manifold.
function edgeCounts(parts: Triangle[][]): { open: number; nonManifold: number } {
  let open = 0;
  let nonManifold = 0;
  for (const triangles of parts) {
    const uses = new Map<string, number>();
    for (const t of triangles) {
      for (let k = 0; k < 3; k++) {
        const a = t[k]!;
        const b = t[(k + 1) % 3]!;
        if (a === b) continue;
        const key = a < b ? `${a} ${b}` : `${b} ${a}`;
        uses.set(key, (uses.get(key) ?? 0) + 1);
      }
    }
    for (const n of uses.values()) {
      if (n === 1) open++;
      else if (n > 2) nonManifold++;
    }
  }
  return { open, nonManifold };
}

function counted(name: string): { open: number; nonManifold: number } {
  const bytes = readFileSync(join(models, name));
  return edgeCounts(/\.stl$/i.test(name) ? stlParts(bytes) : objParts(bytes.toString('latin1')));
}

// ---- the core's reports ----

interface Issue { args: string[]; canAutoFix: boolean; key: string; kind: string; severity: string }
interface Report { issues: Issue[]; printable: boolean; triangles: number; volume: number }

function countOf(report: Report, kind: string): number {
  const issue = report.issues.find((i) => i.kind === kind);
  return issue ? Number(issue.args[0]) : 0;
}

function nativeReport(name: string): Report {
  const result = spawnSync(cli, ['check', '--json', join(models, name)], { maxBuffer: 1 << 26 });
  const line = JSON.parse(result.stdout.toString('utf8').trim()) as { report?: Report; error?: unknown };
  if (!line.report) throw new Error(`${name}: ${JSON.stringify(line.error)}`);
  expect(result.status).toBe(line.report.printable ? 0 : 1);
  return line.report;
}

function wasmReports(): Report[] {
  const script = files.flatMap((name) => [
    { name: 'importFile', args: { fileName: name, defaultName: 'Imported', asNewDocument: true,
      physicalMemory: 16 * 2 ** 30, availableMemory: 8 * 2 ** 30 }, binFile: join(models, name) },
    { name: 'printCheck', args: { command: '{"format":"stl"}' } },
  ].map((call) => JSON.stringify(call))).join('\n');
  const output = execFileSync('node', [runner], { input: script, maxBuffer: 1 << 26 }).toString('utf8');
  const lines = output.split('\n').filter((line) => line !== '');
  return lines.filter((_, i) => i % 2 === 1).map((line) => JSON.parse(line) as Report);
}

// admesh's "Original" figures
function admesh(path: string): Record<string, number> {
  const text = execFileSync('admesh', [path]).toString('utf8');
  const value = (label: string) => {
    const match = new RegExp(`${label}\\s*:\\s*(\\d+)`).exec(text);
    if (!match) throw new Error(`admesh printed no "${label}":\n${text}`);
    return Number(match[1]);
  };
  return {
    oneEdge: value('Facets with 1 disconnected edge'), twoEdges: value('Facets with 2 disconnected edges'),
    threeEdges: value('Facets with 3 disconnected edges'), backwards: value('Backwards edges'),
  };
}

describe('the print check on real models', () => {
  it('finds the models', () => expect(files.length).toBeGreaterThanOrEqual(10));

  const wasm = new Map<string, Report>();
  it('runs in wasm', () => {
    wasmReports().forEach((report, i) => wasm.set(files[i]!, report));
    expect(wasm.size).toBe(files.length);
  });

  for (const name of files) {
    it(`${name}: open and non-manifold edges agree with an independent count, natively and in wasm`, () => {
      const report = nativeReport(name);
      const expected = counted(name);
      expect({ open: countOf(report, 'notWatertight'), nonManifold: countOf(report, 'nonManifoldEdges') }).toEqual(expected);
      const inWasm = wasm.get(name)!;
      expect(inWasm.issues).toEqual(report.issues);
      expect(inWasm.triangles).toBe(report.triangles);

      // a model whose faults the fixes handle comes out closed and consistently wound
      const unfixable = report.issues.some((i) => i.kind === 'notWatertight' || i.kind === 'nonManifoldEdges');
      if (unfixable) return;
      const out = join(scratch, `${basename(name, '.stl').replace(/\.obj$/, '')}-fixed.stl`);
      const fixed = spawnSync(cli, ['check', '--fix', out, join(models, name)]);
      expect(fixed.status, fixed.stdout.toString() + fixed.stderr.toString()).toBe(0);
      expect(admesh(out)).toEqual({ oneEdge: 0, twoEdges: 0, threeEdges: 0, backwards: 0 });
    });
  }
});

describe('glyptane-cli check on real models', () => {
  it('prints one line per file and fails when any file is not printable', () => {
    const printable = files.filter((name) => nativeReport(name).printable);
    const broken = files.filter((name) => !nativeReport(name).printable);
    expect(printable.length).toBeGreaterThan(0);
    expect(broken.length).toBeGreaterThan(0);
    const good = spawnSync(cli, ['check', ...printable.map((name) => join(models, name))]);
    expect(good.status).toBe(0);
    expect(good.stdout.toString('utf8').trim().split('\n')).toHaveLength(printable.length);
    const mixed = spawnSync(cli, ['check', join(models, printable[0]!), join(models, broken[0]!)]);
    expect(mixed.status).toBe(1);
    const lines = mixed.stdout.toString('utf8').trim().split('\n');
    expect(lines[0]).toMatch(/: (Ready to print|Printable, worth a look) · [\d,]+ triangles · [\d.]+ cm³/);
    expect(lines[1]).toMatch(/: Check this before printing · .* · (Has holes|Tangled edges|Mixed-up faces|Inside out)/);
  });
});
