// The one modal dialog every sheet uses. Opening a sheet closes the one that is open, replaces the content
// and shows it modally; a click on the backdrop (outside the sheet's box) closes it, as does Escape. The
// content is drawn with lit-html, so a sheet redraws in place without losing the focus of a field.
import { render, type TemplateResult } from 'lit-html';

export interface Sheet {
  /** redraws the sheet's content */
  draw(): void;
  close(): void;
  readonly open: boolean;
}

let current: { closed: () => void } | null = null;

function dialogElement(): HTMLDialogElement {
  const element = document.getElementById('sheet');
  if (!(element instanceof HTMLDialogElement)) throw new Error('the page has no sheet dialog');
  if (!element.dataset.wired) {
    element.dataset.wired = 'true';
    element.addEventListener('click', (event) => {
      if (event.target !== element) return;
      const box = element.getBoundingClientRect();
      const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
      if (!inside) element.close();
    });
    element.addEventListener('close', () => {
      const closing = current;
      current = null;
      closing?.closed();
    });
  }
  return element;
}

/**
 * Shows a sheet whose content `template` draws (called again by `draw`); `onClose` runs once when it
 * closes in any way. `label` names the dialog for assistive technology.
 */
export function openSheet(label: string, template: () => TemplateResult, onClose: () => void = () => {}): Sheet {
  const dialog = dialogElement();
  if (dialog.open) dialog.close();
  let open = true;
  const entry = {
    closed: () => {
      open = false;
      onClose();
    },
  };
  current = entry;
  dialog.setAttribute('aria-label', label);
  // each sheet draws into a fresh box of its own, so no markers of the sheet before remain
  const box = document.createElement('div');
  box.className = 'sheet-content';
  dialog.replaceChildren(box);
  const draw = () => {
    if (open) render(template(), box);
  };
  render(template(), box);
  dialog.showModal();
  return {
    draw,
    close: () => {
      if (open && current === entry) dialog.close();
    },
    get open() {
      return open;
    },
  };
}
