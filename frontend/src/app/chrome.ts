// The top bar and the floating controls: redrawn from the snapshot by every refresh cycle, wired once at
// start-up. Buttons reach the controller's operations; popovers (documents menu, Add menu) open on their
// button and close on a choice, a pointer-down elsewhere or Escape.
import type { AppController } from './AppController';
import type { PrimitiveKind } from './commands';
import { host } from './host';
import { ExportDialog } from '../dialogs/ExportDialog';
import { showAbout, showOnboarding } from '../dialogs/InfoSheets';
import { SayItDialog } from '../dialogs/SayItDialog';
import type { EditMode } from './state';
import type { PresetView } from '../viewport/OrbitCamera';

const byId = (id: string) => document.getElementById(id);

/** The named actions of the documents menu; the file flows join this table as they are built. */
export function actions(app: AppController): Record<string, () => Promise<void> | void> {
  return {
    new: () => app.newDocument(),
    open: () => app.open(),
    save: () => app.save(),
    saveAs: () => app.save(true),
    import: () => app.importModel(),
    export: () => new ExportDialog(app).show(),
    onboarding: () => showOnboarding(app),
    about: () => showAbout(app),
    undo: () => app.undo(),
    redo: () => app.redo(),
    duplicate: () => app.duplicateSelected(),
    delete: () => app.deleteSelected(),
  };
}

/** Runs a named action; a name the table does not hold is ignored. A failure is logged and toasted. */
export function runAction(app: AppController, name: string): Promise<void> {
  const table = actions(app);
  const action = Object.hasOwn(table, name) ? table[name] : undefined;
  if (!action) return Promise.resolve();
  return Promise.resolve(action()).catch((error: unknown) => {
    console.error(error);
    app.toast(error instanceof Error ? error.message : String(error));
  });
}

/** Sets an attribute only when its value differs: a write restyles the element even with the same value. */
function setAttribute(element: Element | null, name: string, value: string): void {
  if (element && element.getAttribute(name) !== value) element.setAttribute(name, value);
}

export function renderChrome(app: AppController): void {
  const state = app.state;
  const stepButton = (id: string, word: string, enabled: boolean, label: string | null | undefined) => {
    const button = byId(id) as HTMLButtonElement | null;
    if (!button) return;
    if (button.disabled !== !enabled) button.disabled = !enabled;
    const text = label ? `${word} ${label}` : word;
    const span = button.querySelector('.label');
    if (span && span.textContent !== text) span.textContent = text;
    setAttribute(button, 'aria-label', text);
  };
  stepButton('undoBtn', 'Undo', state?.canUndo ?? false, state?.undoLabel);
  stepButton('redoBtn', 'Redo', state?.canRedo ?? false, state?.redoLabel);
  for (const button of document.querySelectorAll<HTMLElement>('#modePicker [data-mode]'))
    setAttribute(button, 'aria-checked', String(button.dataset.mode === app.mode));
  setAttribute(byId('snapBtn'), 'aria-pressed', String(app.snap));
  setAttribute(byId('extendBtn'), 'aria-pressed', String(app.extend));
}

function popover(button: HTMLElement, panel: HTMLElement, onChoose: (choice: HTMLElement) => void): { close(): void } {
  const close = () => {
    panel.hidden = true;
    button.setAttribute('aria-expanded', 'false');
  };
  button.addEventListener('click', () => {
    if (!panel.hidden) {
      close();
      return;
    }
    panel.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    panel.querySelector<HTMLElement>('button')?.focus();
  });
  panel.addEventListener('click', (event) => {
    const choice = (event.target as Element).closest<HTMLElement>('button');
    if (!choice) return;
    close();
    onChoose(choice);
  });
  document.addEventListener('pointerdown', (event) => {
    if (!panel.hidden && !panel.contains(event.target as Node) && !button.contains(event.target as Node)) close();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') close();
  });
  return { close };
}

const fail = (error: unknown) => console.error(error);

export function wireChrome(app: AppController): void {
  if (/Mac|iPhone|iPad/.test(navigator.platform)) {
    for (const element of document.querySelectorAll<HTMLElement>('kbd, [title*="Ctrl"]')) {
      if (element.title) element.title = element.title.replaceAll('Ctrl', 'Cmd');
      if (element.tagName === 'KBD' && element.textContent) element.textContent = element.textContent.replaceAll('Ctrl', 'Cmd');
    }
  }
  const menuBtn = byId('menuBtn');
  const menu = byId('menu');
  if (menuBtn && menu) popover(menuBtn, menu, (choice) => void runAction(app, choice.dataset.act ?? ''));
  const addBtn = byId('addBtn');
  const addMenu = byId('addMenu');
  if (addBtn && addMenu) popover(addBtn, addMenu, (choice) => void app.add(choice.dataset.kind as PrimitiveKind).catch(fail));

  byId('undoBtn')?.addEventListener('click', () => void app.undo().catch(fail));
  byId('redoBtn')?.addEventListener('click', () => void app.redo().catch(fail));
  for (const button of document.querySelectorAll<HTMLElement>('#modePicker [data-mode]'))
    button.addEventListener('click', () => void app.setMode(button.dataset.mode as EditMode).catch(fail));
  byId('snapBtn')?.addEventListener('click', () => {
    app.snap = !app.snap;
    app.renderChrome();
  });
  byId('extendBtn')?.addEventListener('click', () => {
    app.extend = !app.extend;
    app.renderChrome();
  });
  byId('exportBtn')?.addEventListener('click', () => void runAction(app, 'export'));
  byId('sayBtn')?.addEventListener('click', () => new SayItDialog(app).show());
  for (const button of document.querySelectorAll<HTMLElement>('#viewCube [data-view]'))
    button.addEventListener('click', () => app.setView(button.dataset.view as PresetView | 'frame'));

  const title = app.page.title;
  if (title) {
    title.addEventListener('change', () => {
      app.setTitle(title.value.trim());
      app.changed();
    });
    title.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') title.blur();
    });
  }

  const dark = matchMedia('(prefers-color-scheme: dark)');
  dark.addEventListener('change', () => {
    app.viewport?.setDark(dark.matches);
    void app.refresh().catch(fail);
  });

  if (!app.insideShell) {
    addEventListener('beforeunload', (event) => {
      if (app.dirty) event.preventDefault();
    });
  }

  // the native menu sends the name of the chosen action
  host?.event.listen('menu', (event) => void runAction(app, String(event.payload))).catch(fail);
}
