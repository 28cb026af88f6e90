// CoreClient: the page's side of the core worker. Calls are numbered from 1; each waits in a map until
// the reply with its id arrives (replies come back in the order sent). A reply with no waiting call is
// dropped.
//
// No call waits forever: a call whose message cannot be posted (an argument that cannot be cloned) is
// rejected at once; a worker whose script fails to load rejects every waiting and later call; a reply that
// cannot be read rejects the oldest waiting call, whose reply it was, since replies come in order.
import type { CallReply, CallRequest } from './coreWorker';
import type { Recovery } from './coreSession.js';

export interface CallResult<T = unknown> {
  /** the parsed result JSON, or null when it was empty */
  data: T;
  /** the result bytes (possibly empty) */
  bin: Uint8Array;
}

/** A failure inside the worker (the module did not load, or the call trapped) or on the way to it. */
export class CoreCallError extends Error {
  override name = 'CoreCallError';
  constructor(
    message: string,
    /** for a call that trapped: what the worker's core holds now (see CoreSession) */
    readonly recovery?: Recovery,
  ) {
    super(message);
  }
}

/** The worker as the client sees it: a Worker or a MessagePort. */
export interface ClientPort {
  postMessage(message: CallRequest): void;
  onmessage: ((event: MessageEvent<CallReply>) => void) | null;
  onmessageerror?: ((event: MessageEvent) => void) | null;
  /** a Worker's: its script failed to load, or it threw outside any call */
  onerror?: ((event: Event) => void) | null;
}

/** The message of an error event (a failed load gives a plain event without one). */
function messageOf(event: Event): string {
  return typeof ErrorEvent !== 'undefined' && event instanceof ErrorEvent ? event.message : '';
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
  /** set once any reply arrived: the worker's script has loaded */
  private answered = false;
  /** set when the worker can no longer answer; every later call is rejected with it */
  private broken: CoreCallError | null = null;
  /** told when a call trapped and the worker's core recovered (or stopped), after that call is rejected */
  onRecovery: ((recovery: Recovery) => void) | null = null;

  constructor(private readonly port: ClientPort) {
    port.onmessage = (event) => this.receive(event.data);
    port.onmessageerror = () => this.rejectOldest('the core answered with a message that could not be read');
    if ('onerror' in port) port.onerror = (event) => this.workerFailed(event);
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
    if (this.broken) return Promise.reject(this.broken);
    const id = this.nextId++;
    return new Promise<CallResult<T>>((resolve, reject) => {
      const request: CallRequest = { id, name, args };
      if (bin) request.bin = bin;
      this.pending.set(id, { resolve: resolve as (result: CallResult) => void, reject, raw });
      try {
        this.port.postMessage(request);
      } catch (error) {
        this.pending.delete(id);
        reject(new CoreCallError(`the call "${name}" could not be sent to the core: ${error instanceof Error ? error.message : String(error)}`));
      }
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
    this.answered = true;
    const waiting = this.pending.get(reply.id);
    if (!waiting) return;
    this.pending.delete(reply.id);
    if ('error' in reply) {
      waiting.reject(new CoreCallError(reply.error, reply.recovery));
      if (reply.recovery) this.onRecovery?.(reply.recovery);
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

  private rejectOldest(message: string): void {
    this.answered = true;
    const oldest = this.pending.keys().next();
    if (oldest.done) return;
    const waiting = this.pending.get(oldest.value)!;
    this.pending.delete(oldest.value);
    waiting.reject(new CoreCallError(message));
  }

  // A worker whose script never ran can answer nothing: every call, waiting or to come, fails. After it
  // has answered, an error event is an exception thrown outside any call; the worker goes on serving.
  private workerFailed(event: Event): void {
    if (this.answered) {
      console.warn('The core worker reported an error:', messageOf(event) || event.type);
      return;
    }
    event.preventDefault();
    const detail = messageOf(event) ? `: ${messageOf(event)}` : '';
    this.broken = new CoreCallError(`the modelling core's worker could not be loaded${detail}`);
    for (const waiting of this.pending.values()) waiting.reject(this.broken);
    this.pending.clear();
  }
}
