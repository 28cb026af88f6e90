// The lighting worker: computes the lighting environment (environment.ts) on its own instance of the
// engine module, hands both arrays back and is done.
import { EngineModule } from '../EngineModule';
import { computeEnvironment } from './environment';

const scope = self as unknown as { onmessage: ((event: MessageEvent<WebAssembly.Module>) => void) | null; postMessage(message: unknown, transfer: Transferable[]): void };

scope.onmessage = (event) => {
  void (async () => {
    try {
      const environment = computeEnvironment(await EngineModule.instantiate(event.data));
      scope.postMessage(environment, [environment.envBrdf.buffer, environment.envCube.buffer]);
    } catch (error) {
      scope.postMessage({ error: error instanceof Error ? error.message : String(error) }, []);
    }
  })();
};
