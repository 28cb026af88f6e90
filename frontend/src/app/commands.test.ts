// Every builder's command sent to the real core (core.wasm in this process): each is decoded and either
// applied or refused with the error that fits the scene it met.
import { readFileSync } from 'node:fs';
import { MessageChannel } from 'node:worker_threads';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CoreClient, type ClientPort } from '../core/coreClient';
import { CoreSession } from '../core/coreSession.js';
import { serveCore, type ServerPort } from '../core/coreWorker';
import { CommandBuilder as B, primitiveDefaults, type PrimitiveKind, type SceneCommand } from './commands';
import type { CoreResult } from './state';

const compiled = new WebAssembly.Module(readFileSync(new URL('../../../build/wasm/web/core.wasm', import.meta.url)));
const channel = new MessageChannel();
let core: CoreClient;

beforeAll(() => {
  serveCore(channel.port2 as unknown as ServerPort, () => CoreSession.start(compiled, { log: () => {}, warn: () => {} }));
  core = new CoreClient(channel.port1 as unknown as ClientPort);
});
afterAll(() => {
  channel.port1.close();
  channel.port2.close();
});

const apply = (command: SceneCommand) => core.apply<CoreResult>(command);
const missing = '00000000-0000-4000-8000-000000000001';
const done = { created: [], ok: true };
const refused = (key: string, args: string[] = []) => ({ error: { args, key }, ok: false });

async function addCube(): Promise<string> {
  const result = await apply(B.addPrimitive('cube'));
  expect(result.ok).toBe(true);
  return result.created![0]!;
}

/** The modifier entries of an object, read from the project file the core writes. */
async function modifierIds(id: string): Promise<string[]> {
  const answer = await core.call<CoreResult>('projectData');
  const project = JSON.parse(new TextDecoder().decode(answer.bin)) as {
    scene: { objects: { id: { rawValue: string }; modifiers: { id: string }[] }[] };
  };
  return project.scene.objects.find((o) => o.id.rawValue === id)!.modifiers.map((m) => m.id);
}

const mirror = { mirror: { _0: { axis: 0, merge: true, mergeDistance: 0.001 } } };
const solidify = { solidify: { _0: { thickness: 2, offset: -1 } } };

describe('CommandBuilder', () => {
  it('writes ids as rawValue records and unnamed values under _0, _1, _2', () => {
    expect(B.addPrimitive('torus')).toEqual({ addPrimitive: { _0: { kind: 'torus', size: [32, 32, 8], segments: 32, rings: 16 } } });
    expect(B.addPrimitive('cube', [1, 2, 3])).toEqual({
      addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 }, position: [1, 2, 3] },
    });
    expect(B.setVisibility(['A', 'B'], false)).toEqual({ setVisibility: { _0: [{ rawValue: 'A' }, { rawValue: 'B' }], _1: false } });
    expect(B.updateModifier('A', 'E', mirror)).toEqual({ updateModifier: { _0: { rawValue: 'A' }, entryID: 'E', _2: mirror } });
    expect(B.setMaterial(['A'], { name: 'Mint', color: [0.1, 0.2, 0.3], metallic: 0, roughness: 0.5 })).toEqual({
      setMaterial: { _0: [{ rawValue: 'A' }], _1: { name: 'Mint', baseColor: { r: 0.1, g: 0.2, b: 0.3, a: 1 }, metallic: 0, roughness: 0.5 } },
    });
    expect(B.boolean('difference', 'T', 'U')).toEqual({
      boolean: { _0: 'difference', target: { rawValue: 'T' }, tool: { rawValue: 'U' }, deleteTool: false },
    });
  });

  it('adds every primitive kind, at the origin or at a given position', async () => {
    await core.json('new');
    for (const kind of Object.keys(primitiveDefaults) as PrimitiveKind[]) {
      const result = await apply(B.addPrimitive(kind));
      expect(result, kind).toEqual({ created: [expect.any(String)], ok: true });
    }
    expect((await apply(B.addPrimitive('sphere', [30, 0, 0]))).ok).toBe(true);
  });

  it('applies every object command to existing objects', async () => {
    await core.json('new');
    const a = await addCube();
    const b = await addCube();
    const c = await addCube();
    const ok: [string, SceneCommand][] = [
      ['renameObject', B.renameObject(a, 'Base')],
      ['setVisibility', B.setVisibility([a, b], false)],
      ['setVisibility back', B.setVisibility([a, b], true)],
      ['setLocked', B.setLocked([b], true)],
      ['setLocked back', B.setLocked([b], false)],
      ['setSmoothShading', B.setSmoothShading([a], true)],
      ['setTransform', B.setTransform(a, { position: [5, 6, 7], rotation: [0, 0, Math.SQRT1_2, Math.SQRT1_2], scale: [1, 2, 1] })],
      ['setDimensions', B.setDimensions(a, [30, 20, 10])],
      ['applyTransform', B.applyTransform(a)],
      ['setMaterial', B.setMaterial([a, b], { name: 'Coral', color: [1, 0.42, 0.38, 1], metallic: 0.2, roughness: 0.4 })],
      ['duplicateObjects', B.duplicateObjects([a], [10, 10, 0])],
      ['boolean', B.boolean('union', b, c, true)],
      ['joinObjects', B.joinObjects([a, b])],
    ];
    for (const [name, command] of ok) expect(await apply(command), name).toMatchObject({ ok: true });
  });

  it('applies every modifier command', async () => {
    await core.json('new');
    const a = await addCube();
    expect(await apply(B.addModifier(a, mirror))).toEqual(done);
    expect(await apply(B.addModifier(a, solidify))).toEqual(done);
    const [first, second] = await modifierIds(a);
    const ok: [string, SceneCommand][] = [
      ['updateModifier', B.updateModifier(a, first!, { mirror: { _0: { axis: 1, merge: false, mergeDistance: 0.01 } } })],
      ['setModifierEnabled', B.setModifierEnabled(a, first!, false)],
      ['moveModifier', B.moveModifier(a, second!, 0)],
      ['removeModifier', B.removeModifier(a, first!)],
      ['applyModifiers', B.applyModifiers(a)],
    ];
    for (const [name, command] of ok) expect(await apply(command), name).toEqual(done);
    expect(await modifierIds(a)).toEqual([]);
  });

  it('gets the refusal that fits when the objects are not there', async () => {
    await core.json('new');
    const a = await addCube();
    const notFound = refused('command.objectNotFound');
    const cases: [string, SceneCommand, object][] = [
      ['deleteObjects', B.deleteObjects([missing]), notFound],
      ['renameObject', B.renameObject(missing, 'x'), notFound],
      ['setTransform', B.setTransform(missing, { position: [0, 0, 0], rotation: [0, 0, 0, 1], scale: [1, 1, 1] }), notFound],
      ['setDimensions', B.setDimensions(missing, [1, 1, 1]), notFound],
      ['applyTransform', B.applyTransform(missing), notFound],
      ['addModifier', B.addModifier(missing, mirror), notFound],
      ['updateModifier', B.updateModifier(missing, missing, mirror), notFound],
      ['setModifierEnabled', B.setModifierEnabled(missing, missing, true), notFound],
      ['removeModifier', B.removeModifier(a, missing), refused('command.invalidParameter', ["That modifier isn't on this object any more."])],
      ['moveModifier', B.moveModifier(missing, missing, 0), notFound],
      ['applyModifiers', B.applyModifiers(missing), notFound],
      ['boolean', B.boolean('intersect', a, missing), notFound],
      ['joinObjects', B.joinObjects([a]), refused('command.invalidParameter', ['Select two or more objects to join.'])],
    ];
    for (const [name, command, answer] of cases) expect(await apply(command), name).toEqual(answer);
    // the last object is still there, unchanged by the refusals
    expect(await apply(B.deleteObjects([a]))).toEqual(done);
  });
});
