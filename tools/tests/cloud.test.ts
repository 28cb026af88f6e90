// The cloud plan exchange played end to end: this test is the host. It drives the native core's "voice"
// sub-calls through `glyptane-cli call` (one process, one call per line), performs every request the core
// asks for against a fake provider server on the loopback address, and hands status and body back.
//
// The hosted providers' requests name their real addresses; the host checks them and sends them to the
// fake server instead (same path and query). The custom provider's requests go to the fake server as named.
import { type ChildProcessWithoutNullStreams, spawn } from 'node:child_process';
import { type IncomingMessage, type Server, type ServerResponse, createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const cli = join(root, 'build/bin/glyptane-cli');
const KEY = 'sk-DRIVER-91b3e7-SECRET';

// ---- the fake provider server ----

interface Seen {
  method: string;
  path: string;
  headers: IncomingMessage['headers'];
  body: string;
}
type Answer = { status: number; body: string } | 'hang';

let server: Server;
let origin = '';
let queue: Answer[] = [];
let seen: Seen[] = [];
const hanging: ServerResponse[] = [];

function startServer(): Promise<void> {
  server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      seen.push({ method: req.method ?? '', path: req.url ?? '', headers: req.headers, body: Buffer.concat(chunks).toString('utf8') });
      const answer = queue.shift();
      if (answer === 'hang') {
        hanging.push(res);  // never answered: the host's time-out ends the request
        return;
      }
      // a request the scenario did not expect is answered, and shows up in the checks of seen
      const { status, body } = answer ?? { status: 599, body: 'unexpected request' };
      res.writeHead(status, { 'Content-Type': 'application/json' }).end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    resolve();
  }));
}

// ---- the core, driven line by line ----

let core: ChildProcessWithoutNullStreams;
const pending: ((line: string) => void)[] = [];
const answers: string[] = [];

function startCore() {
  core = spawn(cli, ['call']);
  createInterface({ input: core.stdout }).on('line', (line) => pending.shift()?.(line));
}

// One call; body bytes, when given, travel as the call's bytes exactly as the server sent them.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- answers of many shapes, read field by field in the tests
function voice(op: string, args: object, bytes?: Buffer): Promise<Record<string, any>> {
  const record: Record<string, unknown> = { name: 'voice', args: { voice: op, voiceArgs: JSON.stringify(args) } };
  if (bytes) record.bin = bytes.toString('base64');
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no answer to ${op}`)), 10_000);
    pending.push((line) => {
      clearTimeout(timer);
      if (op !== 'cloudNext' && op !== 'modelsRequest') answers.push(line);
      resolve(JSON.parse(line));
    });
    core.stdin.write(`${JSON.stringify(record)}\n`);
  });
}

interface Request {
  url: string;
  method: string;
  headers: { name: string; value: string }[];
  body: string | null;
  timeout: number;
}

const realBases: Record<string, string> = {
  'https://api.anthropic.com/': '/',
  'https://api.openai.com/v1/': '/v1/',
  'https://generativelanguage.googleapis.com/v1beta/': '/v1beta/',
};

// Sends a request as the host would: to the fake server, with its method, headers and body, aborted after
// timeoutMs. The status and body, or the transport error the core is told about.
async function perform(request: Request, timeoutMs: number) {
  let url = request.url;
  for (const [base, path] of Object.entries(realBases)) if (url.startsWith(base)) url = origin + path + url.slice(base.length);
  expect(url.startsWith(origin)).toBe(true);
  try {
    const response = await fetch(url, {
      method: request.method,
      headers: request.headers.map((h) => [h.name, h.value] as [string, string]),
      body: request.body ?? undefined,
      signal: AbortSignal.timeout(timeoutMs),
    });
    return { status: response.status, body: Buffer.from(await response.arrayBuffer()) };
  } catch (error) {
    return { transportError: (error as Error).name === 'TimeoutError' ? 'timeout' : 'cannotReachServer' };
  }
}

// Runs one exchange to its end; the requests the core asked for and the final answer.
async function exchange(selection: object, key = KEY, timeoutMs = 5000) {
  const begun = await voice('cloudBegin', { selection, key, sceneText: 'Cube 20 mm at the origin', request: 'a red mug', displayNames: {} });
  expect(begun.ok, JSON.stringify(begun)).toBe(true);
  const handle = begun.handle as number;
  const requests: Request[] = [];
  for (let round = 0; round < 5; ++round) {
    const next = await voice('cloudNext', { handle });
    requests.push(next.request as Request);
    const result = await perform(next.request as Request, timeoutMs);
    const answer =
      'transportError' in result
        ? await voice('cloudReceive', { handle, transportError: result.transportError })
        : await voice('cloudReceive', { handle, status: result.status }, result.body);
    if (answer.retry === true) continue;
    expect((await voice('cloudFree', { handle })).ok).toBe(true);
    return { requests, answer };
  }
  throw new Error('the exchange did not end');
}

const plan = { summary: 'A red mug', steps: [{ action: 'addPrimitive', shape: 'cylinder', target: 'Body', width: 40, height: 60 }, { action: 'setColor', target: 'Body', color: 'red' }] };
const ok = (body: object) => ({ status: 200, body: JSON.stringify(body) });
const anthropicPlan = ok({ type: 'message', stop_reason: 'tool_use', content: [{ type: 'tool_use', name: 'submit_build_plan', input: plan }] });
const openAIPlan = (content: string) => ok({ choices: [{ finish_reason: 'stop', message: { role: 'assistant', content } }] });
const geminiPlan = ok({ candidates: [{ finishReason: 'STOP', content: { parts: [{ text: JSON.stringify(plan) }] } }] });
const failure = (status: number, message: string, extra: object = {}) => ({ status, body: JSON.stringify({ error: { message, ...extra } }) });

beforeAll(async () => {
  await startServer();
  startCore();
});
afterAll(async () => {
  core.stdin.end();
  for (const res of hanging) res.destroy();
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
});
beforeEach(() => {
  queue = [];
  seen = [];
});

describe('cloud exchange against a fake provider', () => {
  it('Anthropic: the request as asked for, and the plan it answers with', async () => {
    queue = [anthropicPlan];
    const { requests, answer } = await exchange({ provider: 'anthropic', model: 'claude-opus-5' });
    const [r] = requests;
    expect(r!.url).toBe('https://api.anthropic.com/v1/messages');
    expect(r!.method).toBe('POST');
    expect(r!.timeout).toBe(90);
    expect(seen).toHaveLength(1);
    expect(seen[0]!.path).toBe('/v1/messages');
    expect(seen[0]!.headers['x-api-key']).toBe(KEY);
    expect(seen[0]!.headers['anthropic-version']).toBe('2023-06-01');
    expect(seen[0]!.headers['content-type']).toBe('application/json');
    const body = JSON.parse(seen[0]!.body);
    expect(body.model).toBe('claude-opus-5');
    expect(body.tool_choice).toEqual({ type: 'tool', name: 'submit_build_plan' });
    expect(body.messages).toEqual([{ role: 'user', content: 'Scene now:\nCube 20 mm at the origin\n\nUser: a red mug' }]);
    expect(answer).toMatchObject({ ok: true, engine: 'cloud', undoLabel: 'Claude Opus 5', plan: { summary: 'A red mug' } });
    expect(answer.steps).toHaveLength(2);
  });

  it('Anthropic: a 400 about tool_choice makes a second request that lets the model choose', async () => {
    queue = [failure(400, 'tool_choice: forced tool use is not supported with this model', { type: 'invalid_request_error' }), anthropicPlan];
    const { requests, answer } = await exchange({ provider: 'anthropic', model: 'claude-sonnet-5' });
    expect(requests).toHaveLength(2);
    expect(JSON.parse(seen[0]!.body).tool_choice).toEqual({ type: 'tool', name: 'submit_build_plan' });
    expect(JSON.parse(seen[1]!.body).tool_choice).toEqual({ type: 'auto', disable_parallel_tool_use: true });
    expect(answer.engine).toBe('cloud');
  });

  it('a custom server is tried with json_schema, then json_object, then plain', async () => {
    queue = [failure(400, 'response_format json_schema is not supported'), { status: 400, body: '{"error":"unknown field response_format"}' },
      openAIPlan('Here is the plan:\n```json\n' + JSON.stringify(plan) + '\n```')];
    const { requests, answer } = await exchange({ provider: 'custom', model: 'llama3', baseURL: `${origin}/v1/` }, '');
    expect(requests.map((r) => r.url)).toEqual(Array(3).fill(`${origin}/v1/chat/completions`));
    expect(seen.map((s) => JSON.parse(s.body).response_format?.type ?? 'none')).toEqual(['json_schema', 'json_object', 'none']);
    expect(seen[0]!.headers.authorization).toBeUndefined();  // no key given, none sent
    expect(answer).toMatchObject({ ok: true, engine: 'cloud', undoLabel: 'llama3' });
  });

  it.each([
    ['openAI', 'a 429 rate limit', [failure(429, 'Rate limit reached for requests', { type: 'requests' })], 'cloud.rateLimited', ['openAI']],
    ['openAI', 'a 429 out of quota', [failure(429, 'You exceeded your current quota', { code: 'insufficient_quota' })], 'cloud.quotaExceeded', ['openAI']],
    ['openAI', 'a 400 (one try only)', [failure(400, 'Invalid schema')], 'cloud.badRequest', ['openAI', 'Invalid schema']],
    ['openAI', 'a 404 for the model', [failure(404, 'The model `gpt-5` does not exist')], 'cloud.modelNotFound', ['openAI', 'gpt-5']],
    ['custom', 'a 404 at the address', [{ status: 404, body: '' }], 'cloud.notFoundAtAddress', ['custom']],
    ['gemini', 'a 500', [{ status: 500, body: 'internal' }], 'cloud.server', ['gemini', '500']],
    ['gemini', 'a 401', [failure(401, 'API key not valid')], 'cloud.invalidKey', ['gemini']],
    ['anthropic', 'a 529', [failure(529, 'Overloaded', { type: 'overloaded_error' })], 'cloud.overloaded', ['anthropic']],
    ['openAI', 'a 200 that is not JSON', [{ status: 200, body: '<html><body>Service Unavailable</body></html>' }], 'cloud.badResponse', ['openAI', 'not JSON']],
    ['gemini', 'a refusal', [ok({ promptFeedback: { blockReason: 'SAFETY' } })], 'cloud.refused', ['gemini']],
  ])('%s: %s', async (provider, _, responses, key, args) => {
    queue = responses as Answer[];
    const selection = provider === 'custom' ? { provider, model: 'm', baseURL: `${origin}/v1` } : { provider };
    const { requests, answer } = await exchange(selection);
    expect(requests).toHaveLength(1);
    expect(answer).toEqual({ ok: false, error: { key, args } });
  });

  it('Gemini: the request path carries the model, and the plan comes back', async () => {
    queue = [geminiPlan];
    const { answer } = await exchange({ provider: 'gemini', model: 'gemini-2.5-pro' });
    expect(seen[0]!.path).toBe('/v1beta/models/gemini-2.5-pro:generateContent');
    expect(seen[0]!.headers['x-goog-api-key']).toBe(KEY);
    expect(JSON.parse(seen[0]!.body).generationConfig.responseMimeType).toBe('application/json');
    expect(answer).toMatchObject({ ok: true, engine: 'cloud', undoLabel: 'gemini-2.5-pro' });
  });

  it('a server that never answers is a time-out', async () => {
    queue = ['hang'];
    const { answer } = await exchange({ provider: 'openAI' }, KEY, 300);
    expect(answer).toEqual({ ok: false, error: { key: 'cloud.timeout', args: ['openAI'] } });
  });

  it('model lists: the request, and the ids of the answer', async () => {
    const asked = await voice('modelsRequest', { provider: 'custom', selection: { provider: 'custom', baseURL: `${origin}/v1` } });
    const request = asked.request as Request;
    expect(request).toMatchObject({ url: `${origin}/v1/models`, method: 'GET', body: null });
    queue = [ok({ object: 'list', data: [{ id: 'llama3:8b' }, { id: 'qwen2' }] })];
    const result = await perform(request, 5000);
    expect('status' in result).toBe(true);
    if (!('status' in result)) return;
    const parsed = await voice('parseModels', { provider: 'custom', status: result.status }, result.body);
    expect(parsed).toEqual({ ok: true, models: ['llama3:8b', 'qwen2'], displayNames: {} });
    expect(seen[0]!.method).toBe('GET');
  });

  it('the key went out in request headers only: no answer of the core holds it', () => {
    expect(answers.length).toBeGreaterThan(20);
    for (const answer of answers) expect(answer).not.toContain(KEY);
  });
});
