// Files the operating system hands to the program: in the desktop shell the file named on the command
// line ("launch_file", asked once at start) and "open-path" events; in a browser the launch queue of the
// installed web app (its file handler accepts .glypt, .stl and .obj). Each is opened like a picked file.
import type { AppController } from './AppController';
import { bytesFrom, type PickedFile } from './files';
import { host } from './host';

interface LaunchParams {
  files?: readonly FileSystemHandle[];
}
interface LaunchQueue {
  setConsumer(consumer: (params: LaunchParams) => void): void;
}

const fail = (app: AppController) => (error: unknown) => {
  console.error(error);
  app.toast(error instanceof Error ? error.message : String(error));
};

/** A file record of the shell ({name, bytes, path}) as a picked file; null when there is none. */
function shellFile(record: unknown): PickedFile | null {
  if (!record || typeof record !== 'object') return null;
  const { name, bytes, path } = record as { name?: unknown; bytes?: unknown; path?: unknown };
  if (typeof name !== 'string' || typeof path !== 'string') return null;
  return { name, bytes: bytesFrom(bytes), handle: path };
}

export function wireLaunches(app: AppController): void {
  if (host) {
    const openPath = async (path: unknown) => {
      if (typeof path !== 'string' || path === '') return;
      const file = shellFile(await host!.core.invoke('read_path', { path }));
      if (file) await app.open(file);
    };
    host.event.listen('open-path', (event) => void openPath(event.payload).catch(fail(app))).catch(fail(app));
    void host.core
      .invoke('launch_file')
      .then(async (record) => {
        const file = shellFile(record);
        if (file) await app.open(file);
      })
      .catch(fail(app));
    return;
  }
  const queue = (window as unknown as { launchQueue?: LaunchQueue }).launchQueue;
  queue?.setConsumer((params) => {
    const handle = params.files?.find((entry): entry is FileSystemFileHandle => entry.kind === 'file');
    if (!handle) return;
    void (async () => {
      const file = await handle.getFile();
      await app.open({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()), handle });
    })().catch(fail(app));
  });
}
