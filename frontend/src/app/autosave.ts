// The autosave: the current document's project bytes in the browser database "glyptane" (object store
// "autosave", key "current"), written 800 ms after the last change so a burst of edits saves once.

export const autosaveDelayMilliseconds = 800;
const databaseName = 'glyptane';
const storeName = 'autosave';
const recordKey = 'current';

export interface AutosaveRecord {
  title: string;
  bytes: Uint8Array;
  /** milliseconds since the epoch */
  at: number;
}

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(databaseName, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(storeName)) request.result.createObjectStore(storeName);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('the browser database did not open'));
  });
}

async function withStore<T>(mode: IDBTransactionMode, use: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const database = await openDatabase();
  try {
    return await new Promise<T>((resolve, reject) => {
      const transaction = database.transaction(storeName, mode);
      const request = use(transaction.objectStore(storeName));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error ?? new Error('the browser database refused the change'));
      transaction.onabort = () => reject(transaction.error ?? new Error('the browser database dropped the change'));
    });
  } finally {
    database.close();
  }
}

export function writeAutosave(record: AutosaveRecord): Promise<void> {
  return withStore('readwrite', (store) => store.put(record, recordKey)).then(() => undefined);
}

/** The stored record, or null when there is none or it is not a record of this form. */
export async function readAutosave(): Promise<AutosaveRecord | null> {
  const value: unknown = await withStore('readonly', (store) => store.get(recordKey));
  if (typeof value !== 'object' || value === null) return null;
  const { title, bytes, at } = value as Record<string, unknown>;
  if (!(bytes instanceof Uint8Array)) return null;
  return { title: typeof title === 'string' ? title : '', bytes, at: typeof at === 'number' ? at : 0 };
}

/** Restarts its timer on every `schedule`; when the timer fires the save runs, its failure only logged. */
export class AutosaveTimer {
  private timer: ReturnType<typeof setTimeout> | 0 = 0;
  /** the save running now, so a test or a leaving page can wait for it */
  pending: Promise<void> = Promise.resolve();

  constructor(private readonly save: () => Promise<void>) {}

  schedule(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = 0;
      this.pending = this.save().catch((error: unknown) => console.warn('The autosave failed:', error));
    }, autosaveDelayMilliseconds);
  }
}
