// The raw little-endian arrays the core hands over for drawing ("mesh" and "overlay"), cut into typed
// arrays. The parts lie back to back without padding, so they are copied out rather than viewed (a view
// of 32-bit values needs an aligned offset).

/** A body or outline: positions and normals (3 floats a vertex) and triangle indices. */
export interface Surface {
  positions: Float32Array;
  normals: Float32Array;
  indices: Uint32Array;
}

/** An overlay layer: positions (3 floats), colours (RGBA, 4 floats) and triangle indices. */
export interface ColouredSurface {
  positions: Float32Array;
  colors: Float32Array;
  indices: Uint32Array;
}

// Every platform the page runs on is little-endian, so a copied slice is read in place as 32-bit values.
class Cursor {
  private offset = 0;

  constructor(private readonly bytes: Uint8Array) {}

  floats(count: number): Float32Array {
    return new Float32Array(this.take(count * 4));
  }

  uints(count: number): Uint32Array {
    return new Uint32Array(this.take(count * 4));
  }

  private take(size: number): ArrayBuffer {
    if (this.offset + size > this.bytes.byteLength) throw new Error(`the core's buffer ends early (${this.bytes.byteLength} bytes)`);
    const part = this.bytes.slice(this.offset, this.offset + size);
    this.offset += size;
    return part.buffer;
  }
}

function counts(values: unknown, length: number): number[] {
  if (!Array.isArray(values) || values.length !== length || !values.every((v) => Number.isInteger(v) && v >= 0))
    throw new Error(`expected ${length} counts, got ${JSON.stringify(values)}`);
  return values as number[];
}

/** The "mesh" answer: counts [body vertices, body indices, outline vertices, outline indices]. */
export function readRenderMesh(countList: unknown, bytes: Uint8Array): { body: Surface; hull: Surface } {
  const [v = 0, i = 0, h = 0, j = 0] = counts(countList, 4);
  const c = new Cursor(bytes);
  const body = { positions: c.floats(3 * v), normals: c.floats(3 * v), indices: c.uints(i) };
  const hull = { positions: c.floats(3 * h), normals: c.floats(3 * h), indices: c.uints(j) };
  return { body, hull };
}

/** The "overlay" answer: counts [edge vertices, edge indices, dot vertices, dot indices, face vertices, face indices]. */
export function readOverlay(countList: unknown, bytes: Uint8Array): { edges: ColouredSurface; dots: ColouredSurface; faces: ColouredSurface } {
  const [lv = 0, li = 0, dv = 0, di = 0, fv = 0, fi = 0] = counts(countList, 6);
  const c = new Cursor(bytes);
  const layer = (vertices: number, indices: number) => ({ positions: c.floats(3 * vertices), colors: c.floats(4 * vertices), indices: c.uints(indices) });
  const edges = layer(lv, li);
  const dots = layer(dv, di);
  const faces = layer(fv, fi);
  return { edges, dots, faces };
}
