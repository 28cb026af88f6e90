// The minimal system interface (wasi_snapshot_preview1) that the core and engine modules run on, in the
// browser worker, on the page and under Node: clocks, random numbers, no environment, empty standard
// input, standard output and error forwarded line by line. No files: every path call is refused.
//
// Plain JavaScript (with JSDoc types) so that the Node tools load the very same code as the page.

const ERRNO_SUCCESS = 0;
const ERRNO_BADF = 8;
const ERRNO_INVAL = 28;
const ERRNO_NOSYS = 52;
const ERRNO_SPIPE = 70;

/** Thrown by proc_exit; carries the exit code. */
export class ProcessExit extends Error {
  /** @param {number} code */
  constructor(code) {
    super(`exit(${code})`);
    this.code = code;
  }
}

/**
 * @typedef {object} SystemInterfaceOptions
 * @property {(line: string) => void} [stdout] receives each complete line of standard output
 * @property {(line: string) => void} [stderr] receives each complete line of standard error
 * @property {string[]} [args] program arguments (command modules only; the core gets none)
 * @property {(target: Uint8Array) => void} [randomBytes] fills the target with random bytes (default: the
 *   platform's cryptographic source); a host that replays calls hands out recorded bytes here
 * @property {(clockId: number) => bigint} [now] the time in nanoseconds of clock 0 (realtime) to 3
 *   (monotonic, process and thread time); default: the platform's clocks
 */

/** @param {Uint8Array} target */
export function platformRandomBytes(target) {
  for (let offset = 0; offset < target.length; offset += 65536) {
    crypto.getRandomValues(target.subarray(offset, Math.min(target.length, offset + 65536)));
  }
}

/** @param {number} clockId */
export function platformNow(clockId) {
  if (clockId === 0) return BigInt(Date.now()) * 1000000n; // realtime
  return BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6)); // monotonic, cpu
}

/**
 * Creates the import object for a module; call `attach(instance)` before running it.
 * @param {SystemInterfaceOptions} [options]
 */
export function createSystemInterface(options = {}) {
  /** @type {WebAssembly.Memory | undefined} */
  let memory;
  const encoder = new TextEncoder();
  const args = (options.args ?? []).map((a) => encoder.encode(a + '\0'));
  const randomBytes = options.randomBytes ?? platformRandomBytes;
  const now = options.now ?? platformNow;
  const streams = {
    1: { sink: options.stdout ?? ((line) => console.log(line)), decoder: new TextDecoder(), pending: '' },
    2: { sink: options.stderr ?? ((line) => console.warn(line)), decoder: new TextDecoder(), pending: '' },
  };

  const view = () => new DataView(/** @type {WebAssembly.Memory} */ (memory).buffer);
  const bytes = () => new Uint8Array(/** @type {WebAssembly.Memory} */ (memory).buffer);

  /** @param {1|2} fd @param {Uint8Array} chunk */
  function write(fd, chunk) {
    const stream = streams[fd];
    stream.pending += stream.decoder.decode(chunk, { stream: true });
    let newline;
    while ((newline = stream.pending.indexOf('\n')) >= 0) {
      stream.sink(stream.pending.slice(0, newline));
      stream.pending = stream.pending.slice(newline + 1);
    }
  }

  /** @param {Uint8Array[]} list @param {number} pointers @param {number} buffer */
  function writeList(list, pointers, buffer) {
    const v = view();
    const b = bytes();
    for (const item of list) {
      v.setUint32(pointers, buffer, true);
      pointers += 4;
      b.set(item, buffer);
      buffer += item.length;
    }
    return ERRNO_SUCCESS;
  }

  /** @type {Record<string, (...a: any[]) => number | void>} */
  const functions = {
    args_sizes_get(countOut, sizeOut) {
      view().setUint32(countOut, args.length, true);
      view().setUint32(sizeOut, args.reduce((n, a) => n + a.length, 0), true);
      return ERRNO_SUCCESS;
    },
    args_get(pointers, buffer) {
      return writeList(args, pointers, buffer);
    },
    environ_sizes_get(countOut, sizeOut) {
      view().setUint32(countOut, 0, true);
      view().setUint32(sizeOut, 0, true);
      return ERRNO_SUCCESS;
    },
    environ_get() {
      return ERRNO_SUCCESS;
    },
    clock_res_get(id, out) {
      view().setBigUint64(out, 1000n, true);
      return id <= 3 ? ERRNO_SUCCESS : ERRNO_INVAL;
    },
    clock_time_get(id, _precision, out) {
      if (id > 3) return ERRNO_INVAL;
      view().setBigUint64(out, now(id), true);
      return ERRNO_SUCCESS;
    },
    random_get(buffer, length) {
      randomBytes(bytes().subarray(buffer, buffer + length));
      return ERRNO_SUCCESS;
    },
    fd_write(fd, iovs, iovsLength, writtenOut) {
      if (fd !== 1 && fd !== 2) return ERRNO_BADF;
      const v = view();
      let written = 0;
      for (let i = 0; i < iovsLength; i++) {
        const base = v.getUint32(iovs + i * 8, true);
        const length = v.getUint32(iovs + i * 8 + 4, true);
        write(fd, bytes().slice(base, base + length));
        written += length;
      }
      v.setUint32(writtenOut, written, true);
      return ERRNO_SUCCESS;
    },
    fd_read(fd, _iovs, _iovsLength, readOut) {
      if (fd !== 0) return ERRNO_BADF;
      view().setUint32(readOut, 0, true); // standard input is empty
      return ERRNO_SUCCESS;
    },
    fd_close(fd) {
      return fd <= 2 ? ERRNO_SUCCESS : ERRNO_BADF;
    },
    fd_seek(fd) {
      return fd <= 2 ? ERRNO_SPIPE : ERRNO_BADF;
    },
    fd_fdstat_get(fd, out) {
      if (fd > 2) return ERRNO_BADF;
      const v = view();
      v.setUint8(out, 2); // character device
      v.setUint16(out + 2, 0, true);
      v.setBigUint64(out + 8, 0n, true);
      v.setBigUint64(out + 16, 0n, true);
      return ERRNO_SUCCESS;
    },
    fd_prestat_get() {
      return ERRNO_BADF; // no preopened directories: no file system at all
    },
    fd_prestat_dir_name() {
      return ERRNO_BADF;
    },
    sched_yield() {
      return ERRNO_SUCCESS;
    },
    proc_exit(code) {
      throw new ProcessExit(code);
    },
  };

  return {
    /** The names this interface provides. */
    provided: Object.keys(functions),
    /** The import object for WebAssembly.instantiate. Unknown functions answer "not supported". */
    imports: {
      wasi_snapshot_preview1: new Proxy(functions, {
        get: (target, name) => (typeof name === 'string' && name in target ? target[name] : () => ERRNO_NOSYS),
      }),
    },
    /** @param {WebAssembly.Instance} instance */
    attach(instance) {
      memory = /** @type {WebAssembly.Memory} */ (instance.exports.memory);
    },
    /** Forwards any unfinished last lines. */
    flush() {
      for (const stream of Object.values(streams)) {
        if (stream.pending) stream.sink(stream.pending);
        stream.pending = '';
      }
    },
  };
}
