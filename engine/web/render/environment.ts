// The lighting environment the renderer samples: the split-sum table (rg per texel) and the prefiltered
// studio sky (rgba per texel, every mip level of every face; EnvironmentCube's layout). The engine module
// computes both; at start-up that runs in a worker of its own on a second instance of the module, while
// the page's thread makes the graphics device and its pipelines. Where no worker can be had (or it
// fails), the page's own instance computes them.
import type { EngineModule } from '../EngineModule';
import { ENV_BRDF_SIZE, ENV_CUBE_SIZE, ENV_MIP_LEVELS } from './shaders';

export interface Environment {
  envBrdf: Float32Array;
  envCube: Float32Array;
}

export const envBrdfFloats = ENV_BRDF_SIZE * ENV_BRDF_SIZE * 2;
export const envCubeFloats = Array.from({ length: ENV_MIP_LEVELS }, (_, level) => 6 * 4 * (ENV_CUBE_SIZE >> level) ** 2).reduce((a, b) => a + b);

/** Computes the environment in the given instance; the arrays are copies, valid after later calls. */
export function computeEnvironment(module: EngineModule): Environment {
  const raw = module.raw;
  const envBrdf = module.floats(raw.en_envBrdfLut(), envBrdfFloats).slice();
  // a call may grow the memory and detach earlier views: each view is made right after its call
  const envCube = module.floats(raw.en_environmentCube(), envCubeFloats).slice();
  return { envBrdf, envCube };
}

/** Computes the environment in a worker from the compiled module; rejects when that cannot be done. */
export function environmentInWorker(compiled: WebAssembly.Module): Promise<Environment> {
  return new Promise((resolve, reject) => {
    if (typeof Worker === 'undefined') {
      reject(new Error('no workers here'));
      return;
    }
    const worker = new Worker(new URL('./environmentWorker.ts', import.meta.url), { type: 'module', name: 'lighting' });
    const end = (settle: () => void) => {
      worker.terminate();
      settle();
    };
    worker.onmessage = (event: MessageEvent<Environment | { error: string }>) => {
      const data = event.data;
      end(() => ('error' in data ? reject(new Error(data.error)) : resolve(data)));
    };
    worker.onerror = (event) => end(() => reject(new Error(event.message || 'the lighting worker failed')));
    worker.onmessageerror = () => end(() => reject(new Error('the lighting worker answered what could not be read')));
    worker.postMessage(compiled);
  });
}
