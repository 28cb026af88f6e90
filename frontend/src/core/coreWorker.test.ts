// The core worker and client against the real core.wasm, connected by a MessageChannel in this process.
import { readFileSync } from 'node:fs';
import { MessageChannel } from 'node:worker_threads';
import v8 from 'node:v8';
import { afterEach, describe, expect, it } from 'vitest';
import { CoreClient, CoreCallError, type ClientPort } from './coreClient';
import { CoreModule } from './coreModule.js';
import { CoreSession } from './coreSession.js';
import { serveCore, type CallReply, type ServerPort } from './coreWorker';
import { createSystemInterface } from '../../../web/wasi/wasi.js';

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

function connect(start: () => Promise<CoreSession>, idleMilliseconds?: number): CoreClient {
  const channel = new MessageChannel();
  channels.push(channel);
  serveCore(channel.port2 as unknown as ServerPort, start, idleMilliseconds);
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
      return CoreSession.start(compiled, quietConsole([]));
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
    const client = connect(() => CoreSession.start(compiled, quietConsole([])));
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
    const client = connect(() => CoreSession.start(compiled, quietConsole([])));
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

  it('rejects a trapped call, tells of the recovery and goes on with the document as it was', async () => {
    const client = connect(() => CoreSession.start(compiled, quietConsole([])));
    const recoveries: string[] = [];
    client.onRecovery = (recovery) => recoveries.push(recovery);
    const cube = { addPrimitive: { _0: { kind: 'cube', size: [20, 20, 20], segments: 1, rings: 1 } } };
    await client.apply(cube);
    await client.apply(cube);
    const before = await client.json<{ objects: unknown[]; undoLabel: string }>('state');
    // more input than the module may ever allocate: allocation fails and the module traps
    const tooBig = new Uint8Array(200 << 20);
    const trapped = await client.call('importFile', { fileName: 'big.stl' }, tooBig).catch((error: unknown) => error);
    expect(trapped).toBeInstanceOf(CoreCallError);
    expect((trapped as CoreCallError).recovery).toBe('restored');
    expect(recoveries).toEqual(['restored']);
    expect(await client.json('state')).toEqual(before);
    await expect(client.json('undo')).resolves.toEqual({ ok: true });
    await expect(client.apply(cube)).resolves.toMatchObject({ ok: true });
  });

  it('takes a checkpoint once the worker has been idle after calls', async () => {
    const session = await CoreSession.start(compiled, quietConsole([]));
    const client = connect(async () => session, 5);
    const taken = session.counts.checkpoints;
    await client.json('state');
    await expect.poll(() => session.counts.checkpoints).toBe(taken + 1);
    expect(session.hasJournal).toBe(false);
  });

  it('rejects a call whose arguments cannot be sent, and goes on', async () => {
    const client = connect(() => CoreSession.start(compiled, quietConsole([])));
    const failure = await client.call('state', { notCloneable: () => 1 }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(CoreCallError);
    expect((failure as Error).message).toMatch(/^the call "state" could not be sent to the core: /);
    expect((client as unknown as { pending: Map<number, unknown> }).pending.size).toBe(0);
    await expect(client.json('info')).resolves.toEqual({ bridgeVersion: 4, coreVersion: '0.1.0' });
  });

  it('answers a call whose answer cannot be posted with an error, and goes on', async () => {
    const replies: CallReply[] = [];
    let refuse = true;
    const port: ServerPort = {
      onmessage: null,
      postMessage(message) {
        if ('json' in message && refuse) {
          refuse = false;
          throw new DOMException('could not be cloned', 'DataCloneError');
        }
        replies.push(message);
      },
    };
    serveCore(port, () => CoreSession.start(compiled, quietConsole([])));
    const send = (id: number, name: string) => port.onmessage!({ data: { id, name } } as MessageEvent);
    send(1, 'info');
    send(2, 'info');
    await expect.poll(() => replies.length).toBe(2);
    expect(replies[0]).toEqual({ id: 1, error: 'the answer could not be sent: could not be cloned' });
    expect(replies[1]).toMatchObject({ id: 2, json: '{"bridgeVersion":4,"coreVersion":"0.1.0"}' });
  });

  it('rejects every waiting and later call when the worker script fails to load', async () => {
    const port: ClientPort = { postMessage: () => {}, onmessage: null, onerror: null };
    const client = new CoreClient(port);
    const waiting = client.call('new');
    const event = new Event('error', { cancelable: true });
    port.onerror!(event);
    expect(event.defaultPrevented).toBe(true);
    await expect(waiting).rejects.toThrow("the modelling core's worker could not be loaded");
    await expect(client.call('state')).rejects.toBeInstanceOf(CoreCallError);
  });

  it('rejects the oldest waiting call when a reply cannot be read', async () => {
    const channel = new MessageChannel();
    channels.push(channel);
    const client = new CoreClient(channel.port1 as unknown as ClientPort);
    const first = client.call('info');
    const second = client.call('info');
    (channel.port1 as unknown as ClientPort).onmessageerror!(new MessageEvent('messageerror'));
    await expect(first).rejects.toThrow('the core answered with a message that could not be read');
    channel.port2.postMessage({ id: 2, json: '{"ok":true}', bin: new Uint8Array() });
    await expect(second).resolves.toMatchObject({ data: { ok: true } });
  });

  it('answers every call with the load failure when the module cannot load', async () => {
    const client = connect(() => Promise.reject(new Error('could not load the core (404 Not Found)')));
    await expect(client.json('info')).rejects.toThrow('could not load the core (404 Not Found)');
    await expect(client.json('state')).rejects.toThrow('404');
  });
});
