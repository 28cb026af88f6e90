// CoreSession: the core as the worker runs it, able to go on after a trap without losing the document.
//
// A trap (the module ran out of memory, say) abandons a call wherever it was: a command half applied, an
// undo group left open, buffers half written. The instance is never used again. Instead the session keeps
// a checkpoint, a copy of the module's memory taken between calls (the module's whole state: see
// CoreModule.instantiate), and a journal of every call since, with the random bytes and clock readings
// each one took. After a trap it starts a new instance from the checkpoint and runs the journal again;
// the module is deterministic given those inputs, so the new instance ends in exactly the state the old
// one had before the trapped call: the document, its selection, mode and undo history, the caches and the
// revision counters the viewports remember. Each replayed answer is compared with the one given the first
// time; should one differ, the new instance is set back to the checkpoint alone (a few moments earlier)
// and the session says that recent changes were lost.
//
// Costs: a call records its inputs and a few facts of its answer; a checkpoint copies the memory (about a
// tenth of a second per gigabyte), taken when the worker has been idle for a moment or, while calls keep
// coming, once the journal holds two seconds of work, so a replay never runs for long.
import { platformNow, platformRandomBytes } from '../../../web/wasi/wasi.js';
import { CoreModule } from './coreModule.js';

export interface CoreSessionOptions {
  log?: (line: string) => void;
  warn?: (line: string) => void;
  /** the module's random source and clocks (tests make them fixed) */
  randomBytes?: (target: Uint8Array) => void;
  now?: (clockId: number) => bigint;
  /** call time in the journal, in milliseconds, after which the next call first takes a checkpoint */
  maxReplayMilliseconds?: number;
  /** input bytes in the journal after which the next call first takes a checkpoint */
  maxJournalBytes?: number;
}

/**
 * What a trap left: "restored" when the new instance holds exactly the state before the trapped call,
 * "rolledBack" when it holds the state of the last checkpoint (changes after it are lost), "stopped" when
 * no new instance could be made (every later call fails).
 */
export type Recovery = 'restored' | 'rolledBack' | 'stopped';

/** A call that trapped; the session has already recovered as `recovery` says. */
export class CoreTrap extends Error {
  override name = 'CoreTrap';
  constructor(
    message: string,
    readonly recovery: Recovery,
  ) {
    super(message);
  }
}

interface JournalEntry {
  name: string;
  argsText: string;
  bin: Uint8Array | undefined;
  /** what the call took from the system, in order: random bytes and clock readings */
  inputs: (Uint8Array | bigint)[];
  /** facts of the answer, compared on replay: the JSON text when short, else its length; the bytes' length */
  answer: string;
  milliseconds: number;
}

/** Answers kept whole for the replay's comparison up to this length; longer ones by length alone. */
const keptAnswerLength = 4096;

function answerFacts(json: string, bin: Uint8Array): string {
  const text = json.length <= keptAnswerLength ? json : `${json.length} characters`;
  return `${text}|${bin.length}`;
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

class ReplayMismatch extends Error {}

export class CoreSession {
  private core!: CoreModule;
  private checkpointBytes: Uint8Array | null = null;
  private journal: JournalEntry[] = [];
  private journalMilliseconds = 0;
  private journalBytes = 0;
  /** while a call runs live: where its system inputs are recorded */
  private recording: (Uint8Array | bigint)[] | null = null;
  /** while the journal is replayed: the inputs of the call being replayed */
  private replaying: { inputs: (Uint8Array | bigint)[]; next: number } | null = null;
  private stopped: Error | null = null;
  private readonly maxReplayMilliseconds: number;
  private readonly maxJournalBytes: number;
  /** checkpoints taken and recoveries made, for tests and diagnostics */
  readonly counts = { checkpoints: 0, restored: 0, rolledBack: 0 };

  private constructor(
    private readonly module: WebAssembly.Module,
    private readonly options: CoreSessionOptions,
  ) {
    this.maxReplayMilliseconds = options.maxReplayMilliseconds ?? 2000;
    this.maxJournalBytes = options.maxJournalBytes ?? 256 << 20;
  }

  /** Starts the core from its compiled module and takes the first checkpoint. */
  static async start(module: WebAssembly.Module, options: CoreSessionOptions = {}): Promise<CoreSession> {
    const session = new CoreSession(module, options);
    session.core = await session.instantiate();
    session.checkpoint();
    return session;
  }

  /** Whether calls ran since the last checkpoint. */
  get hasJournal(): boolean {
    return this.journal.length > 0;
  }

  /** The module's memory in bytes (for diagnostics and benchmarks). */
  get memoryBytes(): number {
    return this.core.exports.memory.buffer.byteLength;
  }

  /**
   * Runs one call. A trap rejects with a CoreTrap after the session has recovered; its recovery says what
   * the new instance holds.
   */
  async call(name: string, argsText: string, bin?: Uint8Array): Promise<{ json: string; bin: Uint8Array }> {
    if (this.stopped) throw new CoreTrap(this.stopped.message, 'stopped');
    if (this.journalMilliseconds > this.maxReplayMilliseconds || this.journalBytes > this.maxJournalBytes) this.checkpoint();
    const inputs: (Uint8Array | bigint)[] = [];
    this.recording = inputs;
    const started = performance.now();
    let result: { json: string; bin: Uint8Array };
    try {
      result = this.core.call(name, argsText, bin);
    } catch (error) {
      this.recording = null;
      const recovery = await this.recover();
      throw new CoreTrap(describe(error), recovery);
    }
    this.recording = null;
    const milliseconds = performance.now() - started;
    this.journal.push({ name, argsText, bin, inputs, answer: answerFacts(result.json, result.bin), milliseconds });
    this.journalMilliseconds += milliseconds;
    this.journalBytes += bin?.length ?? 0;
    return result;
  }

  /**
   * Copies the module's memory as the new checkpoint and empties the journal. A copy that cannot be had
   * (the memory for it is missing) keeps the old checkpoint and journal.
   */
  checkpoint(): void {
    if (this.stopped) return;
    try {
      this.checkpointBytes = this.core.memoryCopy(this.checkpointBytes ?? undefined);
    } catch (error) {
      this.warn(`no checkpoint of the core could be taken: ${describe(error)}`);
      return;
    }
    this.journal = [];
    this.journalMilliseconds = 0;
    this.journalBytes = 0;
    this.counts.checkpoints++;
  }

  private async recover(): Promise<Recovery> {
    try {
      this.core = await this.instantiate(this.checkpointBytes ?? undefined);
    } catch (error) {
      this.stopped = new Error(`the core could not be started again: ${describe(error)}`);
      return 'stopped';
    }
    try {
      for (const entry of this.journal) this.replay(entry);
      this.counts.restored++;
      this.log(`the core was restarted after a failed call; ${this.journal.length} calls were run again`);
      return 'restored';
    } catch (error) {
      this.warn(`the core's calls since its checkpoint could not be run again (${describe(error)}); it starts from the checkpoint`);
    }
    try {
      this.core = await this.instantiate(this.checkpointBytes ?? undefined);
    } catch (error) {
      this.stopped = new Error(`the core could not be started again: ${describe(error)}`);
      return 'stopped';
    }
    this.journal = [];
    this.journalMilliseconds = 0;
    this.journalBytes = 0;
    this.counts.rolledBack++;
    return 'rolledBack';
  }

  private replay(entry: JournalEntry): void {
    this.replaying = { inputs: entry.inputs, next: 0 };
    try {
      const result = this.core.call(entry.name, entry.argsText, entry.bin);
      if (this.replaying.next !== entry.inputs.length) throw new ReplayMismatch(`"${entry.name}" took fewer system inputs`);
      if (answerFacts(result.json, result.bin) !== entry.answer) throw new ReplayMismatch(`"${entry.name}" answered differently`);
    } finally {
      this.replaying = null;
    }
  }

  private instantiate(memory?: Uint8Array): Promise<CoreModule> {
    return CoreModule.instantiate(this.module, {
      log: this.options.log,
      warn: this.options.warn,
      randomBytes: (target) => this.randomBytes(target),
      now: (clockId) => this.now(clockId),
      memory,
    });
  }

  private nextReplayed(): Uint8Array | bigint {
    const replaying = this.replaying!;
    const input = replaying.inputs[replaying.next++];
    if (input === undefined) throw new ReplayMismatch('a replayed call took more system inputs');
    return input;
  }

  private randomBytes(target: Uint8Array): void {
    if (this.replaying) {
      const recorded = this.nextReplayed();
      if (!(recorded instanceof Uint8Array) || recorded.length !== target.length) throw new ReplayMismatch('a replayed call asked for other random bytes');
      target.set(recorded);
      return;
    }
    (this.options.randomBytes ?? platformRandomBytes)(target);
    this.recording?.push(target.slice());
  }

  private now(clockId: number): bigint {
    if (this.replaying) {
      const recorded = this.nextReplayed();
      if (typeof recorded !== 'bigint') throw new ReplayMismatch('a replayed call read a clock where it took random bytes');
      return recorded;
    }
    const value = (this.options.now ?? platformNow)(clockId);
    this.recording?.push(value);
    return value;
  }

  private log(line: string): void {
    (this.options.log ?? console.log)(`core worker: ${line}`);
  }

  private warn(line: string): void {
    (this.options.warn ?? console.warn)(`core worker: ${line}`);
  }
}
