#!/usr/bin/env node
// Writes the seed inputs of every fuzz target into OUT/<target>/, from the project's own fixtures (call
// scripts, project files, models) and, when the folder exists, the shared models beside the checkout:
//   node fuzz/seeds.mjs OUT [MODELS_DIR...]
// Seeds only start the fuzzer; what it keeps lives in build/fuzz/corpus and, minimised, in fuzz/corpus.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const [out, ...modelDirs] = process.argv.slice(2);
if (!out) {
  process.stderr.write('usage: node fuzz/seeds.mjs OUT [MODELS_DIR...]\n');
  process.exit(2);
}

const kMaxSeedBytes = 700_000; // larger models slow every run of the fuzzer down more than they teach it
const kMaxInlineBytes = 16_384; // a file inlined into a call script as base64

function seed(target, bytes) {
  const dir = join(out, target);
  mkdirSync(dir, { recursive: true });
  const data = typeof bytes === 'string' ? Buffer.from(bytes) : bytes;
  if (data.length > kMaxSeedBytes) return;
  writeFileSync(join(dir, createHash('sha1').update(data).digest('hex')), data);
}

function filesUnder(dir, test) {
  if (!existsSync(dir)) return [];
  const found = [];
  for (const name of readdirSync(dir).sort()) {
    const path = join(dir, name);
    if (name === 'node_modules' || name === 'build' || name.startsWith('.')) continue;
    if (statSync(path).isDirectory()) found.push(...filesUnder(path, test));
    else if (test(path)) found.push(path);
  }
  return found;
}

// --- calls: the call scripts of the tests, files they name inlined (small ones) or left out ---
for (const script of filesUnder(root, (p) => p.endsWith('.jsonl') && p.includes('/tests/scripts/'))) {
  const lines = [];
  for (const line of readFileSync(script, 'utf8').split('\n')) {
    if (!line.trim()) continue;
    const record = JSON.parse(line);
    if (record.binFile) {
      const file = join(root, record.binFile);
      if (!existsSync(file) || statSync(file).size > kMaxInlineBytes) continue;
      record.bin = readFileSync(file).toString('base64');
      delete record.binFile;
    }
    lines.push(JSON.stringify(record));
  }
  // whole scripts, and their pieces of 16 calls (the harness runs at most 64 calls of an input)
  seed('calls', lines.join('\n') + '\n');
  for (let i = 0; i < lines.length; i += 16) seed('calls', lines.slice(i, i + 16).join('\n') + '\n');
}
// the raw form of a line: name, tab, argument text
seed('calls', 'apply\t{"command":"{\\"addPrimitive\\":{\\"_0\\":{\\"kind\\":\\"cube\\",\\"size\\":[20,20,20],\\"segments\\":1,\\"rings\\":1}}}"}\nstate\t{}\nrenderProject\n');

// --- project files, for the core's reader and the engine's ---
for (const file of filesUnder(root, (p) => p.endsWith('.glypt'))) {
  seed('project', readFileSync(file));
  seed('engine-project', readFileSync(file));
}

// --- meshes as the engine reads them ---
for (const mesh of [
  '{"faces":[[0,1,2]],"positions":[0,0,0,10,0,0,0,10,0],"smoothShading":false}',
  '{"faces":[[0,3,2,1],[4,5,6,7],[0,1,5,4],[1,2,6,5],[2,3,7,6],[3,0,4,7]],"positions":[0,0,0,10,0,0,10,10,0,0,10,0,0,0,10,10,0,10,10,10,10,0,10,10],"smoothShading":true}',
  '{"faces":[{"indices":[0,1,2,3]}],"positions":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]]}',
  '{"faces":[[0,1,2]],"positions":["nan",0,0,1e39,0,0,0,"inf",0]}',
]) seed('engine-mesh', mesh);

// --- models, from the fixtures and the shared folders ---
for (const dir of [join(root, 'geometry/tests/models'), ...modelDirs]) {
  for (const file of filesUnder(dir, (p) => /\.(stl|obj)$/i.test(p))) {
    seed(file.toLowerCase().endsWith('.stl') ? 'stl' : 'obj', readFileSync(file));
  }
}

// --- build plans, as a model or a front end writes them ---
const plan =
  '{"summary":"A red mug","steps":[{"action":"addPrimitive","shape":"cylinder","target":"Body","width":40,"height":60},' +
  '{"action":"addPrimitive","shape":"torus","target":"Handle","relation":"rightOf","relativeTo":"Body","rotationDegrees":90},' +
  '{"action":"setColor","target":"Body","color":"red"},{"action":"boolean","target":"Body","tool":"Handle","booleanOp":"union"},' +
  '{"action":"addModifier","target":"Body","modifier":"array","count":3},{"action":"scale","target":"last","scaleFactor":"2"}]}';
for (const text of [
  plan,
  `Here is the plan:\n\`\`\`json\n${plan}\n\`\`\`\nEnjoy!`,
  `{"plan":${JSON.stringify(plan)}}`,
  '[{"action":"add","shape":"Sphere","width":"30mm","color":"#FF8800"},{"action":"move","target":"last","x":10,"z":5}]',
  '{"buildPlan":{"steps":[{"action":"add_primitive","shape":"cube","finish":"metal","count":4}]}}',
]) seed('build-plan', text);

// --- answers of the language-model services: provider byte, then (status byte, body, NUL)... ---
// provider byte: low two bits 0 anthropic, 1 openAI, 2 gemini, 3 custom; status byte 0 is 200, 7 is 400
const planText = JSON.stringify(plan);
const answers = [
  [0, [[0, `{"stop_reason":"tool_use","content":[{"type":"text","text":"Here it is."},{"type":"tool_use","name":"submit_build_plan","input":${plan}}]}`]]],
  [0, [[7, '{"type":"error","error":{"type":"invalid_request_error","message":"tool_choice.type: forced tool use is not supported"}}'],
       [0, `{"stop_reason":"end_turn","content":[{"type":"text","text":${planText}}]}`]]],
  [1, [[0, `{"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":${planText}}}]}`]]],
  [1, [[7, '{"error":{"message":"Invalid schema for response_format"}}'], [0, `{"choices":[{"message":{"tool_calls":[{"function":{"name":"x","arguments":${planText}}}]}}]}`]]],
  [2, [[0, `{"candidates":[{"finishReason":"STOP","content":{"role":"model","parts":[{"text":"thinking...","thought":true},{"text":${planText}}]}}]}`]]],
  [3, [[15, '{"error":{"message":"Rate limit reached for sk-fuzz-0123456789SECRET"}}']]],
  [0, [[0, '{"data":[{"id":"claude-opus-5","display_name":"Claude Opus 5"}]}']]],
  [2, [[0, '{"models":[{"name":"models/gemini-2.5-pro","displayName":"Gemini","supportedGenerationMethods":["generateContent"]}]}']]],
];
for (const [provider, responses] of answers) {
  const parts = [Buffer.from([provider])];
  responses.forEach(([status, body], i) => {
    if (i) parts.push(Buffer.from([0]));
    parts.push(Buffer.from([status]), Buffer.from(body));
  });
  seed('cloud-response', Buffer.concat(parts));
}

process.stdout.write(`seeds written to ${out}\n`);
