// The core worker and client against the real core.wasm, connected by a MessageChannel in this process.
import { readFileSync } from 'node:fs';
import { MessageChannel } from 'node:worker_threads';
import v8 from 'node:v8';
import { afterEach, describe, expect, it } from 'vitest';
import { CoreClient, CoreCallError, type ClientPort } from './coreClient';
import { CoreModule } from './coreModule.js';
import { serveCore, type ServerPort } from './coreWorker';
import { createSystemInterface } from './wasi.js';

// Lets an oversized input exhaust the module's memory, which is how a real trap is provoked below.
v8.setFlagsFromString('--wasm-max-mem-pages=2048');

const wasmPath = new URL('../../../build/wasm/web/core.wasm', import.meta.url);
const compiled = new WebAssembly.Module(readFileSync(wasmPath));

const channels: MessageChannel[] = [];
afterEach(() => {
  for (const channel of channels.splice(0)) {
    channel.port1.close();
    channel.port2.close();
  }
});

function connect(load: () => Promise<CoreModule>): CoreClient {
  const channel = new MessageChannel();
  channels.push(channel);
  serveCore(channel.port2 as unknown as ServerPort, load);
  return new CoreClient(channel.port1 as unknown as ClientPort);
}

const quietConsole = (log: string[]) => ({ log: (l: string) => log.push(l), warn: (l: string) => log.push(l) });

describe('core module', () => {
  it('exports exactly the entry points and imports only what the system interface provides', () => {
    const exports = WebAssembly.Module.exports(compiled).map((e) => e.name).sort();
    expect(exports).toEqual(['_initialize', 'memory', 'sw_alloc', 'sw_call', 'sw_free']);
    const provided = createSystemInterface().provided;
    for (const entry of WebAssembly.Module.imports(compiled)) {
      expect(entry.module).toBe('wasi_snapshot_preview1');
      expect(provided).toContain(entry.name);
    }
  });

  it('treats input bytes at a non-zero address with length 0 as empty', async () => {
    const core = await CoreModule.instantiate(compiled, quietConsole([]));
    const { sw_alloc, sw_call, sw_free, memory } = core.exports;
    const run = (bytesAddress: number) => {
      const name = new TextEncoder().encode('openProjectData');
      const nameAddress = sw_alloc(name.length);
      new Uint8Array(memory.buffer, nameAddress, name.length).set(name);
      const result = sw_call(nameAddress, name.length, 0, 0, bytesAddress, 0);
      const view = new DataView(memory.buffer, result, 8);
      const json = new TextDecoder().decode(new Uint8Array(memory.buffer, result + 8, view.getUint32(0, true)));
      expect(view.getUint32(4, true)).toBe(0);
      sw_free(result);
      sw_free(nameAddress);
      return json;
    };
    const block = sw_alloc(16);
    expect(run(block)).toBe(run(0));
    sw_free(block);
  });
});

describe('CoreClient over the worker', () => {
  it('numbers calls from 1, parses results and queues calls sent while the module loads', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const client = connect(async () => {
      await gate;
      return CoreModule.instantiate(compiled, quietConsole([]));
    });
    const early = [client.json('info'), client.call('State'), client.json('new', { anything: [1, 2] })] as const;
    release();
    const [info, unknown, created] = await Promise.all(early);
    expect(info).toEqual({ bridgeVersion: 4, coreVersion: '0.1.0' });
    expect(unknown.data).toEqual({ error: { args: ['State'], key: 'engine.unknownCall' }, ok: false });
    expect(unknown.bin).toBeInstanceOf(Uint8Array);
    expect(unknown.bin.length).toBe(0);
    expect(created).toEqual({ ok: true });
  });

  it('hands a result over unparsed as the text the core wrote when asked for text, in order with the others', async () => {
    const client = connect(() => CoreModule.instantiate(compiled, quietConsole([])));
    const [info, text, missing] = await Promise.all([
      client.json('info'),
      client.text('info'),
      client.text('evaluatedMesh', { id: '00000000-0000-4000-8000-000000000001' }),
    ]);
    expect(info).toEqual({ bridgeVersion: 4, coreVersion: '0.1.0' });
    expect(text).toBe('{"bridgeVersion":4,"coreVersion":"0.1.0"}');
    expect(missing).toBe('null');
  });

  it('sends apply with the command as JSON text', async () => {
    const client = connect(() => CoreModule.instantiate(compiled, quietConsole([])));
    const sent: unknown[] = [];
    const port = (client as unknown as { port: ClientPort }).port;
    const post = port.postMessage.bind(port);
    port.postMessage = (message) => {
      sent.push(message);
      post(message);
    };
    await client.apply({ rename: { id: { rawValue: 'X' }, name: 'A' } });
    expect(sent).toEqual([{ id: 1, name: 'apply', args: { command: '{"rename":{"id":{"rawValue":"X"},"name":"A"}}' } }]);
  });

  it('rejects a trapped call with its error and keeps serving the same module', async () => {
    const log: string[] = [];
    const client = connect(() => CoreModule.instantiate(compiled, quietConsole(log)));
    await expect(client.json('info')).resolves.toEqual({ bridgeVersion: 4, coreVersion: '0.1.0' });
    // more input than the module may ever allocate: allocation fails and the module traps
    const tooBig = new Uint8Array(200 << 20);
    await expect(client.call('info', {}, tooBig)).rejects.toBeInstanceOf(CoreCallError);
    for (let i = 0; i < 50; i++) {
      await expect(client.json('info')).resolves.toEqual({ bridgeVersion: 4, coreVersion: '0.1.0' });
    }
    expect(log).toContain('[engine] recovered after an interrupted call');
  });

  it('answers every call with the load failure when the module cannot load', async () => {
    const client = connect(() => Promise.reject(new Error('could not load the core (404 Not Found)')));
    await expect(client.json('info')).rejects.toThrow('could not load the core (404 Not Found)');
    await expect(client.json('state')).rejects.toThrow('404');
  });
});
