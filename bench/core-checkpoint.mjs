#!/usr/bin/env node
// What the core worker's protection against traps costs (CoreSession: a checkpoint copies the module's
// memory between calls, a journal keeps every call since), on core.wasm under Node:
//  - an ordinary edit (a move of the big object, then the refresh cycle's "state" and "renderList"),
//    straight on the module and through the session, and their ratio: the journal's cost per call;
//  - one checkpoint (the memory copy the worker takes when idle), beside the module's memory size and
//    beside "projectData" (the project bytes the autosave takes), the other way to keep a last good state;
//  - a restore after a trap: a new instance from the checkpoint, running again a journal of the edits.
// Scenes: the Stanford bunny (69,451 triangles, a real model) and the bunny with two levels of
// subdivision applied (1,111,216 triangles).
//   node bench/core-checkpoint.mjs [filter]
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { CoreModule } from '../frontend/src/core/coreModule.js';
import { CoreSession } from '../frontend/src/core/coreSession.js';

const filter = (process.argv[2] ?? '').toLowerCase();
if (filter && !'corecheckpoint'.includes(filter)) process.exit(0);

const root = fileURLToPath(new URL('..', import.meta.url));
const compiled = new WebAssembly.Module(readFileSync(`${root}build/wasm/web/core.wasm`));
const bunny = new Uint8Array(readFileSync(`${root}geometry/tests/models/stanford-bunny.obj`));
const quiet = { log: () => {}, warn: () => {} };
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = 9;

/** Builds the scene on a call function; the big object's id. */
async function build(call, levels) {
  await call('new', {});
  await call('setUndoMemoryBudget', { bytes: 268435456 });
  const imported = JSON.parse(await call('importFile', { fileName: 'stanford-bunny.obj', defaultName: 'Bunny', label: 'Import' }, bunny));
  const id = imported.created[0];
  if (levels > 0) {
    const modifier = { addModifier: { _0: { rawValue: id }, _1: { subdivision: { _0: { levels } } } } };
    await call('apply', { command: JSON.stringify(modifier) });
    await call('apply', { command: JSON.stringify({ applyModifiers: { _0: { rawValue: id } } }) });
  }
  const state = JSON.parse(await call('state', {}));
  return { id, triangles: state.activeInfo?.triangles ?? 0 };
}

/** One ordinary edit as the page makes it: the command, then the refresh cycle's reads. */
function edit(call, id, step) {
  const move = { setTransform: { _0: { rawValue: id }, _1: { position: [step % 7, 0, 0], rotation: [0, 0, 0, 1], scale: [1, 1, 1] } } };
  return (async () => {
    await call('apply', { command: JSON.stringify(move) });
    await call('state', {});
    await call('renderList', {});
  })();
}

async function timeEdit(call, id, step) {
  const start = performance.now();
  await edit(call, id, step);
  return performance.now() - start;
}

const ms = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;

for (const [label, levels] of [
  ['bunny', 0],
  ['bunny, subdivided twice', 2],
]) {
  // straight on the module, as the worker did before
  const plain = await CoreModule.instantiate(compiled, quiet);
  const plainCall = async (name, args, bin) => plain.call(name, JSON.stringify(args), bin).json;
  const plainScene = await build(plainCall, levels);

  // through the session, with its journal (no checkpoint in between: the worst case for the journal)
  const session = await CoreSession.start(compiled, { ...quiet, maxReplayMilliseconds: Infinity, maxJournalBytes: Infinity });
  const sessionCall = async (name, args, bin) => (await session.call(name, JSON.stringify(args), bin)).json;
  const scene = await build(sessionCall, levels);

  // the two in turns, so that the machine's load falls on both alike
  const plainTimes = [];
  const sessionTimes = [];
  for (let i = 0; i < 3; i++) {
    await timeEdit(plainCall, plainScene.id, i); // warm-up
    await timeEdit(sessionCall, scene.id, i);
  }
  for (let i = 0; i < 3 * runs; i++) {
    plainTimes.push(await timeEdit(plainCall, plainScene.id, i));
    sessionTimes.push(await timeEdit(sessionCall, scene.id, i));
  }
  const plainEdit = median(plainTimes);
  const sessionEdit = median(sessionTimes);

  const checkpoints = [];
  for (let i = 0; i < runs; i++) {
    await edit(sessionCall, scene.id, i);
    const start = performance.now();
    session.checkpoint();
    checkpoints.push(performance.now() - start);
  }
  const projectData = [];
  for (let i = 0; i < 3; i++) {
    const start = performance.now();
    await sessionCall('projectData', {});
    projectData.push(performance.now() - start);
  }

  // a restore: the checkpoint, then ten edits (30 calls) run again
  session.checkpoint();
  for (let i = 0; i < 10; i++) await edit(sessionCall, scene.id, i);
  const restores = [];
  for (let i = 0; i < 3; i++) {
    const start = performance.now();
    const recovery = await session.recover();
    restores.push(performance.now() - start);
    if (recovery !== 'restored') throw new Error(`the restore answered ${recovery}`);
  }

  const memory = session.memoryBytes / 2 ** 20;
  console.log(`${label} (${scene.triangles.toLocaleString('en')} triangles), core memory ${memory.toFixed(0)} MiB:`);
  console.log(`  edit (apply setTransform + state + renderList): module ${ms(plainEdit)}, session ${ms(sessionEdit)}, ratio ${(sessionEdit / plainEdit).toFixed(3)}`);
  console.log(`  checkpoint (memory copy): ${ms(median(checkpoints))} (${((median(checkpoints) / memory) * 1024).toFixed(0)} ms per GiB), ` +
    `${(median(checkpoints) / plainEdit).toFixed(2)} edits; projectData: ${ms(median(projectData))}, ${(median(projectData) / plainEdit).toFixed(2)} edits`);
  console.log(`  restore after a trap (new instance, checkpoint copied in, 30 calls run again): ${ms(median(restores))}`);
}
