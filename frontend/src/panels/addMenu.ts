// AddMenu: the seven primitive kinds, each a line drawing and its name. The chrome opens and closes the
// menu and runs the controller's add with the chosen button's kind (data-kind); this draws the buttons and
// lets the arrow keys, Home and End move between them.
import { html, render } from 'lit-html';
import type { PrimitiveKind } from '../app/commands';
import { kindDrawing } from './icons';

export const addMenuKinds: readonly PrimitiveKind[] = ['cube', 'sphere', 'cylinder', 'cone', 'torus', 'plane', 'blob'];

const title = (kind: string) => kind[0]!.toUpperCase() + kind.slice(1);

export class AddMenu {
  constructor(private readonly element: HTMLElement) {
    element.addEventListener('keydown', (event) => this.move(event));
  }

  /** The menu never changes with the document; it is drawn once. */
  draw(): void {
    render(
      addMenuKinds.map(
        (kind) => html`<button type="button" role="menuitem" data-kind=${kind}>
          ${kindDrawing(kind)}<span class="kind-name">${title(kind)}</span>
        </button>`,
      ),
      this.element,
    );
  }

  private move(event: KeyboardEvent): void {
    const items = [...this.element.querySelectorAll<HTMLElement>('[role="menuitem"]')];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next: Record<string, number> = {
      ArrowDown: at + 1,
      ArrowRight: at + 1,
      ArrowUp: at - 1,
      ArrowLeft: at - 1,
      Home: 0,
      End: items.length - 1,
    };
    if (!(event.key in next)) return;
    event.preventDefault();
    const index = (next[event.key]! + items.length) % items.length;
    items[index]?.focus();
  }
}
