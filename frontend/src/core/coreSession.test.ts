// CoreSession against the real modules: a trap at any allocation of a changing call leaves the core exactly
// as it was before that call (document, selection, mode, undo history), and the call then runs as it would
// have on a core that never trapped. The traps come from core-faults.wasm, the test build of the module
// whose "trapAfterAllocations" runs a real call with a trap armed at its n-th allocation, as running out of
// memory stops a call there.
import { readFileSync } from 'node:fs';
import v8 from 'node:v8';
import { describe, expect, it } from 'vitest';
import { CoreSession, CoreTrap, type CoreSessionOptions } from './coreSession.js';

// Lets an oversized input exhaust the module's memory (128 MiB at most), as in coreWorker.test.ts.
v8.setFlagsFromString('--wasm-max-mem-pages=2048');

const load = (path: string) => new WebAssembly.Module(readFileSync(new URL(path, import.meta.url)));
const shipped = load('../../../build/wasm/web/core.wasm');
const faulty = load('../../../build/wasm/tests/core-faults.wasm');
const blockStl = new Uint8Array(readFileSync(new URL('../../../geometry/tests/models/block-basic.stl', import.meta.url)));

/** A fixed clock and a seeded random source, so that two sessions given the same calls agree. */
function fixedSystem(seed: number): CoreSessionOptions {
  let state = seed >>> 0 || 1;
  return {
    log: () => {},
    warn: () => {},
    now: () => 1700000000000000000n,
    randomBytes: (target) => {
      for (let i = 0; i < target.length; i++) {
        state ^= state << 13;
        state ^= state >>> 17;
        state ^= state << 5;
        target[i] = state & 0xff;
      }
    },
  };
}

type Call = [name: string, args?: object, bin?: Uint8Array];

async function run(session: CoreSession, [name, args = {}, bin]: Call): Promise<{ json: string; bin: Uint8Array }> {
  return session.call(name, JSON.stringify(args), bin);
}

/** The fields of the answers these tests read. */
interface Answer {
  ok?: boolean;
  created?: string[];
  allocations?: number;
  answer?: { ok?: boolean };
  canUndo?: boolean;
  undoLabel?: string;
  objects?: { name: string }[];
}

async function json(session: CoreSession, call: Call): Promise<Answer> {
  return JSON.parse((await run(session, call)).json) as Answer;
}

/** Object ids are random: they are numbered in order of first appearance so that two sessions compare. */
function withIdsNumbered(text: string): string {
  const seen = new Map<string, string>();
  return text.replace(/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}/gi, (id) => {
    const key = id.toUpperCase();
    if (!seen.has(key)) seen.set(key, `id${seen.size + 1}`);
    return seen.get(key)!;
  });
}

/** Everything of the core's state a user could tell apart: the snapshot, the project and the undo labels. */
async function observe(session: CoreSession): Promise<string> {
  const state = (await run(session, ['state'])).json;
  const project = new TextDecoder().decode((await run(session, ['projectData'])).bin);
  return withIdsNumbered(`${state}\n${project}`);
}

const command = (value: object) => ({ command: JSON.stringify(value) });
const cube = { addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 } } };
const sphere = { addPrimitive: { _0: { kind: 'sphere', size: [20, 20, 20], segments: 32, rings: 16 } } };
const subdivision = (id: string) => ({ addModifier: { _0: { rawValue: id }, _1: { subdivision: { _0: { levels: 2 } } } } });

interface TrapCase {
  what: string;
  /** calls that make the document the trapped call meets; "@first" stands for the first object's id */
  setup: Call[];
  call: Call;
}

const trapCases: TrapCase[] = [
  { what: 'adding a sphere', setup: [['apply', command(cube)]], call: ['apply', command(sphere)] },
  {
    what: 'a group of two commands',
    setup: [['apply', command(cube)]],
    call: ['applyGroup', command({ label: 'Two', commands: [sphere, cube] })],
  },
  { what: 'undo', setup: [['apply', command(cube)], ['apply', command(sphere)]], call: ['undo'] },
  {
    what: 'extruding faces in face mode',
    setup: [['apply', command(cube)], ['setEditMode', { mode: 'face' }], ['selectAll']],
    call: ['runTool', { tool: 'extrude', options: '{}' }],
  },
  { what: 'a subdivision modifier', setup: [['apply', command(cube)]], call: ['apply', command(subdivision('@first'))] },
  {
    what: 'importing a model',
    setup: [['apply', command(sphere)]],
    call: ['importFile', { fileName: 'block-basic.stl', defaultName: 'Block', label: 'Import' }, blockStl],
  },
];

async function prepare(session: CoreSession, setup: Call[]): Promise<(call: Call) => Call> {
  const ids: string[] = [];
  const resolve = ([name, args, bin]: Call): Call => {
    const text = JSON.stringify(args ?? {}).replaceAll('@first', ids[0] ?? '');
    return [name, JSON.parse(text) as object, bin];
  };
  for (const call of setup) {
    const answer = await json(session, resolve(call));
    expect(answer.ok, `${call[0]} while setting up`).not.toBe(false);
    if (Array.isArray(answer.created)) ids.push(...answer.created);
  }
  return resolve;
}

const trapping = ([name, args = {}, bin]: Call, at: number): Call => [
  'trapAfterAllocations',
  { label: name, command: JSON.stringify(args), bytes: at },
  bin,
];

describe('CoreSession after a trap', () => {
  it('finds the whole state of the shipped module between calls in its memory (its one mutable global is the stack pointer)', () => {
    // A checkpoint copies the memory alone: a second mutable global (thread-local storage, say) would be lost.
    const bytes = readFileSync(new URL('../../../build/wasm/web/core.wasm', import.meta.url));
    let at = 8;
    const leb = () => {
      let value = 0;
      let shift = 0;
      let byte: number;
      do {
        byte = bytes[at++]!;
        value |= (byte & 0x7f) << shift;
        shift += 7;
      } while (byte & 0x80);
      return value >>> 0;
    };
    let mutable = -1;
    while (at < bytes.length) {
      const section = bytes[at++]!;
      const size = leb();
      const end = at + size;
      if (section === 6) {
        mutable = 0;
        const count = leb();
        for (let i = 0; i < count; i++) {
          at++; // value type
          if (bytes[at++] === 1) mutable++;
          while (bytes[at] !== 0x0b) at++; // the constant initialiser
          at++;
        }
      }
      at = end;
    }
    expect(mutable).toBe(1);
  });

  describe.each([
    { journal: 'replaying the calls since the first checkpoint', maxReplayMilliseconds: undefined },
    { journal: 'with a checkpoint before every call', maxReplayMilliseconds: -1 },
  ])('$journal', ({ maxReplayMilliseconds }) => {
    it.each(trapCases)('a trap at any allocation of $what leaves the core as it was, and the call then runs as on a core that never trapped', async ({ setup, call }) => {
      const reference = await CoreSession.start(faulty, { ...fixedSystem(7), maxReplayMilliseconds });
      const referenceCall = (await prepare(reference, setup))(call);
      await observe(reference); // reading the state assigns geometry revisions: both sessions read alike
      const untrapped = await json(reference, trapping(referenceCall, 0));
      expect(untrapped.answer?.ok, 'the call itself succeeds').not.toBe(false);
      const allocations = untrapped.allocations ?? 0;
      expect(allocations).toBeGreaterThan(0);
      const referenceAfter = await observe(reference);

      const session = await CoreSession.start(faulty, { ...fixedSystem(7), maxReplayMilliseconds });
      const sessionCall = (await prepare(session, setup))(call);
      const before = await observe(session);
      for (let at = 1; at <= allocations; at++) {
        const failure = await run(session, trapping(sessionCall, at)).then(
          () => null,
          (error: unknown) => error,
        );
        expect(failure, `a trap at allocation ${at} of ${allocations}`).toBeInstanceOf(CoreTrap);
        expect((failure as CoreTrap).recovery).toBe('restored');
        expect(await observe(session), `the core after a trap at allocation ${at} of ${allocations}`).toBe(before);
      }
      expect(session.counts.restored).toBe(allocations);
      const finally_ = await json(session, trapping(sessionCall, 0));
      expect(withIdsNumbered(JSON.stringify(finally_))).toBe(withIdsNumbered(JSON.stringify(untrapped)));
      expect(await observe(session)).toBe(referenceAfter);
    });
  });

  it('keeps the undo history: after a trap every earlier step still undoes and redoes', async () => {
    const session = await CoreSession.start(faulty, fixedSystem(3));
    await prepare(session, [['apply', command(cube)], ['apply', command(sphere)], ['apply', command(cube)]]);
    await expect(run(session, trapping(['apply', command(sphere)], 5))).rejects.toBeInstanceOf(CoreTrap);
    const labels: string[] = [];
    for (;;) {
      const state = await json(session, ['state']);
      if (!state.canUndo) break;
      labels.push(state.undoLabel ?? '');
      expect((await json(session, ['undo'])).ok).toBe(true);
    }
    expect(labels).toEqual(['Add Cube', 'Add Sphere', 'Add Cube']);
    expect((await json(session, ['state'])).objects).toEqual([]);
    for (let i = 0; i < 3; i++) expect((await json(session, ['redo'])).ok).toBe(true);
    expect((await json(session, ['state'])).objects?.map((o) => o.name)).toEqual(['Cube', 'Sphere', 'Cube.001']);
  });

  it('recovers from the shipped module running out of memory', async () => {
    // Node grants this process's modules at most 128 MiB (see coreWorker.test.ts), so 200 MiB of input
    // cannot be copied in and the module traps inside sw_alloc.
    const session = await CoreSession.start(shipped, fixedSystem(5));
    await prepare(session, [['apply', command(cube)], ['apply', command(sphere)]]);
    const before = await observe(session);
    const trap = await run(session, ['importFile', { fileName: 'huge.stl' }, new Uint8Array(200 << 20)]).catch((error: unknown) => error);
    expect(trap).toBeInstanceOf(CoreTrap);
    expect((trap as CoreTrap).recovery).toBe('restored');
    expect(await observe(session)).toBe(before);
    expect((await json(session, ['apply', command(cube)])).ok).toBe(true);
  });

  it('stops for good when no new instance can be made, says so with the trapped call and fails the later ones plainly', async () => {
    const session = await CoreSession.start(faulty, fixedSystem(11));
    await prepare(session, [['apply', command(cube)]]);
    // a module that this host cannot instantiate (it imports a function nobody offers) stands for a new
    // instance the browser will not give memory to
    const unmet = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 2, 7, 1, 1, 109, 1, 102, 0, 0]);
    (session as unknown as { module: WebAssembly.Module }).module = new WebAssembly.Module(unmet);
    const trap = await run(session, trapping(['apply', command(cube)], 1)).catch((error: unknown) => error);
    expect(trap).toBeInstanceOf(CoreTrap);
    expect((trap as CoreTrap).recovery).toBe('stopped');
    const later = await run(session, ['state']).catch((error: unknown) => error);
    expect(later).not.toBeInstanceOf(CoreTrap);
    expect((later as Error).message).toMatch(/^the core could not be started again: /);
  });

  it('goes back to its checkpoint, and says so, when the calls since cannot be run again to the same answers', async () => {
    const session = await CoreSession.start(faulty, fixedSystem(9));
    await prepare(session, [['apply', command(cube)]]);
    session.checkpoint();
    const atCheckpoint = await observe(session);
    await json(session, ['apply', command(sphere)]);
    // as if the sphere's call had answered otherwise the first time: its replay no longer matches
    const journal = (session as unknown as { journal: { name: string; answer: string }[] }).journal;
    const added = journal.find((entry) => entry.name === 'apply')!;
    added.answer = `different ${added.answer}`;
    const trap = await run(session, trapping(['apply', command(cube)], 1)).catch((error: unknown) => error);
    expect((trap as CoreTrap).recovery).toBe('rolledBack');
    expect(session.counts.rolledBack).toBe(1);
    expect(await observe(session)).toBe(atCheckpoint);
    expect((await json(session, ['apply', command(cube)])).ok).toBe(true);
  });
});
