export class ProcessExit extends Error {
  constructor(code: number);
  code: number;
}
export interface SystemInterfaceOptions {
  stdout?: (line: string) => void;
  stderr?: (line: string) => void;
  args?: string[];
  randomBytes?: (target: Uint8Array) => void;
  now?: (clockId: number) => bigint;
}
export function platformRandomBytes(target: Uint8Array): void;
export function platformNow(clockId: number): bigint;
export interface SystemInterface {
  provided: string[];
  imports: WebAssembly.Imports;
  attach(instance: WebAssembly.Instance): void;
  flush(): void;
}
export function createSystemInterface(options?: SystemInterfaceOptions): SystemInterface;
