export interface CoreSessionOptions {
  log?: (line: string) => void;
  warn?: (line: string) => void;
  /** the module's random source and clocks (tests make them fixed) */
  randomBytes?: (target: Uint8Array) => void;
  now?: (clockId: number) => bigint;
  /** call time in the journal, in milliseconds, after which the next call first takes a checkpoint (2000) */
  maxReplayMilliseconds?: number;
  /** input bytes in the journal after which the next call first takes a checkpoint (256 MiB) */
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
  constructor(message: string, recovery: Recovery);
  readonly recovery: Recovery;
}

export class CoreSession {
  /** Starts the core from its compiled module and takes the first checkpoint. */
  static start(module: WebAssembly.Module, options?: CoreSessionOptions): Promise<CoreSession>;
  /** Whether calls ran since the last checkpoint. */
  readonly hasJournal: boolean;
  /** The module's memory in bytes. */
  readonly memoryBytes: number;
  /** checkpoints taken and recoveries made, for tests and diagnostics */
  readonly counts: { checkpoints: number; restored: number; rolledBack: number };
  /** Runs one call; a trap rejects with a CoreTrap after the session has recovered. */
  call(name: string, argsText: string, bin?: Uint8Array): Promise<{ json: string; bin: Uint8Array }>;
  /** Copies the module's memory as the new checkpoint and empties the journal. */
  checkpoint(): void;
}
