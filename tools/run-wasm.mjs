#!/usr/bin/env node
// Runs a wasm32-wasi command module (a test or benchmark program of the wasm build) under Node:
//   node tools/run-wasm.mjs program.wasm [args...]
// The working directory is visible to the program as "/", so relative paths (test fixtures) resolve as
// they do natively. The exit status is the program's.
import { readFileSync } from 'node:fs';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
if (!program) {
  process.stderr.write('usage: node tools/run-wasm.mjs program.wasm [args...]\n');
  process.exit(2);
}
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: {}, preopens: { '/': process.cwd() },
  returnOnExit: true });
const module = await WebAssembly.compile(readFileSync(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
