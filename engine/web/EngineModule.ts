// engine.wasm on the page thread: loading it on the shared system interface and calling its en_*
// entry points. Text goes in through blocks from en_alloc; bulk data (vertices, indices, the frame
// record, object views) is read as typed-array views straight from the module's memory, never as JSON.
//
// Views of the memory are made fresh for every read: a call may grow the memory and detach older views.
import { createSystemInterface } from '../../web/wasi/wasi.js';

interface EngineExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  en_alloc(size: number): number;
  en_free(address: number): void;
  en_textPointer(): number;
  en_textLength(): number;
  en_create(width: number, height: number): void;
  en_openProject(bytes: number, length: number): number;
  en_setMeshJson(id: number, idLength: number, mesh: number, meshLength: number): number;
  en_setWorld(id: number, idLength: number, matrix: number): number;
  en_addObject(id: number, idLength: number, mesh: number, meshLength: number, placement: number, index: number): number;
  en_removeObject(id: number, idLength: number): number;
  en_setMaterial(id: number, idLength: number, look: number): number;
  en_orderObjects(ids: number, length: number): void;
  en_setCamera(camera: number, length: number): number;
  en_resize(width: number, height: number): void;
  en_setLook(toneMap: number, length: number, ssao: number, shadows: number): void;
  en_setBrush(kind: number, length: number, radius: number, strength: number, symmetry: number): void;
  en_pick(x: number, y: number): number;
  en_sculptBegin(x: number, y: number, pressure: number): number;
  en_sculptMove(x: number, y: number, pressure: number): void;
  en_sculptEnd(): number;
  en_sculptCancel(): void;
  en_orbit(dx: number, dy: number): void;
  en_pan(dx: number, dy: number): void;
  en_zoom(factor: number): void;
  en_cameraJson(): void;
  en_projectJson(): number;
  en_meshJson(id: number, idLength: number): number;
  en_undo(): number;
  en_redo(): number;
  en_sceneGeneration(): number;
  en_objectCount(): number;
  en_objectView(index: number): number;
  en_objectUploaded(index: number): void;
  en_objectId(index: number): void;
  en_frameRecord(encodeSrgb: number): number;
  en_envBrdfLut(): number;
  en_environmentCube(): number;
  en_renderConstants(): void;
  en_recordLayouts(): void;
  en_gridVertices(): number;
  en_gridVertexCount(): number;
}

export enum Upload {
  None = 0,
  Whole = 1,
  Range = 2,
  /** only the object record (a new world matrix) */
  Record = 3,
}

/** One drawn object as the module describes it (see en_objectView); views are valid until the next call. */
export interface ObjectView {
  vertices: Float32Array; // 6 floats per vertex: position, normal
  indices: Uint32Array | null; // null: drawn without indices
  upload: Upload;
  firstVertex: number;
  endVertex: number;
  /** names the object's device copy: unique in the engine, never reused */
  serial: number;
  record: Float32Array; // the 160-byte object record
}

/**
 * Where the fields of an object view (en_objectView) sit, in bytes from its start, and its size; the
 * object record at `record` is laid out as objectRecordLayout says. A test compares both with the module's
 * own (en_recordLayouts).
 */
export const objectViewLayout = {
  vertices: 0,
  vertexCount: 4,
  indices: 8,
  indexCount: 12,
  upload: 16,
  firstVertex: 20,
  endVertex: 24,
  smooth: 28,
  serial: 32,
  boundsMin: 48,
  boundsMax: 64,
  record: 80,
  bytes: 240,
} as const;

/** The object record the shaders read (the uniform block Object): two matrices and two vectors. */
export const objectRecordLayout = { model: 0, normalMatrix: 64, baseColor: 128, surface: 144, bytes: 160 } as const;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

export class EngineModule {
  private constructor(private readonly exports: EngineExports) {}

  /** Instantiates a compiled engine.wasm; its output lines go to the console with the prefix "[engine]". */
  static async instantiate(module: WebAssembly.Module): Promise<EngineModule> {
    const system = createSystemInterface({
      stdout: (line) => console.log(`[engine] ${line}`),
      stderr: (line) => console.warn(`[engine] ${line}`),
    });
    const instance = await WebAssembly.instantiate(module, system.imports);
    system.attach(instance);
    const exports = instance.exports as unknown as EngineExports;
    exports._initialize();
    return new EngineModule(exports);
  }

  /**
   * Fetches and compiles engine.wasm from a URL, compiling while it downloads where the server says it is
   * WebAssembly.
   */
  static async compile(url: URL | string): Promise<WebAssembly.Module> {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`could not load the engine (${response.status} ${response.statusText})`);
    const streams = typeof WebAssembly.compileStreaming === 'function' && response.headers.get('content-type')?.startsWith('application/wasm');
    return streams ? WebAssembly.compileStreaming(response) : WebAssembly.compile(await response.arrayBuffer());
  }

  get raw(): EngineExports {
    return this.exports;
  }

  /** Runs fn with the bytes copied into a block of the module's memory. */
  withBytes<T>(bytes: Uint8Array, fn: (address: number, length: number) => T): T {
    const address = this.exports.en_alloc(bytes.length);
    try {
      new Uint8Array(this.exports.memory.buffer, address, bytes.length).set(bytes);
      return fn(address, bytes.length);
    } finally {
      this.exports.en_free(address);
    }
  }

  withText<T>(text: string, fn: (address: number, length: number) => T): T {
    return this.withBytes(encoder.encode(text), fn);
  }

  /** The module's text result of the last call. */
  text(): string {
    const e = this.exports;
    return decoder.decode(new Uint8Array(e.memory.buffer, e.en_textPointer(), e.en_textLength()));
  }

  floats(address: number, count: number): Float32Array {
    return new Float32Array(this.exports.memory.buffer, address, count);
  }

  objectView(index: number): ObjectView {
    const e = this.exports;
    const address = e.en_objectView(index);
    const view = new DataView(e.memory.buffer, address, objectViewLayout.bytes);
    const word = (offset: number) => view.getUint32(offset, true);
    const L = objectViewLayout;
    const indices = word(L.indices);
    return {
      vertices: new Float32Array(e.memory.buffer, word(L.vertices), word(L.vertexCount) * 6),
      indices: indices ? new Uint32Array(e.memory.buffer, indices, word(L.indexCount)) : null,
      upload: word(L.upload) as Upload,
      firstVertex: word(L.firstVertex),
      endVertex: word(L.endVertex),
      serial: word(L.serial),
      record: new Float32Array(e.memory.buffer, address + L.record, objectRecordLayout.bytes / 4),
    };
  }
}
