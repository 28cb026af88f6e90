export interface CoreExports {
  memory: WebAssembly.Memory;
  _initialize(): void;
  sw_alloc(n: number): number;
  sw_free(address: number): void;
  sw_call(name: number, nameLength: number, json: number, jsonLength: number, bytes: number, bytesLength: number): number;
}
export class CoreModule {
  static instantiate(
    module: WebAssembly.Module,
    console?: { log?: (line: string) => void; warn?: (line: string) => void },
  ): Promise<CoreModule>;
  constructor(exports: CoreExports);
  exports: CoreExports;
  call(name: string, argsText: string, bin?: Uint8Array): { json: string; bin: Uint8Array };
}
