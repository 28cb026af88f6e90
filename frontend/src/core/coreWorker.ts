// The core worker's message loop: starts the core once, then runs calls strictly one after another in
// arrival order. Calls that arrive while the core starts wait for it.
//
//   client -> worker  {id, name, args, bin?}
//   worker -> client  {id, json, bin}               (bin always present, transferred)
//   worker -> client  {id, error, recovery?}        (the core did not start, or the call failed in it)
//
// A call that traps is answered with its error and the recovery the session made (see CoreSession):
// "restored" (the core is as it was before the call), "rolledBack" (as it was a few moments earlier) or
// "stopped" (no core any more). When the worker has been idle for a moment the session takes a checkpoint,
// so that a replay after a trap stays short.
import { CoreSession, CoreTrap, type CoreSessionOptions, type Recovery } from './coreSession.js';

export interface CallRequest {
  id: number;
  name: string;
  args?: unknown;
  bin?: Uint8Array;
}

export type CallReply = { id: number; json: string; bin: Uint8Array } | { id: number; error: string; recovery?: Recovery };

/** The side of a message channel the worker serves: the worker's global scope or a MessagePort. */
export interface ServerPort {
  postMessage(message: CallReply, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<CallRequest>) => void) | null;
}

/** How long the worker waits without calls before it takes a checkpoint of the core. */
export const idleCheckpointMilliseconds = 1000;

function describe(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export function serveCore(port: ServerPort, start: () => Promise<CoreSession>, idleMilliseconds = idleCheckpointMilliseconds): void {
  const starting = start();
  starting.catch(() => {}); // a start failure is reported to each call, not as an unhandled rejection
  let queue: Promise<void> = Promise.resolve();
  let waiting = 0;
  let idleTimer: ReturnType<typeof setTimeout> | undefined;

  const reply = (message: CallReply) => {
    try {
      port.postMessage(message, 'bin' in message ? [message.bin.buffer as ArrayBuffer] : []);
    } catch (error) {
      // an answer that cannot be posted still ends its call, and the queue goes on
      port.postMessage({ id: message.id, error: `the answer could not be sent: ${describe(error)}` }, []);
    }
  };

  port.onmessage = (event) => {
    const request = event.data;
    waiting++;
    clearTimeout(idleTimer);
    queue = queue.then(async () => {
      let message: CallReply;
      try {
        const session = await starting;
        const argsText = JSON.stringify(request.args ?? {});
        const result = await session.call(request.name, argsText, request.bin);
        message = { id: request.id, json: result.json, bin: result.bin };
      } catch (error) {
        message = { id: request.id, error: describe(error) };
        if (error instanceof CoreTrap) message.recovery = error.recovery;
      }
      try {
        reply(message);
      } catch (error) {
        console.warn('The core worker could not answer a call:', error);
      }
      if (--waiting === 0) {
        idleTimer = setTimeout(() => {
          void starting.then((session) => {
            if (waiting === 0 && session.hasJournal) session.checkpoint();
          });
        }, idleMilliseconds);
      }
    });
  };
}

/** Compiles the module from a URL, streaming where the server sends the wasm media type. */
export async function loadCoreModule(url: URL | string): Promise<WebAssembly.Module> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`could not load the core (${response.status} ${response.statusText})`);
  return WebAssembly.compile(await response.arrayBuffer());
}

/** Loads the core from a URL and starts its session. */
export async function startCoreSession(url: URL | string, options: CoreSessionOptions = {}): Promise<CoreSession> {
  return CoreSession.start(await loadCoreModule(url), options);
}
