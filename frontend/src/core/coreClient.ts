// CoreClient: the page's side of the core worker. Calls are numbered from 1; each waits in a map until
// the reply with its id arrives (replies come back in the order sent). A reply with no waiting call is
// dropped.
import type { CallReply, CallRequest } from './coreWorker';

export interface CallResult<T = unknown> {
  /** the parsed result JSON, or null when it was empty */
  data: T;
  /** the result bytes (possibly empty) */
  bin: Uint8Array;
}

/** A failure inside the worker (the module did not load, or the call trapped). */
export class CoreCallError extends Error {
  override name = 'CoreCallError';
}

/** The worker as the client sees it: a Worker or a MessagePort. */
export interface ClientPort {
  postMessage(message: CallRequest): void;
  onmessage: ((event: MessageEvent<CallReply>) => void) | null;
}

interface Pending {
  resolve: (result: CallResult) => void;
  reject: (error: CoreCallError) => void;
  /** hand the result JSON over as the text the core wrote, unparsed */
  raw?: boolean;
}

export class CoreClient {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();

  constructor(private readonly port: ClientPort) {
    port.onmessage = (event) => this.receive(event.data);
  }

  /** Starts the core in a module worker. */
  static startWorker(): CoreClient {
    const worker = new Worker(new URL('./coreWorkerMain.ts', import.meta.url), { type: 'module', name: 'core' });
    return new CoreClient(worker as unknown as ClientPort);
  }

  call<T = unknown>(name: string, args: object = {}, bin?: Uint8Array): Promise<CallResult<T>> {
    return this.send<T>(name, args, bin, false);
  }

  /**
   * The call's result JSON as the text the core wrote, not parsed (a mesh's JSON that goes on to the
   * render engine as text is not parsed and written again on the way).
   */
  async text(name: string, args: object = {}): Promise<string> {
    return (await this.send<string>(name, args, undefined, true)).data;
  }

  private send<T>(name: string, args: object, bin: Uint8Array | undefined, raw: boolean): Promise<CallResult<T>> {
    const id = this.nextId++;
    return new Promise<CallResult<T>>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (result: CallResult) => void, reject, raw });
      const request: CallRequest = { id, name, args };
      if (bin) request.bin = bin;
      this.port.postMessage(request);
    });
  }

  async json<T = unknown>(name: string, args: object = {}, bin?: Uint8Array): Promise<T> {
    return (await this.call<T>(name, args, bin)).data;
  }

  /** Sends "apply" with the command's JSON text. */
  apply<T = unknown>(command: object): Promise<T> {
    return this.json<T>('apply', { command: JSON.stringify(command) });
  }

  private receive(reply: CallReply): void {
    const waiting = this.pending.get(reply.id);
    if (!waiting) return;
    this.pending.delete(reply.id);
    if ('error' in reply) {
      waiting.reject(new CoreCallError(reply.error));
      return;
    }
    let data: unknown = null;
    if (waiting.raw) data = reply.json;
    else if (reply.json.length > 0) {
      try {
        data = JSON.parse(reply.json);
      } catch (error) {
        waiting.reject(new CoreCallError(`the core answered text that is not JSON: ${String(error)}`));
        return;
      }
    }
    waiting.resolve({ data, bin: reply.bin });
  }
}
