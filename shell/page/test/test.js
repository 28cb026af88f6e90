// The shell's test page. It reports what it sees as lines on the test channel (printed by the test build
// as "page: <line>"), and acts on plain keys the test driver types:
//   c: ask confirm("Proceed?") and report "confirm <answer>"
//   t: focus the text field (whose value is reported as "field <value>" on every change)
const report = (text) => window.webkit.messageHandlers.glyptaneTest.postMessage(String(text));
const host = window.glyptaneHost;
const field = document.getElementById('field');

async function settle(promise) {
  try {
    return { value: await promise };
  } catch (error) {
    return { error };
  }
}

async function checks() {
  // the content security policy: no eval, but WebAssembly compiles
  try {
    eval('1');
    report('check eval allowed');
  } catch {
    report('check eval refused');
  }
  const wasm = await settle(WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])));
  report(`check wasm ${wasm.error ? 'refused' : 'ok'}`);

  // the scheme serves the embedded files only
  for (const path of ['style.css', 'missing.txt', 'assets/../../../../etc/passwd', '%2e%2e/%2e%2e/etc/hostname', '.', 'test.js/']) {
    const response = await settle(fetch(path));
    report(`check fetch ${path} ${response.error ? 'error' : response.value.status}`);
  }

  // each file with its media type and the content security policy
  const style = await fetch('style.css');
  report(`check type ${style.headers.get('content-type')} ${style.headers.get('content-security-policy') !== null}`);

  // a module worker from the scheme
  const worker = new Worker('worker.js', { type: 'module' });
  const pong = await new Promise((resolve) => {
    worker.onmessage = (e) => resolve(e.data);
    worker.onerror = (e) => resolve(`error ${e.message}`);
    worker.postMessage('ping');
  });
  report(`check worker ${pong}`);
  worker.terminate();

  // commands: an unknown one and a failing read are rejected with their texts
  const unknown = await settle(host.core.invoke('format_disk', {}));
  report(`check unknown ${unknown.error}`);
  const missing = await settle(host.core.invoke('read_path', { path: '/nonexistent/model.stl' }));
  report(`check read_path ${missing.error}`);
  const badBytes = await settle(host.core.invoke('write_file', { path: '/nonexistent/x', bytes: [1, 300] }));
  report(`check write_file ${badBytes.error}`);

  // the view stays on the page: a scripted navigation elsewhere is refused
  window.location.href = 'https://example.com/';
  await new Promise((resolve) => setTimeout(resolve, 300));
  report(`check location ${window.location.href}`);
}

async function main() {
  report(`host ${host && typeof host.core.invoke === 'function' && typeof host.event.listen === 'function'}`);
  await host.event.listen('menu', (event) => report(`menu ${event.payload}`));
  field.addEventListener('input', () => report(`field ${field.value}`));
  document.addEventListener('keydown', async (event) => {
    if (event.target === field || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key === 'c') report(`confirm ${await window.confirm('Proceed?')}`);
    if (event.key === 't') {
      event.preventDefault();
      field.focus();
      report('focused');
    }
  });

  await checks();
  const launched = await settle(host.core.invoke('launch_file'));
  if (launched.error) report(`launch error ${launched.error}`);
  else if (launched.value === null) report('launch null');
  else {
    const { name, path, bytes } = launched.value;
    report(`launch ${name} ${path} ${new TextDecoder().decode(bytes)}`);
    // write a copy beside it and read that back
    const copy = `${path}.copy`;
    const written = await settle(host.core.invoke('write_file', { path: copy, bytes: new TextEncoder().encode('copy of ' + name) }));
    const read = await settle(host.core.invoke('read_path', { path: copy }));
    report(`roundtrip ${written.error ?? 'written'} ${read.error ?? new TextDecoder().decode(read.value.bytes)}`);
  }
  report('ready');
}

main().catch((error) => report(`failed ${error}`));
