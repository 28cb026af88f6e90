#!/usr/bin/env node
// The cost of one "info" call through the worker's host sequence (sw_alloc, copy in, sw_call, copy out,
// sw_free) against core.wasm under Node. Prints the median of several runs of many calls.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { CoreModule } from '../frontend/src/core/coreModule.js';

const root = fileURLToPath(new URL('..', import.meta.url));
const core = await CoreModule.instantiate(new WebAssembly.Module(readFileSync(`${root}build/wasm/web/core.wasm`)));
const calls = 100000;
for (let i = 0; i < 20000; i++) core.call('info', '{}'); // warm-up
const runs = [];
for (let run = 0; run < 7; run++) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) core.call('info', '{}');
  runs.push(Number(process.hrtime.bigint() - start) / calls / 1000);
}
runs.sort((a, b) => a - b);
console.log(`sw_call round trip of info (wasm, host sequence): median ${runs[3].toFixed(3)} us/call ` +
  `(min ${runs[0].toFixed(3)}, max ${runs[6].toFixed(3)}), ${calls} calls per run`);
