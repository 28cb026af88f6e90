// Entry of the module worker that hosts the modelling core.
import coreWasmUrl from '../../../build/wasm/web/core.wasm?url';
import { loadCoreModule, serveCore, type ServerPort } from './coreWorker';

serveCore(self as unknown as ServerPort, () => loadCoreModule(new URL(coreWasmUrl, self.location.href)));
