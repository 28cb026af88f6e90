import * as THREE from 'three';
import { describe, expect, it } from 'vitest';
import { gridLines, schemes } from './FallbackViewport';

describe('ground grid', () => {
  it('has minor lines every 10 mm, major every 100 mm and the two axes, from -500 to 500 on z = 0', () => {
    const hex = (r: number, g: number, b: number) => new THREE.Color(r, g, b).getHex();
    for (const dark of [false, true]) {
      const scheme = dark ? schemes.dark : schemes.light;
      const { positions, colors } = gridLines(dark);
      // every piece: its line's fixed coordinate (x for lines along Y, y for lines along X), by colour
      const lines = new Map<number, Set<string>>();
      let xMin = Infinity;
      let xMax = -Infinity;
      for (let i = 0; i < positions.length; i += 6) {
        const [x0, y0, z0, x1, y1, z1] = positions.slice(i, i + 6) as number[];
        expect([z0, z1]).toEqual([0, 0]);
        const alongX = y0 === y1;
        const colour = hex(colors[i]!, colors[i + 1]!, colors[i + 2]!);
        const set = lines.get(colour) ?? new Set<string>();
        set.add(alongX ? `y=${y0}` : `x=${x0}`);
        lines.set(colour, set);
        xMin = Math.min(xMin, x0!, x1!);
        xMax = Math.max(xMax, x0!, x1!);
      }
      expect([xMin, xMax]).toEqual([-500, 500]);
      const offsets = (step: number, skip: (v: number) => boolean) => {
        const out: string[] = [];
        for (let v = -500; v <= 500; v += step) if (!skip(v)) out.push(`y=${v}`, `x=${v}`);
        return out.sort();
      };
      expect([...lines.get(scheme.minor)!].sort()).toEqual(offsets(10, (v) => v % 100 === 0));
      expect([...lines.get(scheme.major)!].sort()).toEqual(offsets(100, (v) => v === 0));
      expect([...lines.get(0xff5a5a)!]).toEqual(['y=0']);
      expect([...lines.get(0x6bcb77)!]).toEqual(['x=0']);
      expect(lines.size).toBe(4);
    }
  });
});
