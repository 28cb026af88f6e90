// The page's one key-down handler: the shortcut table, tried row by row. Keys typed into a text field, a
// text area, a drop-down or an open dialog are left alone, so typing "E" into the title never extrudes.
// "Ctrl" means Ctrl or Cmd; keys compare in lower case. A handled key's default action is suppressed,
// except for Escape and the bracket keys.
import type { AppController, Tool } from './AppController';
import { runAction } from './chrome';
import { CommandBuilder } from './commands';

/** The smallest sculpt brush radius the bracket keys reach, in millimetres. */
export const minimumBrushRadius = 0.5;
const brushStep = 1.2;

/** True when the key event belongs to something the user is typing into or a dialog that is open. */
export function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('input, textarea, select, [contenteditable=""], [contenteditable="true"]')) return true;
  return target.closest('dialog[open]') !== null;
}

// A canvas that the keyboard's own Tab reached shows its focus ring (:focus-visible); from there Tab moves on,
// so keyboard users are never trapped in the viewport. A canvas focused by a click takes Tab as the mode key.
function onCanvasOrPage(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return true;
  if (target === document.body || target === document.documentElement) return true;
  return target instanceof HTMLCanvasElement && !target.matches(':focus-visible');
}

/** The effect of one key press, or null when the table has no row for it. */
export interface Shortcut {
  run: () => Promise<void> | void;
  /** Escape and the brackets keep the browser's default action */
  keepDefault?: boolean;
}

const toolKeys: Record<string, Tool> = { q: 'select', w: 'move', g: 'move', e: 'rotate', r: 'rotate', s: 'scale', b: 'sculpt' };
const viewKeys: Record<string, 'front' | 'right' | 'top' | 'iso'> = { '1': 'front', '3': 'right', '7': 'top', '0': 'iso' };

/** Looks the key up in the shortcut table for the controller's current mode and tool. */
export function shortcutFor(app: AppController, event: KeyboardEvent): Shortcut | null {
  const key = event.key.toLowerCase();
  const ctrl = event.ctrlKey || event.metaKey;
  const editing = app.mode !== 'object';
  if (ctrl) {
    switch (key) {
      case 'z':
        return { run: () => (event.shiftKey ? app.redo() : app.undo()) };
      case 'y':
        return { run: () => app.redo() };
      case 's':
        return { run: () => runAction(app, event.shiftKey ? 'saveAs' : 'save') };
      case 'o':
        return { run: () => runAction(app, 'open') };
      case 'n':
        return { run: () => runAction(app, 'new') };
      case 'd':
        return { run: () => app.duplicateSelected() };
      case 'a':
        return {
          run: async () => {
            await app.engine.json('selectAll');
            await app.refresh();
          },
        };
      default:
        return null;
    }
  }
  if (event.altKey) return null;
  if (editing && (key === 'e' || key === 'i')) {
    const tool = key === 'e' ? 'extrude' : 'inset';
    return { run: async () => void (await app.call('runTool', { tool, options: JSON.stringify(app.toolOptions) })) };
  }
  const tool = Object.hasOwn(toolKeys, key) ? toolKeys[key] : undefined;
  if (tool) return { run: () => setTool(app, tool) };
  // Tab switches modes only from the viewport or the page itself; on a control it keeps moving the focus,
  // so every control stays reachable from the keyboard
  if (key === 'tab' && !event.shiftKey && onCanvasOrPage(event.target)) return { run: () => app.setMode(editing ? 'object' : 'vertex') };
  if (key === 'tab') return null;
  if (editing && (key === '1' || key === '2' || key === '3')) {
    const modes = { '1': 'vertex', '2': 'edge', '3': 'face' } as const;
    return { run: () => app.setMode(modes[key]) };
  }
  if (key === 'x' || key === 'delete' || key === 'backspace') return { run: () => app.deleteSelected() };
  if (key === 'f' || key === '.') return { run: () => app.frame(true) };
  if (key === 'h') {
    return {
      run: async () => {
        const ids = app.selectedIds();
        if (ids.length > 0) await app.run(CommandBuilder.setVisibility(ids, false));
      },
    };
  }
  if (key === 'escape') {
    return {
      keepDefault: true,
      run: async () => {
        await app.engine.json(editing ? 'selectNoElements' : 'deselectAll');
        await app.refresh();
      },
    };
  }
  if ((key === '[' || key === ']') && app.tool === 'sculpt') {
    return {
      keepDefault: true,
      run: async () => {
        const radius = key === '[' ? app.brush.radius / brushStep : app.brush.radius * brushStep;
        app.brush = { ...app.brush, radius: Math.max(minimumBrushRadius, radius) };
        await app.refresh();
      },
    };
  }
  const view = Object.hasOwn(viewKeys, key) ? viewKeys[key] : undefined;
  if (view && !(editing && (key === '1' || key === '3'))) return { run: () => app.setView(view) };
  return null;
}

async function setTool(app: AppController, tool: Tool): Promise<void> {
  app.tool = tool;
  await app.refresh();
}

/** Attaches the key-down handler to the document once. */
export function attachKeyboard(app: AppController, doc: Document = document): void {
  doc.addEventListener('keydown', (event) => {
    if (event.defaultPrevented || typingTarget(event.target)) return;
    const shortcut = shortcutFor(app, event);
    if (!shortcut) return;
    if (!shortcut.keepDefault) event.preventDefault();
    app.lastShortcut = Promise.resolve(shortcut.run()).catch((error: unknown) => console.error(error));
  });
}
