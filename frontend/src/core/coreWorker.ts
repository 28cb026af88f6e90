// The core worker's message loop: loads the core module once, then runs calls strictly one after another
// in arrival order. Calls that arrive while the module loads wait for it.
//
//   client -> worker  {id, name, args, bin?}
//   worker -> client  {id, json, bin}     (bin always present, transferred)
//   worker -> client  {id, error}         (module failed to load, or the call trapped)
//
// After a trap the same instance keeps serving: the module notices the interrupted call at its next
// entry, resets its stack and drops half-built state, keeping the last committed document.
import { CoreModule } from './coreModule.js';

export interface CallRequest {
  id: number;
  name: string;
  args?: unknown;
  bin?: Uint8Array;
}

export type CallReply = { id: number; json: string; bin: Uint8Array } | { id: number; error: string };

/** The side of a message channel the worker serves: the worker's global scope or a MessagePort. */
export interface ServerPort {
  postMessage(message: CallReply, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<CallRequest>) => void) | null;
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export function serveCore(port: ServerPort, load: () => Promise<CoreModule>): void {
  const loading = load();
  loading.catch(() => {}); // a load failure is reported to each call, not as an unhandled rejection
  let queue: Promise<void> = Promise.resolve();
  port.onmessage = (event) => {
    const request = event.data;
    queue = queue.then(async () => {
      let reply: CallReply;
      try {
        const core = await loading;
        const argsText = JSON.stringify(request.args ?? {});
        const result = core.call(request.name, argsText, request.bin);
        reply = { id: request.id, json: result.json, bin: result.bin };
      } catch (error) {
        reply = { id: request.id, error: describe(error) };
      }
      port.postMessage(reply, 'bin' in reply ? [reply.bin.buffer as ArrayBuffer] : []);
    });
  };
}

/** Compiles the module from a URL, streaming where the server sends the wasm media type. */
export async function loadCoreModule(url: URL | string): Promise<CoreModule> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`could not load the core (${response.status} ${response.statusText})`);
  const module = await WebAssembly.compile(await response.arrayBuffer());
  return CoreModule.instantiate(module);
}
