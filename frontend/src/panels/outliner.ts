// Outliner: one row per object in scene order, indented by its depth under its parents. A click on a row
// selects the object (Shift, Ctrl or the "Add to selection" chip add it to the selection); the eye and the
// padlock hide and lock it; a double click or F2 renames it in place. Arrow Up and Down move between rows.
// Redrawn from the snapshot by every refresh cycle; the only thing it remembers is which row is being
// renamed.
import { html, nothing, render } from 'lit-html';
import { repeat } from 'lit-html/directives/repeat.js';
import type { AppController } from '../app/AppController';
import { CommandBuilder } from '../app/commands';
import type { ObjectEntry } from '../app/state';
import { restore, shownText } from './fields';
import { eyeIcon, lockIcon } from './icons';
import { colorToHex } from './values';

/** Parent links followed at most when measuring a row's depth. */
export const maxDepth = 20;

export const indentPixels = (depth: number) => 8 + 14 * Math.min(depth, maxDepth);

/** The number of parent links from each object up to a root, at most maxDepth (a loop ends there too). */
export function depths(objects: readonly ObjectEntry[]): Map<string, number> {
  const parents = new Map(objects.map((o) => [o.id, o.parent]));
  const result = new Map<string, number>();
  for (const object of objects) {
    let depth = 0;
    for (let parent = object.parent; parent && depth < maxDepth; parent = parents.get(parent) ?? null) depth++;
    result.set(object.id, depth);
  }
  return result;
}

const fail = (error: unknown) => console.error(error);

export class Outliner {
  /** the object whose name is being edited in its row */
  private renaming: string | null = null;

  constructor(
    private readonly app: AppController,
    private readonly element: HTMLElement,
  ) {}

  async select(id: string, extend: boolean): Promise<void> {
    await this.app.engine.json('selectObject', { id, extend: extend || this.app.extend });
    await this.app.refresh();
  }

  startRename(id: string): void {
    this.renaming = id;
    this.redraw();
  }

  private async finishRename(object: ObjectEntry, text: string | null): Promise<void> {
    if (this.renaming !== object.id) return;
    this.renaming = null;
    const name = text?.trim() ?? '';
    if (name && name !== object.name) await this.app.run(CommandBuilder.renameObject(object.id, name));
    else this.redraw();
    this.element.querySelector<HTMLElement>(`[data-id="${object.id}"] .row-name`)?.focus();
  }

  redraw(): void {
    const app = this.app;
    const objects = app.state?.objects ?? [];
    if (this.renaming && !objects.some((o) => o.id === this.renaming)) this.renaming = null;
    if (objects.length === 0) {
      render(html`<p class="muted empty-note">The scene is empty.</p>`, this.element);
      return;
    }
    const selected = new Set(app.state?.selection ?? []);
    const depth = depths(objects);
    const row = (object: ObjectEntry) => {
      const isSelected = selected.has(object.id);
      const renaming = this.renaming === object.id;
      const eye = object.visible ? 'Hide' : 'Show';
      const lock = object.locked ? 'Unlock' : 'Lock';
      return html`<li
        class="row ${isSelected ? 'selected' : ''} ${object.parent ? 'child' : ''} ${object.visible ? '' : 'hidden-object'}"
        data-id=${object.id}
        style="padding-left: ${indentPixels(depth.get(object.id) ?? 0)}px"
        @click=${(event: MouseEvent) => {
          if ((event.target as Element).closest('.row-toggle, .rename')) return;
          void this.select(object.id, event.shiftKey || event.ctrlKey || event.metaKey).catch(fail);
        }}
        @dblclick=${(event: MouseEvent) => {
          if (!(event.target as Element).closest('.row-toggle, .rename')) this.startRename(object.id);
        }}
      >
        <span class="dot" style="background: ${colorToHex(object.material.color)}" aria-hidden="true"></span>
        ${renaming
          ? html`<input
              class="rename"
              type="text"
              spellcheck="false"
              aria-label="Rename ${object.name}"
              ${shownText(object.name)}
              @input=${(event: Event) => ((event.currentTarget as HTMLInputElement).dataset.editing = 'true')}
              @keydown=${(event: KeyboardEvent) => {
                const input = event.currentTarget as HTMLInputElement;
                if (event.key === 'Enter') input.blur();
                else if (event.key === 'Escape') {
                  event.stopPropagation();
                  restore(input);
                  input.blur();
                }
              }}
              @blur=${(event: Event) => {
                const input = event.currentTarget as HTMLInputElement;
                const text = input.dataset.editing === 'true' ? input.value : null;
                void this.finishRename(object, text).catch(fail);
              }}
            />`
          : html`<button
              type="button"
              class="row-name"
              title=${object.name}
              aria-pressed=${String(isSelected)}
              @keydown=${(event: KeyboardEvent) => this.onRowKey(event, object)}
            >${object.name}</button>`}
        ${object.locked ? html`<span class="visually-hidden">locked</span>` : nothing}
        <button
          type="button"
          class="row-toggle eye ${object.visible ? '' : 'off'}"
          title=${eye}
          aria-label="${eye} ${object.name}"
          @click=${() => void app.run(CommandBuilder.setVisibility([object.id], !object.visible)).catch(fail)}
        >${eyeIcon(object.visible)}</button>
        <button
          type="button"
          class="row-toggle lock ${object.locked ? 'on' : ''}"
          title=${lock}
          aria-label="${lock} ${object.name}"
          @click=${() => void app.run(CommandBuilder.setLocked([object.id], !object.locked)).catch(fail)}
        >${lockIcon(object.locked)}</button>
      </li>`;
    };
    render(html`<ul class="rows" role="list">${repeat(objects, (o) => o.id, row)}</ul>`, this.element);
    const input = this.element.querySelector<HTMLInputElement>('input.rename');
    if (input && document.activeElement !== input) {
      input.focus();
      input.select();
    }
  }

  private onRowKey(event: KeyboardEvent, object: ObjectEntry): void {
    if (event.key === 'F2') {
      event.preventDefault();
      this.startRename(object.id);
      return;
    }
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    const names = [...this.element.querySelectorAll<HTMLElement>('.row-name')];
    const at = names.indexOf(event.currentTarget as HTMLElement);
    names[Math.min(names.length - 1, Math.max(0, at + (event.key === 'ArrowDown' ? 1 : -1)))]?.focus();
  }
}
