// The host side of one core module instance: loading it on the minimal system interface and the exact
// sequence of one call through sw_alloc / sw_call / sw_free. Shared by the core worker and the Node tools.
import { createSystemInterface } from '../../../web/wasi/wasi.js';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

/**
 * @typedef {object} CoreExports
 * @property {WebAssembly.Memory} memory
 * @property {() => void} _initialize
 * @property {(n: number) => number} sw_alloc
 * @property {(address: number) => void} sw_free
 * @property {(name: number, nameLength: number, json: number, jsonLength: number, bytes: number, bytesLength: number) => number} sw_call
 */

/**
 * @typedef {object} CoreModuleOptions
 * @property {(line: string) => void} [log] where "[engine]" lines of standard output go
 * @property {(line: string) => void} [warn] where "[engine]" lines of standard error go
 * @property {(target: Uint8Array) => void} [randomBytes] the module's source of random bytes
 * @property {(clockId: number) => bigint} [now] the module's clocks
 * @property {Uint8Array} [memory] a copy of an instance's memory taken between calls (`memoryCopy`): the new
 *   instance starts in exactly that state instead of being initialised
 */

export class CoreModule {
  /**
   * @param {WebAssembly.Module} module the compiled core
   * @param {CoreModuleOptions} [options] where "[engine]" lines go, the system's sources, a state to start in
   */
  static async instantiate(module, options = globalThis.console) {
    const log = options.log ?? globalThis.console.log;
    const warn = options.warn ?? globalThis.console.warn;
    const system = createSystemInterface({
      stdout: (line) => log(`[engine] ${line}`),
      stderr: (line) => warn(`[engine] ${line}`),
      randomBytes: options.randomBytes,
      now: options.now,
    });
    const instance = await WebAssembly.instantiate(module, system.imports);
    system.attach(instance);
    const core = new CoreModule(/** @type {CoreExports} */ (/** @type {unknown} */ (instance.exports)));
    if (options.memory) {
      // Between calls the module's whole state is its memory: its one mutable global, the stack
      // pointer, is back at the top of the stack, where a new instance starts it too.
      const memory = core.exports.memory;
      const missing = Math.ceil((options.memory.length - memory.buffer.byteLength) / 65536);
      if (missing > 0) memory.grow(missing);
      new Uint8Array(memory.buffer).set(options.memory);
    } else {
      core.exports._initialize();
    }
    return core;
  }

  /** @param {CoreExports} exports */
  constructor(exports) {
    this.exports = exports;
    /** @type {unknown} the failure that abandoned a call; the instance is not used after one */
    this.failure = undefined;
  }

  /**
   * A copy of the module's memory, its whole state between calls; written into `reuse` when that has the
   * memory's size.
   * @param {Uint8Array} [reuse]
   * @returns {Uint8Array}
   */
  memoryCopy(reuse) {
    const memory = new Uint8Array(this.exports.memory.buffer);
    if (reuse && reuse.length === memory.length) {
      reuse.set(memory);
      return reuse;
    }
    return memory.slice();
  }

  /** @param {Uint8Array} data */
  #copyIn(data) {
    const address = this.exports.sw_alloc(data.length);
    new Uint8Array(this.exports.memory.buffer, address, data.length).set(data);
    return address;
  }

  /**
   * Runs one call. A trap (or an exception of a system function) abandons the call in the middle, with
   * the document possibly half changed: it propagates, and this instance refuses every later call (the
   * worker goes on with a new instance restored from a copy of the memory, see CoreSession).
   * @param {string} name
   * @param {string} argsText JSON text of the argument object
   * @param {Uint8Array} [bin] input bytes
   * @returns {{ json: string, bin: Uint8Array }}
   */
  call(name, argsText, bin) {
    if (this.failure !== undefined) throw new Error(`the core stopped after a failed call: ${describe(this.failure)}`);
    const nameBytes = encoder.encode(name);
    const jsonBytes = encoder.encode(argsText);
    const hasBytes = bin !== undefined && bin.length > 0;
    const blocks = [];
    try {
      const nameAddress = this.#copyIn(nameBytes);
      blocks.push(nameAddress);
      const jsonAddress = this.#copyIn(jsonBytes);
      blocks.push(jsonAddress);
      const bytesAddress = hasBytes ? this.#copyIn(/** @type {Uint8Array} */ (bin)) : 0;
      if (hasBytes) blocks.push(bytesAddress);
      const result = this.exports.sw_call(
        nameAddress, nameBytes.length, jsonAddress, jsonBytes.length, bytesAddress, hasBytes ? bin.length : 0);
      const header = new DataView(this.exports.memory.buffer, result, 8);
      const jsonLength = header.getUint32(0, true);
      const bytesLength = header.getUint32(4, true);
      const memory = new Uint8Array(this.exports.memory.buffer);
      const json = decoder.decode(memory.subarray(result + 8, result + 8 + jsonLength));
      // a copy: the core's memory may move or be reused by the next call
      const out = memory.slice(result + 8 + jsonLength, result + 8 + jsonLength + bytesLength);
      this.exports.sw_free(result);
      for (const address of blocks) this.exports.sw_free(address);
      return { json, bin: out };
    } catch (error) {
      // nothing more runs on this instance, not even the frees: its state is that of a call cut short
      this.failure = error;
      throw error;
    }
  }
}

/** @param {unknown} error */
function describe(error) {
  return error instanceof Error ? error.message || error.name : String(error);
}
