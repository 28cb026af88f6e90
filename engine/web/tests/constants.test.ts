// The constants the page's shaders share with the engine module: every entry the table marks `native`
// must equal the module's own value (engine.wasm from the wasm build). Both shader languages' constant
// blocks are generated from the table. The object views and records the page reads out of the module's
// memory are read at the offsets the module lays them out at.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { EngineModule, objectRecordLayout, objectViewLayout } from '../EngineModule';
import { renderConstants } from '../render/constants';
import { repositoryRoot } from '../../../tools/testing/server';

describe('the renderer constants', () => {
  it('match the engine module wherever the module defines them too', async () => {
    const bytes = readFileSync(`${repositoryRoot}build/wasm/web/engine.wasm`);
    const module = await EngineModule.instantiate(await WebAssembly.compile(bytes));
    module.raw.en_renderConstants();
    const native = JSON.parse(module.text()) as Record<string, number | number[]>;
    const ours = Object.fromEntries(
      Object.entries(renderConstants)
        .filter(([, c]) => 'native' in c && c.native)
        .map(([name, c]) => [name, c.value]),
    );
    expect(Object.keys(ours).sort()).toEqual(Object.keys(native).sort());
    for (const [name, value] of Object.entries(native)) {
      if (Array.isArray(value)) value.forEach((v, i) => expect(v, `${name}[${i}]`).toBeCloseTo((ours[name] as readonly number[] | undefined)?.[i] ?? NaN, 6));
      else expect(value, name).toBe(ours[name]);
    }
  });

  it('read the object view and its record where the module writes their fields', async () => {
    const bytes = readFileSync(`${repositoryRoot}build/wasm/web/engine.wasm`);
    const module = await EngineModule.instantiate(await WebAssembly.compile(bytes));
    module.raw.en_recordLayouts();
    expect(JSON.parse(module.text())).toEqual({ objectView: objectViewLayout, objectRecord: objectRecordLayout });
  });
});
