// The same call scripts through the native core (glyptane-cli) and through core.wasm under Node
// (tools/core-call.mjs) must give the same answers. Where a script has a .expected file beside it, both
// must also match it. Floats may differ in the last bits where transcendental functions are involved,
// and rounding noise (2.220446e-16 where 0 is meant) changes with the compiler and the maths library, so
// lines that differ as text are compared as JSON: numbers within a tight tolerance, everything else
// (strings, booleans, nulls, key names and their order, array lengths) exactly.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { sameAnswer } from '../testing/answers';

const root = fileURLToPath(new URL('../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const runner = join(root, 'tools/core-call.mjs');

function findScripts(dir: string): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...findScripts(path));
    else if (entry.name.endsWith('.jsonl') && dir.endsWith(join('tests', 'scripts'))) found.push(path);
  }
  return found;
}

function run(command: string, args: string[], script: string, bytesDir: string): string[] {
  const output = execFileSync(command, [...args, '--bytes-dir', bytesDir], { input: readFileSync(script), cwd: root,
    maxBuffer: 1 << 30 });
  return output.toString('utf8').split('\n').filter((line) => line !== '');
}

describe('call scripts give the same answers natively and in wasm', () => {
  const scripts = ['core', 'geometry'].flatMap((folder) => findScripts(join(root, folder)));
  it('finds scripts', () => expect(scripts.length).toBeGreaterThan(0));
  for (const script of scripts) {
    it(relative(root, script), () => {
      const nativeDir = mkdtempSync(join(tmpdir(), 'native-'));
      const wasmDir = mkdtempSync(join(tmpdir(), 'wasm-'));
      try {
        const native = run(cli, ['call'], script, nativeDir);
        const wasm = run('node', [runner], script, wasmDir);
        expect(wasm.length).toBe(native.length);
        native.forEach((line, i) => {
          expect(sameAnswer(line, wasm[i] as string), `line ${i + 1}:\n${line}\n${wasm[i]}`).toBe(true);
        });
        expect(readdirSync(wasmDir).sort()).toEqual(readdirSync(nativeDir).sort());
        for (const file of readdirSync(nativeDir)) {
          expect(readFileSync(join(wasmDir, file)).equals(readFileSync(join(nativeDir, file))), file).toBe(true);
        }
        const expectedPath = script.replace(/\.jsonl$/, '.expected');
        if (existsSync(expectedPath)) {
          const expected = readFileSync(expectedPath, 'utf8').split('\n').filter((line) => line !== '');
          expect(native.length).toBe(expected.length);
          native.forEach((line, i) => {
            expect(sameAnswer(line, expected[i] as string), `line ${i + 1}:\n${line}\n${expected[i]}`).toBe(true);
          });
        }
      } finally {
        rmSync(nativeDir, { recursive: true, force: true });
        rmSync(wasmDir, { recursive: true, force: true });
      }
    });
  }
});
