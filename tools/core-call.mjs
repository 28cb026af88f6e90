#!/usr/bin/env node
// Runs call scripts against the built core.wasm under Node, on the same system interface and call
// sequence as the page's core worker. Same input and output as `glyptane-cli call`:
//
//   node tools/core-call.mjs [--core PATH] [--bytes-dir DIR] [--timings] < script.jsonl
//
// Each input line is {"name": ..., "args": {...} | "argsText": "<raw>", "bin": "<base64>" | "binFile": "<path>"};
// each call prints its result JSON as one line; non-empty result bytes go to DIR/<line number>.bin.
// Ids of created objects appear as @new1@, @new2@, ... in answers and stand for the ids in arguments
// (numbered in order of first appearance in a "created" answer), as in glyptane-cli.
import { readFileSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { CoreModule } from '../frontend/src/core/coreModule.js';

const root = fileURLToPath(new URL('..', import.meta.url));

function parseOptions(argv) {
  const options = { core: `${root}build/wasm/web/core.wasm`, bytesDir: '', timings: false };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--core' && i + 1 < argv.length) options.core = argv[++i];
    else if (argv[i] === '--bytes-dir' && i + 1 < argv.length) options.bytesDir = argv[++i];
    else if (argv[i] === '--timings') options.timings = true;
    else {
      process.stderr.write('usage: node tools/core-call.mjs [--core PATH] [--bytes-dir DIR] [--timings] < script.jsonl\n');
      process.exit(2);
    }
  }
  return options;
}

const options = parseOptions(process.argv.slice(2));
const core = await CoreModule.instantiate(new WebAssembly.Module(readFileSync(options.core)), {
  log: (line) => process.stderr.write(`${line}\n`),
  warn: (line) => process.stderr.write(`${line}\n`),
});

const out = [];
const created = [];
const token = (k) => `@new${k + 1}@`;
let lineNumber = 0;
for await (const line of createInterface({ input: process.stdin, crlfDelay: Infinity })) {
  lineNumber++;
  if (line.trim() === '') continue;
  const fail = (why) => {
    process.stdout.write(out.join(''));
    process.stderr.write(`line ${lineNumber}: ${why}\n`);
    process.exit(2);
  };
  let record;
  try {
    record = JSON.parse(line);
  } catch (error) {
    fail(`not JSON: ${error.message}`);
  }
  if (record === null || typeof record !== 'object' || Array.isArray(record)) fail('not a call record');
  if (typeof record.name !== 'string') fail('no "name"');
  let argsText = '{}';
  if ('argsText' in record) {
    if (typeof record.argsText !== 'string') fail('"argsText" is not a string');
    argsText = record.argsText;
  } else if ('args' in record) {
    argsText = JSON.stringify(record.args);
  }
  let bin;
  if ('bin' in record) {
    if (typeof record.bin !== 'string') fail('"bin" is not a string');
    bin = new Uint8Array(Buffer.from(record.bin, 'base64'));
  } else if ('binFile' in record) {
    try {
      bin = new Uint8Array(readFileSync(record.binFile));
    } catch {
      fail(`cannot read ${record.binFile}`);
    }
  }
  for (let k = created.length - 1; k >= 0; k--) argsText = argsText.split(token(k)).join(created[k]);
  const start = process.hrtime.bigint();
  const result = core.call(record.name, argsText, bin);
  const micros = (process.hrtime.bigint() - start) / 1000n;
  let answer = result.json;
  try {
    const parsed = JSON.parse(answer);
    if (parsed && Array.isArray(parsed.created)) {
      for (const id of parsed.created) if (typeof id === 'string' && !created.includes(id)) created.push(id);
    }
  } catch {
    // answers that are not JSON are printed as they are
  }
  created.forEach((id, k) => {
    answer = answer.split(id).join(token(k));
  });
  out.push(`${answer}\n`);
  if (result.bin.length > 0 && options.bytesDir) writeFileSync(`${options.bytesDir}/${lineNumber}.bin`, result.bin);
  if (options.timings) process.stderr.write(`${lineNumber} ${record.name} ${micros}\n`);
  if (out.length >= 256) process.stdout.write(out.splice(0).join(''));
}
process.stdout.write(out.join(''));
