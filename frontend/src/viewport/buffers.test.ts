import { describe, expect, it } from 'vitest';
import { readOverlay, readRenderMesh } from './buffers';

/** Little-endian bytes of the parts in order: float arrays as f32, Uint32Arrays as u32, back to back. */
function bytes(...parts: (number[] | Uint32Array)[]): Uint8Array {
  const size = parts.reduce((n, p) => n + p.length * 4, 0);
  const view = new DataView(new ArrayBuffer(size + 1), 1); // an odd offset, as inside a larger reply
  let at = 0;
  for (const part of parts) {
    for (const value of part) {
      if (part instanceof Uint32Array) view.setUint32(at, value, true);
      else view.setFloat32(at, value, true);
      at += 4;
    }
  }
  return new Uint8Array(view.buffer, 1, size);
}

describe('render buffers', () => {
  it('cuts a mesh answer into body and outline', () => {
    // one triangle as the body (3 vertices), its hull the same 3 vertices
    const p = [0, 0, 0, 1, 0, 0, 0, 1, 0];
    const n = [0, 0, 1, 0, 0, 1, 0, 0, 1];
    const hn = [0, 0, 0.5, 0, 0, 0.5, 0, 0, 0.5];
    const { body, hull } = readRenderMesh([3, 3, 3, 3], bytes(p, n, new Uint32Array([0, 1, 2]), p, hn, new Uint32Array([2, 1, 0])));
    expect([Array.from(body.positions), Array.from(body.normals), Array.from(body.indices)]).toEqual([p, n, [0, 1, 2]]);
    expect([Array.from(hull.positions), Array.from(hull.normals), Array.from(hull.indices)]).toEqual([p, hn, [2, 1, 0]]);
  });

  it('cuts an overlay answer into edges, dots and faces with RGBA colours', () => {
    // 2 edge vertices (1 degenerate triangle), no dots, 3 face vertices (1 triangle)
    const lp = [0, 0, 0, 1, 1, 1];
    const lc = [1, 0, 0, 1, 0, 1, 0, 0.5];
    const fp = [0, 0, 0, 2, 0, 0, 0, 2, 0];
    const fc = [1, 0.5, 0.25, 0.28, 1, 0.5, 0.25, 0.28, 1, 0.5, 0.25, 0.28];
    const overlay = readOverlay([2, 3, 0, 0, 3, 3], bytes(lp, lc, new Uint32Array([0, 1, 1]), [], [], new Uint32Array(0), fp, fc, new Uint32Array([0, 1, 2])));
    expect(Array.from(overlay.edges.colors)).toEqual(lc);
    expect(Array.from(overlay.edges.indices)).toEqual([0, 1, 1]);
    expect([overlay.dots.positions.length, overlay.dots.indices.length]).toEqual([0, 0]);
    expect(Array.from(overlay.faces.positions)).toEqual(fp);
    expect(Array.from(overlay.faces.colors)).toEqual(fc.map(Math.fround));
  });

  it.each([
    ['too few bytes', [3, 3, 3, 3], new Uint8Array(10), /ends early/],
    ['a count missing', [3, 3, 3], new Uint8Array(0), /expected 4 counts/],
    ['a negative count', [3, -3, 0, 0], new Uint8Array(0), /expected 4 counts/],
    ['no list', null, new Uint8Array(0), /expected 4 counts/],
  ])('refuses a mesh answer with %s', (_, counts, data, message) => {
    expect(() => readRenderMesh(counts, data)).toThrow(message);
  });
});
