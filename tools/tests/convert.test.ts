// glyptane-cli convert: real models and a project written in every export format, simplification with its
// note, and failures that say what went wrong, exit non-zero and leave an existing output file whole.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const models = join(root, 'geometry/tests/models');
const dir = mkdtempSync(join(tmpdir(), 'convert-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function convert(...args: string[]) {
  const result = spawnSync(cli, ['convert', ...args]);
  return { status: result.status, out: result.stdout.toString('utf8'), err: result.stderr.toString('utf8') };
}

/** The triangle count a binary STL declares, checked against its length. */
function stlTriangles(path: string): number {
  const bytes = readFileSync(path);
  const count = bytes.readUInt32LE(80);
  expect(bytes.length).toBe(84 + 50 * count);
  return count;
}

describe('glyptane-cli convert', () => {
  it('writes every format from an STL, an OBJ and a project', () => {
    // a project made by the core itself: two cubes
    const cube = { addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 } } };
    const calls = [{ name: 'new' }, { name: 'apply', args: { command: JSON.stringify(cube) } },
      { name: 'apply', args: { command: JSON.stringify(cube) } }, { name: 'projectData' }];
    const bytes = mkdtempSync(join(dir, 'bytes-'));
    execFileSync(cli, ['call', '--bytes-dir', bytes], { input: calls.map((c) => JSON.stringify(c)).join('\n') });
    const project = join(dir, 'two cubes.glypt');
    writeFileSync(project, readFileSync(join(bytes, readdirSync(bytes)[0]!)));

    const magic: Record<string, string> = { '3mf': 'PK', usdz: 'PK', glb: 'glTF', obj: '#' };
    for (const input of [join(models, 'block-binary.stl'), join(models, 'spot.obj'), project]) {
      for (const ext of ['stl', 'obj', '3mf', 'usdz', 'glb']) {
        const output = join(dir, `out-${ext}`, `model.${ext}`);
        mkdirSync(join(dir, `out-${ext}`), { recursive: true });
        const result = convert(input, output);
        expect(result, `${input} -> ${ext}`).toMatchObject({ status: 0, err: '' });
        expect(result.out).toContain(`wrote ${output}`);
        if (magic[ext]) expect(readFileSync(output).subarray(0, magic[ext]!.length).toString('latin1')).toBe(magic[ext]);
      }
      if (input === project) expect(stlTriangles(join(dir, 'out-stl', 'model.stl'))).toBe(24);
    }
    // the OBJ's material file lies beside it under the name the OBJ refers to
    const obj = readFileSync(join(dir, 'out-obj', 'model.obj'), 'utf8');
    const library = /^mtllib (.+)$/m.exec(obj)?.[1];
    expect(library && existsSync(join(dir, 'out-obj', library))).toBeTruthy();
  });

  it('keeps every triangle of a model unless asked to simplify it, and then says so', () => {
    const whole = join(dir, 'bunny.stl');
    expect(convert(join(models, 'stanford-bunny.obj'), whole).status).toBe(0);
    const all = stlTriangles(whole);
    expect(all).toBeGreaterThan(50000);

    const small = join(dir, 'bunny-small.stl');
    const result = convert('--simplify', '5000', join(models, 'stanford-bunny.obj'), small);
    expect(result.status).toBe(0);
    expect(result.out).toContain(`stanford-bunny.obj: simplified from ${all} triangles`);
    expect(stlTriangles(small)).toBeLessThanOrEqual(5000);
    expect(stlTriangles(small)).toBeGreaterThan(4000);
  });

  it('refuses with a message and a non-zero exit, leaving an existing output whole', () => {
    const png = join(dir, 'picture.stl');
    writeFileSync(png, Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'));
    const existing = join(dir, 'existing.stl');
    writeFileSync(existing, 'the old file');
    const folderInTheWay = join(dir, 'folder.stl');
    mkdirSync(folderInTheWay);
    const cases: [string, string[], number, RegExp][] = [
      ['no such input', [join(dir, 'missing.stl'), existing], 1, /missing\.stl couldn't be opened/],
      ['unknown output format', [join(models, 'block-binary.stl'), join(dir, 'out.ply')], 2, /choose an output ending in \.stl/],
      ['not a model', [png, existing], 1, /picture\.stl couldn't be read\. It may be damaged/],
      ['a folder where the output should go', [join(models, 'block-binary.stl'), folderInTheWay], 1, /folder\.stl couldn't be written/],
      ['a bad simplification target', ['--simplify', '3', join(models, 'block-binary.stl'), existing], 2, /--simplify needs a whole number/],
      ['one path only', [join(models, 'block-binary.stl')], 2, /^usage: glyptane-cli convert/],
    ];
    for (const [name, args, status, message] of cases) {
      const result = convert(...args);
      expect(result.status, name).toBe(status);
      expect(result.err, name).toMatch(message);
      expect(readFileSync(existing, 'utf8'), name).toBe('the old file');
    }
    expect(readdirSync(dir).filter((f) => f.endsWith('.partial'))).toEqual([]);
  });
});
