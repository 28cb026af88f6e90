// Documents and models in and out of the page: picking a file and saving bytes in the two hosts (the
// desktop shell's file commands; in a browser the file-system pickers where they exist, else a plain file
// input and a download), and the flows built on them: New, Open, Save, Save As and Import.
import type { AppController } from './AppController';
import { host } from './host';
import { messageFor } from './messages';
import type { CoreResult } from './state';
import * as Cam from '../viewport/OrbitCamera';

/** A file the user picked or the system handed over: its handle is a path text in the shell, a browser file handle, or none. */
export interface PickedFile {
  name: string;
  bytes: Uint8Array;
  handle: FileSystemFileHandle | string | null;
}

export type FileKind = 'project' | 'model' | 'any';

const kindExtensions: Record<FileKind, string[]> = {
  project: ['glypt'],
  model: ['stl', 'obj'],
  any: ['glypt', 'stl', 'obj'],
};

interface PickerType {
  description: string;
  accept: Record<string, string[]>;
}

const projectType: PickerType = { description: 'Glyptane project', accept: { 'application/x-glyptane-project': ['.glypt'] } };
const modelType: PickerType = { description: '3D model', accept: { 'model/stl': ['.stl'], 'model/obj': ['.obj'] } };
const pickerTypes: Record<FileKind, PickerType[]> = {
  project: [projectType],
  model: [modelType],
  any: [projectType, modelType],
};

export const projectMime = 'application/x-glyptane-project';

/** The MIME type an exported file is saved with, by its extension. */
export function mimeForFile(name: string): string {
  const extension = name.toLowerCase().split('.').pop() ?? '';
  const types: Record<string, string> = {
    stl: 'model/stl',
    '3mf': 'model/3mf',
    obj: 'model/obj',
    mtl: 'text/plain',
    glb: 'model/gltf-binary',
    usdz: 'model/vnd.usdz+zip',
    glypt: projectMime,
  };
  return types[extension] ?? 'application/octet-stream';
}

// The browser's file-system pickers, where the browser has them (not part of every DOM typing).
interface FilePickerWindow {
  showOpenFilePicker?: (options: object) => Promise<FileSystemFileHandle[]>;
  showSaveFilePicker?: (options: object) => Promise<FileSystemFileHandle>;
}
const pickers = (): FilePickerWindow => window as unknown as FilePickerWindow;

const isAbort = (error: unknown) => error instanceof DOMException && error.name === 'AbortError';

/** The shell hands bytes over as base64 text or a list of byte values; both become bytes here. */
export function bytesFrom(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  if (typeof value === 'string') {
    const text = atob(value);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  throw new Error('the file came back in a form the page cannot read');
}

/** Asks the user for a file of the kind; null when they cancelled. */
export async function pickFile(kind: FileKind): Promise<PickedFile | null> {
  if (host) {
    const result = (await host.core.invoke('open_file', { extensions: kindExtensions[kind] })) as
      | { name: string; bytes: unknown; path: string }
      | null
      | undefined;
    if (!result) return null;
    return { name: result.name, bytes: bytesFrom(result.bytes), handle: result.path };
  }
  const showOpen = pickers().showOpenFilePicker;
  if (showOpen) {
    let handles: FileSystemFileHandle[];
    try {
      handles = await showOpen({ types: pickerTypes[kind], excludeAcceptAllOption: false, multiple: false });
    } catch (error) {
      if (isAbort(error)) return null;
      throw error;
    }
    const handle = handles[0];
    if (!handle) return null;
    const file = await handle.getFile();
    return { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), handle };
  }
  return pickWithInput(kindExtensions[kind]);
}

function pickWithInput(extensions: string[]): Promise<PickedFile | null> {
  return new Promise((resolve, reject) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = extensions.map((extension) => `.${extension}`).join(',');
    input.addEventListener('change', () => {
      const file = input.files?.[0];
      if (!file) {
        resolve(null);
        return;
      }
      file.arrayBuffer().then((buffer) => resolve({ name: file.name, bytes: new Uint8Array(buffer), handle: null }), reject);
    });
    input.addEventListener('cancel', () => resolve(null));
    input.click();
  });
}

/** What a save gave back: the handle to remember (or none), and whether the user cancelled it. */
export interface SaveOutcome {
  handle: FileSystemFileHandle | string | null;
  cancelled: boolean;
}

/** Saves bytes under a name: to the remembered place, a place the user picks, or as a download. */
export async function saveBytes(
  name: string,
  bytes: Uint8Array,
  handle: FileSystemFileHandle | string | null,
  mime: string,
): Promise<SaveOutcome> {
  if (host) {
    let path = typeof handle === 'string' ? handle : null;
    if (!path) {
      const chosen = (await host.core.invoke('save_dialog', { name })) as string | null | undefined;
      if (!chosen) return { handle: null, cancelled: true };
      path = chosen;
    }
    // the bridge carries a typed array of byte values beside the message as base64
    await host.core.invoke('write_file', { path, bytes });
    return { handle: path, cancelled: false };
  }
  const showSave = pickers().showSaveFilePicker;
  if (showSave) {
    let target = handle && typeof handle !== 'string' ? handle : null;
    if (!target) {
      try {
        target = await showSave({ suggestedName: name, ...(name.toLowerCase().endsWith('.glypt') ? { types: [projectType] } : {}) });
      } catch (error) {
        if (isAbort(error)) return { handle: null, cancelled: true };
        throw error;
      }
    }
    const writable = await target.createWritable();
    await writable.write(bytes as Uint8Array<ArrayBuffer>);
    await writable.close();
    return { handle: target, cancelled: false };
  }
  download(name, bytes, mime);
  return { handle: null, cancelled: false };
}

function download(name: string, bytes: Uint8Array, mime: string): void {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

/** A path's or file's last part ("/home/u/Vase.glypt" -> "Vase.glypt"). */
export function baseName(path: string): string {
  return path.split(/[/\\]/).pop() ?? path;
}

/** The name without its last extension ("Model.STL" -> "Model"); a name without one stays as it is. */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

const handleName = (handle: FileSystemFileHandle | string) => (typeof handle === 'string' ? baseName(handle) : handle.name);

/** Asks the user a yes-or-no question: the shell's native box inside the shell, the browser's confirm outside. */
export async function ask(question: string): Promise<boolean> {
  // the shell replaces confirm with an asynchronous native box; awaiting covers both
  return Boolean(await (window.confirm as (text: string) => boolean | Promise<boolean>)(question));
}

export async function newDocument(app: AppController): Promise<void> {
  if (app.dirty && !(await ask('Start a new document? Unsaved changes will be lost.'))) return;
  await app.engine.json('reset');
  app.live().camera = Cam.copyCamera(Cam.defaultCamera);
  app.cameraChanged();
  app.setTitle('Untitled');
  app.fileHandle = null;
  app.dirty = false;
  await app.refresh();
}

/** Opens a project, or imports a model as a new document; asks for a file when none is given. */
export async function open(app: AppController, given?: PickedFile | null): Promise<void> {
  const file = given ?? (await pickFile('any'));
  if (!file) return;
  if (!file.name.toLowerCase().endsWith('.glypt')) {
    await importModel(app, file, true);
    return;
  }
  const result = await app.busy(() => app.engine.json<CoreResult | null>('openProjectData', {}, file.bytes));
  if (!result?.ok) {
    app.toast(messageFor(result?.error));
    await app.refresh();
    return;
  }
  const camera = Cam.parseCameraText(typeof result.camera === 'string' ? result.camera : null);
  app.live().camera = camera ?? Cam.copyCamera(Cam.defaultCamera);
  app.cameraChanged();
  app.setTitle(withoutExtension(file.name));
  app.fileHandle = file.handle;
  app.dirty = false;
  await app.refresh();
  if (!camera) await app.frame(false);
}

/** Save (to the remembered place) or Save As (always asks). */
export async function save(app: AppController, saveAs = false): Promise<void> {
  const bytes = await app.projectBytes();
  const name = `${app.title}.glypt`;
  let outcome: Awaited<ReturnType<typeof saveBytes>>;
  try {
    outcome = await saveBytes(name, bytes, saveAs ? null : app.fileHandle, projectMime);
  } catch (error) {
    // the reason alone ("Permission denied") would not say what failed
    throw new Error(`Couldn't save ${name}: ${error instanceof Error ? error.message : String(error)}`, { cause: error });
  }
  // a cancelled dialog saved nothing: the document stays unsaved and says nothing
  if (outcome.cancelled) return;
  if (outcome.handle) {
    app.fileHandle = outcome.handle;
    const saved = handleName(outcome.handle);
    app.setTitle(saved.toLowerCase().endsWith('.glypt') ? saved.slice(0, -'.glypt'.length) : saved);
  }
  app.dirty = false;
  app.toast('Saved.');
  app.renderChrome();
}

/** The device's memory as the browser reports it (4 GiB when it does not), in bytes. */
export function deviceMemoryBytes(): number {
  const gib = (navigator as Navigator & { deviceMemory?: number }).deviceMemory;
  return (typeof gib === 'number' && gib > 0 ? gib : 4) * 2 ** 30;
}

const thousands = (value: number) => Math.round(value).toLocaleString('en-US');

/** Imports an STL or OBJ model into the scene, or as a new document; asks for a file when none is given. */
export async function importModel(app: AppController, given?: PickedFile | null, asNewDocument = false): Promise<void> {
  const file = given ?? (await pickFile('model'));
  if (!file) return;
  const memory = deviceMemoryBytes();
  const args = { fileName: file.name, defaultName: 'Imported', physicalMemory: memory, availableMemory: memory / 2 };
  // the verdict answers without "ok" when it has a verdict, and with "ok": false when the file can't be read
  const verdict = await app.busy(() => app.engine.json<CoreResult | null>('importVerdict', args, file.bytes));
  if (!verdict || verdict.ok === false || typeof verdict.verdict !== 'string') {
    app.toast(messageFor(verdict?.error));
    return;
  }
  const triangles = Number(verdict.triangles ?? 0);
  let simplifyTo: number | undefined;
  switch (verdict.verdict) {
    case 'refuse':
      app.toast(
        messageFor({
          key: 'import.tooManyTriangles',
          args: [file.name, thousands(triangles), thousands(Number(verdict.simplifyCeiling ?? 0))],
        }),
      );
      return;
    case 'simplifyOnly':
      simplifyTo = Number(verdict.simplifyTarget);
      break;
    case 'ask': {
      const target = Number(verdict.simplifyTarget);
      const question = `${file.name} has ${thousands(triangles)} triangles. Simplify it to ${thousands(target)} to keep editing smooth?`;
      if (await ask(question)) simplifyTo = target;
      break;
    }
    default:
      break;
  }
  const importArgs = { ...args, asNewDocument, label: 'Import Model', ...(simplifyTo !== undefined ? { simplifyTo } : {}) };
  const result = await app.busy(() => app.engine.json<CoreResult | null>('importFile', importArgs, file.bytes));
  if (!result?.ok) {
    app.toast(messageFor(result?.error));
    await app.refresh();
    return;
  }
  if (asNewDocument) {
    app.setTitle(withoutExtension(file.name));
    app.fileHandle = null;
  }
  const notes = Array.isArray(result.notes) ? (result.notes as unknown[][]) : [];
  const texts = notes
    .filter((note) => Array.isArray(note) && typeof note[0] === 'string')
    .map((note) => messageFor({ key: note[0] as string, args: note.map(String) }));
  app.toast(`Imported ${file.name}${texts.length > 0 ? `: ${texts.join(', ')}` : ''}.`);
  app.changed();
  await app.refresh();
  await app.frame(false);
}
