// Entry of the module worker that hosts the modelling core.
import coreWasmUrl from '../../../build/wasm/web/core.wasm?url';
import { serveCore, startCoreSession, type ServerPort } from './coreWorker';

serveCore(self as unknown as ServerPort, () => startCoreSession(new URL(coreWasmUrl, self.location.href)));
