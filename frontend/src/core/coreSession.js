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
// Costs: a call records its inputs and a few facts of its answer; a checkpoint copies the memory, taken
// when the worker has been idle for a moment or, while calls keep coming, once the journal holds two
// seconds of work, so a replay never runs for long (bench/core-checkpoint.mjs measures both).
//
// Plain JavaScript (with JSDoc types, and coreSession.d.ts) so that the Node tools and benchmarks run the
// very same code as the worker.
import { platformNow, platformRandomBytes } from '../../../web/wasi/wasi.js';
import { CoreModule } from './coreModule.js';

/** A call that trapped; the session has already recovered as `recovery` says. */
export class CoreTrap extends Error {
  /**
   * @param {string} message
   * @param {import('./coreSession.js').Recovery} recovery
   */
  constructor(message, recovery) {
    super(message);
    this.name = 'CoreTrap';
    this.recovery = recovery;
  }
}

/** Answers kept whole for the replay's comparison up to this length; longer ones by length alone. */
const keptAnswerLength = 4096;
/** Calls in the journal after which the next call first takes a checkpoint (bounds the answers kept). */
const maxJournalEntries = 4096;

/** @param {string} json @param {Uint8Array} bin */
function answerFacts(json, bin) {
  const text = json.length <= keptAnswerLength ? json : `${json.length} characters`;
  return `${text}|${bin.length}`;
}

/** @param {unknown} error */
function describe(error) {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

class ReplayMismatch extends Error {}

/**
 * @typedef {object} JournalEntry
 * @property {string} name
 * @property {string} argsText
 * @property {Uint8Array | undefined} bin
 * @property {(Uint8Array | bigint)[]} inputs what the call took from the system, in order
 * @property {string} answer facts of the answer compared on replay: the JSON text when short, else its
 *   length; the bytes' length
 * @property {number} milliseconds
 */

export class CoreSession {
  /**
   * @param {WebAssembly.Module} module
   * @param {import('./coreSession.js').CoreSessionOptions} options
   */
  constructor(module, options) {
    this.module = module;
    this.options = options;
    /** @type {CoreModule} */
    this.core = /** @type {CoreModule} */ (/** @type {unknown} */ (null));
    /** @type {Uint8Array | null} */
    this.checkpointBytes = null;
    /** @type {JournalEntry[]} */
    this.journal = [];
    this.journalMilliseconds = 0;
    this.journalBytes = 0;
    /** @type {(Uint8Array | bigint)[] | null} while a call runs live: where its system inputs are recorded */
    this.recording = null;
    /** @type {{ inputs: (Uint8Array | bigint)[], next: number } | null} while the journal is replayed */
    this.replaying = null;
    /** @type {Error | null} */
    this.stopped = null;
    this.maxReplayMilliseconds = options.maxReplayMilliseconds ?? 2000;
    this.maxJournalBytes = options.maxJournalBytes ?? 256 << 20;
    /** checkpoints taken and recoveries made, for tests and diagnostics */
    this.counts = { checkpoints: 0, restored: 0, rolledBack: 0 };
  }

  /**
   * Starts the core from its compiled module and takes the first checkpoint.
   * @param {WebAssembly.Module} module
   * @param {import('./coreSession.js').CoreSessionOptions} [options]
   */
  static async start(module, options = {}) {
    const session = new CoreSession(module, options);
    session.core = await session.instantiate();
    session.checkpoint();
    return session;
  }

  /** Whether calls ran since the last checkpoint. */
  get hasJournal() {
    return this.journal.length > 0;
  }

  /** The module's memory in bytes (for diagnostics and benchmarks). */
  get memoryBytes() {
    return this.core.exports.memory.buffer.byteLength;
  }

  /**
   * Runs one call. A trap rejects with a CoreTrap after the session has recovered; its recovery says what
   * the new instance holds.
   * @param {string} name
   * @param {string} argsText
   * @param {Uint8Array} [bin]
   * @returns {Promise<{ json: string, bin: Uint8Array }>}
   */
  async call(name, argsText, bin) {
    // the trap that stopped the core said so; later calls simply fail
    if (this.stopped) throw this.stopped;
    if (
      this.journalMilliseconds > this.maxReplayMilliseconds ||
      this.journalBytes > this.maxJournalBytes ||
      this.journal.length >= maxJournalEntries
    ) {
      this.checkpoint();
    }
    /** @type {(Uint8Array | bigint)[]} */
    const inputs = [];
    this.recording = inputs;
    const started = performance.now();
    let result;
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
  checkpoint() {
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

  /** @returns {Promise<import('./coreSession.js').Recovery>} */
  async recover() {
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

  /** @param {JournalEntry} entry */
  replay(entry) {
    this.replaying = { inputs: entry.inputs, next: 0 };
    try {
      const result = this.core.call(entry.name, entry.argsText, entry.bin);
      if (this.replaying.next !== entry.inputs.length) throw new ReplayMismatch(`"${entry.name}" took fewer system inputs`);
      if (answerFacts(result.json, result.bin) !== entry.answer) throw new ReplayMismatch(`"${entry.name}" answered differently`);
    } finally {
      this.replaying = null;
    }
  }

  /** @param {Uint8Array} [memory] */
  instantiate(memory) {
    return CoreModule.instantiate(this.module, {
      log: this.options.log,
      warn: this.options.warn,
      randomBytes: (target) => this.randomBytes(target),
      now: (clockId) => this.now(clockId),
      memory,
    });
  }

  nextReplayed() {
    const replaying = /** @type {{ inputs: (Uint8Array | bigint)[], next: number }} */ (this.replaying);
    const input = replaying.inputs[replaying.next++];
    if (input === undefined) throw new ReplayMismatch('a replayed call took more system inputs');
    return input;
  }

  /** @param {Uint8Array} target */
  randomBytes(target) {
    if (this.replaying) {
      const recorded = this.nextReplayed();
      if (!(recorded instanceof Uint8Array) || recorded.length !== target.length) throw new ReplayMismatch('a replayed call asked for other random bytes');
      target.set(recorded);
      return;
    }
    (this.options.randomBytes ?? platformRandomBytes)(target);
    this.recording?.push(target.slice());
  }

  /** @param {number} clockId */
  now(clockId) {
    if (this.replaying) {
      const recorded = this.nextReplayed();
      if (typeof recorded !== 'bigint') throw new ReplayMismatch('a replayed call read a clock where it took random bytes');
      return recorded;
    }
    const value = (this.options.now ?? platformNow)(clockId);
    this.recording?.push(value);
    return value;
  }

  /** @param {string} line */
  log(line) {
    (this.options.log ?? console.log)(`core worker: ${line}`);
  }

  /** @param {string} line */
  warn(line) {
    (this.options.warn ?? console.warn)(`core worker: ${line}`);
  }
}
