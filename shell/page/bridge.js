// The page side of the desktop shell, run by the web view before any of the page's own scripts (top
// frame of the embedded page only). It defines window.glyptaneHost:
//   glyptaneHost.core.invoke(command, args)  -> promise of the command's result, rejected with its error text
//   glyptaneHost.event.listen(name, handler) -> promise of a function that stops listening; the handler
//                                               receives {event, id, payload}
// and replaces alert (native message box) and confirm (native OK/Cancel box; returns a promise of true
// for OK), and tells the shell on its channel "glyptaneShown" once the page has drawn its first frame.
// Messages to the shell and replies are {message: JSON text, bytes: base64 text or null}: file contents
// travel beside the JSON (typed arrays do not survive the channel; base64 is a third larger than the
// bytes, a list of numbers as text about four times).
(() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.glyptane;
  if (!channel || window.glyptaneHost) return;

  const errorText = (error) =>
    typeof error === 'string' ? error : error && typeof error.message === 'string' ? error.message : String(error);

  const toBase64 = (bytes) => {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  const fromBase64 = (text) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };

  const send = (message, bytes) =>
    channel.postMessage({ message: JSON.stringify(message), bytes: bytes ? toBase64(bytes) : null });

  // A list of byte values (an Array of integers 0..255, or any typed array or ArrayBuffer) as a Uint8Array;
  // null when it is not one.
  const asBytes = (value) => {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (!Array.isArray(value)) return null;
    const bytes = new Uint8Array(value.length);
    for (let i = 0; i < value.length; i++) {
      const v = value[i];
      if (!Number.isInteger(v) || v < 0 || v > 255) return null;
      bytes[i] = v;
    }
    return bytes;
  };

  async function invoke(command, args) {
    let message = { type: 'invoke', command: String(command), args: {} };
    let attachment = null;
    if (args !== undefined && args !== null) {
      if (typeof args !== 'object') throw `${command}: the arguments must be a record`;
      const { bytes, ...rest } = args;
      message.args = rest;
      if ('bytes' in args) {
        attachment = asBytes(bytes);
        if (!attachment) throw `${command}: "bytes" must be a list of byte values`;
      }
    }
    let reply;
    try {
      reply = await send(message, attachment);
    } catch (error) {
      throw errorText(error);
    }
    const value = JSON.parse(reply.message);
    // a file record: its bytes came beside the JSON, as base64
    if (typeof reply.bytes === 'string' && value !== null && typeof value === 'object') value.bytes = fromBase64(reply.bytes);
    return value;
  }

  const listeners = new Map();
  let nextEventId = 1;

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler must be a function');
    const name = String(event);
    let set = listeners.get(name);
    if (!set) listeners.set(name, (set = new Set()));
    const entry = (record) => handler(record);
    set.add(entry);
    return Promise.resolve(() => {
      set.delete(entry);
    });
  }

  Object.defineProperty(window, '__glyptaneHostEmit', {
    value: (event, payload) => {
      const set = listeners.get(event);
      if (!set) return;
      const record = Object.freeze({ event, id: nextEventId++, payload });
      for (const handler of [...set]) {
        try {
          handler(record);
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  Object.defineProperty(window, 'glyptaneHost', {
    value: Object.freeze({ core: Object.freeze({ invoke }), event: Object.freeze({ listen }) }),
    enumerable: true,
  });

  const dialogText = (message) => (message === undefined ? '' : String(message));
  window.alert = (message) => {
    send({ type: 'alert', text: dialogText(message) }).catch(() => {});
  };
  window.confirm = (message) =>
    send({ type: 'confirm', text: dialogText(message) }).then(
      (reply) => JSON.parse(reply.message) === true,
      () => false,
    );

  // The shell's menu accelerators leave a focused text field's own keys (undo, redo, Delete, the clipboard)
  // to the field; it learns about the focus from here.
  const nonTextInputs = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit']);
  const isTextField = (element) => {
    if (!element || element.nodeType !== 1) return false;
    if (element.isContentEditable || element.localName === 'textarea') return !element.disabled && !element.readOnly;
    if (element.localName === 'input') return !nonTextInputs.has(element.type) && !element.disabled && !element.readOnly;
    return false;
  };
  const deepActive = () => {
    let element = document.activeElement;
    while (element && element.shadowRoot && element.shadowRoot.activeElement) element = element.shadowRoot.activeElement;
    return element;
  };
  let editing = false;
  const report = (now) => {
    if (now === editing) return;
    editing = now;
    send({ type: 'textFocus', editing: now }).catch(() => {});
  };
  window.addEventListener('focusin', () => report(isTextField(deepActive())), true);
  // relatedTarget is the element that receives the focus next (null when it leaves the page's fields)
  window.addEventListener('focusout', (e) => report(isTextField(e.relatedTarget)), true);

  // Toolkit workaround: WebKitGTK (GTK 4) binds no keys to undo and redo in editable fields, though its
  // editor does both; Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y reach the field and do nothing. Runs last (bubbling
  // to the window) and only when nobody handled the key; preventing the default keeps a web view that
  // does bind them from undoing twice. Remove when WebKitGTK binds them (the shell's UI test of a text
  // field's keys tells).
  window.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || !event.ctrlKey || event.altKey || event.metaKey) return;
    if (!isTextField(deepActive())) return;
    const key = event.key.toLowerCase();
    const command = key === 'z' ? (event.shiftKey ? 'redo' : 'undo') : key === 'y' && !event.shiftKey ? 'redo' : '';
    if (!command) return;
    event.preventDefault();
    document.execCommand(command);
  });

  // The window shows a start face of its own until the page has drawn: say so after the first frame that
  // follows the page's scripts (a task queued from the frame's callback runs once it has been drawn).
  const shown = window.webkit.messageHandlers.glyptaneShown;
  if (shown) {
    const afterFirstFrame = () => requestAnimationFrame(() => setTimeout(() => shown.postMessage('')));
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', afterFirstFrame, { once: true });
    else afterFirstFrame();
  }
})();
