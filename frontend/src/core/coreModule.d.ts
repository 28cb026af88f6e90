export interface CoreExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  sw_alloc(n: number): number;
  sw_free(address: number): void;
  sw_call(name: number, nameLength: number, json: number, jsonLength: number, bytes: number, bytesLength: number): number;
}
export interface CoreModuleOptions {
  log?: (line: string) => void;
  warn?: (line: string) => void;
  randomBytes?: (target: Uint8Array) => void;
  now?: (clockId: number) => bigint;
  memory?: Uint8Array;
}
export class CoreModule {
  static instantiate(module: WebAssembly.Module, options?: CoreModuleOptions): Promise<CoreModule>;
  constructor(exports: CoreExports);
  exports: CoreExports;
  failure: unknown;
  memoryCopy(reuse?: Uint8Array): Uint8Array;
  call(name: string, argsText: string, bin?: Uint8Array): { json: string; bin: Uint8Array };
}
