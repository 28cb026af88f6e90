import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { ObjectEntry } from '../app/state';
import { depths, indentPixels } from './outliner';
import { colorToHex, defaultModifier, eulerToQuaternion, formatNumber, hexToColor, MaterialPalette, parseNumber, stepValue, withModifierValue } from './values';

/** The core's reading of a quaternion as Euler degrees (rotation = Rx · Ry · Rz). */
function eulerOf([x, y, z, w]: number[]): number[] {
  const m02 = 2 * (x! * z! + w! * y!);
  const m12 = 2 * (y! * z! - w! * x!);
  const m22 = 1 - 2 * (x! * x! + y! * y!);
  const m01 = 2 * (x! * y! - w! * z!);
  const m00 = 1 - 2 * (y! * y! + z! * z!);
  const deg = 180 / Math.PI;
  return [Math.atan2(-m12, m22) * deg, Math.asin(Math.min(1, Math.max(-1, m02))) * deg, Math.atan2(-m01, m00) * deg];
}

describe('panel values', () => {
  it('shows numbers rounded and without trailing zeros', () => {
    const cases: [number, number, string][] = [
      [2.5, 2, '2.5'], [3, 2, '3'], [-7.255, 2, '-7.26'], [-0.0001, 2, '0'], [0.30000000000000004, 3, '0.3'], [1200, 1, '1200'],
      [Number.NaN, 2, '0'], [12.25, 0, '12'],
    ];
    for (const [value, decimals, text] of cases) expect(formatNumber(value, decimals), `${value}`).toBe(text);
  });

  it('reads typed numbers and refuses anything else', () => {
    const cases: [string, number | null][] = [
      ['15', 15], [' -7.5 ', -7.5], ['+.5', 0.5], ['2,5', 2.5], ['1e3', 1000], ['3.', 3],
      ['abc', null], ['', null], ['1..2', null], ['12mm', null], ['Infinity', null], ['1e999', null], ['0x10', null],
    ];
    for (const [text, value] of cases) expect(parseNumber(text), text).toBe(value);
    expect(stepValue(0.1, 0.1, 2)).toBe(0.3);
  });

  it('turns Euler degrees into the quaternion the core reads back as the same angles', () => {
    expect(eulerToQuaternion([90, 0, 0]).map((v) => Math.round(v * 1e4) / 1e4)).toEqual([0.7071, 0, 0, 0.7071]);
    expect(eulerToQuaternion([0, 0, 0])).toEqual([0, 0, 0, 1]);
    const angle = fc.double({ min: -179, max: 179, noNaN: true });
    fc.assert(
      fc.property(angle, fc.double({ min: -89, max: 89, noNaN: true }), angle, (rx, ry, rz) => {
        const q = eulerToQuaternion([rx, ry, rz]);
        expect(Math.hypot(...q)).toBeCloseTo(1, 12);
        eulerOf(q).forEach((v, i) => expect(v).toBeCloseTo([rx, ry, rz][i]!, 6));
      }),
    );
  });

  it('holds the palette colours as fractions and gives fresh modifier defaults', () => {
    expect(MaterialPalette.map((p) => p.name)).toHaveLength(16);
    const steel = MaterialPalette.find((p) => p.name === 'Steel')!;
    expect([steel.metallic, steel.roughness, colorToHex(steel.color)]).toEqual([1, 0.3, '#a8adb4']);
    expect(hexToColor('#FF6B60')).toEqual([1, 0x6b / 255, 0x60 / 255, 1]);
    const mirror = defaultModifier('mirror');
    const changed = withModifierValue(mirror, 'axis', 2);
    expect([mirror, changed, defaultModifier('mirror')]).toEqual([
      { mirror: { _0: { axis: 0, merge: true, mergeDistance: 0.01 } } },
      { mirror: { _0: { axis: 2, merge: true, mergeDistance: 0.01 } } },
      { mirror: { _0: { axis: 0, merge: true, mergeDistance: 0.01 } } },
    ]);
    (defaultModifier('array').array as { _0: { relativeOffset: number[] } })._0.relativeOffset[0] = 9;
    expect(defaultModifier('array')).toEqual({ array: { _0: { count: 2, relativeOffset: [1.1, 0, 0], constantOffset: [0, 0, 0], useRelative: true } } });
  });

  it('indents outliner rows by depth, at most 20 levels, also through a parent loop', () => {
    const object = (id: string, parent: string | null) => ({ id, parent }) as ObjectEntry;
    const chain = Array.from({ length: 26 }, (_, i) => object(`o${i}`, i === 0 ? null : `o${i - 1}`));
    const d = depths([...chain, object('a', 'b'), object('b', 'a')]);
    expect([d.get('o0'), d.get('o3'), d.get('o25'), d.get('a')]).toEqual([0, 3, 20, 20]);
    expect([indentPixels(0), indentPixels(1), indentPixels(25)]).toEqual([8, 22, 288]);
  });
});
