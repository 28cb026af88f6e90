// glyptane-cli check on project files: the line per file, the exit status that gates files, --json, and
// --fix writing a repaired project or model (read back by the check itself and by admesh).
//
// The projects are made by the native core from call scripts:
//   good.glypt    a 20 mm cube on the plate                                       Ready to print
//   sunken.glypt  a 20 mm cube, every face flipped, lowered 5 mm into the plate   Inside out, Below the plate
//   sheet.glypt   a 20 mm plane                                                   Has holes (not fixable)
//   empty.glypt   no object                                                       nothing to check
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const dir = mkdtempSync(join(tmpdir(), 'check-'));

const cube = (size: number[]) => ({ addPrimitive: { _0: { kind: 'cube', size, segments: 1, rings: 1 } } });
const plane = { addPrimitive: { _0: { kind: 'plane', size: [20, 20, 0], segments: 1, rings: 1 } } };
const ref = { rawValue: '@new1@' };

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
  sunken = project('sunken.glypt', [cube([20, 20, 20]), { flipNormals: { _0: ref } },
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
    expect(admesh).toMatch(/Min X = -10\.0+, Max X = 10\.0+/);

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
