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

export class CoreModule {
  /**
   * @param {WebAssembly.Module} module the compiled core
   * @param {{ log?: (line: string) => void, warn?: (line: string) => void }} [console] where "[engine]" lines go
   */
  static async instantiate(module, console = globalThis.console) {
    const log = console.log ?? globalThis.console.log;
    const warn = console.warn ?? globalThis.console.warn;
    const system = createSystemInterface({
      stdout: (line) => log(`[engine] ${line}`),
      stderr: (line) => warn(`[engine] ${line}`),
    });
    const instance = await WebAssembly.instantiate(module, system.imports);
    system.attach(instance);
    const core = new CoreModule(/** @type {CoreExports} */ (/** @type {unknown} */ (instance.exports)));
    core.exports._initialize();
    return core;
  }

  /** @param {CoreExports} exports */
  constructor(exports) {
    this.exports = exports;
  }

  /** @param {Uint8Array} data */
  #copyIn(data) {
    const address = this.exports.sw_alloc(data.length);
    new Uint8Array(this.exports.memory.buffer, address, data.length).set(data);
    return address;
  }

  /**
   * Runs one call. Traps propagate as exceptions; the module recovers its own state at its next entry.
   * @param {string} name
   * @param {string} argsText JSON text of the argument object
   * @param {Uint8Array} [bin] input bytes
   * @returns {{ json: string, bin: Uint8Array }}
   */
  call(name, argsText, bin) {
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
      return { json, bin: out };
    } finally {
      for (const address of blocks) this.exports.sw_free(address);
    }
  }
}
