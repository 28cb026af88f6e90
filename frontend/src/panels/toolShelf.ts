// ToolShelf: the object tools (Sculpt only in object mode), each pressed when it is the current tool, and
// in the edit modes the edit tools, which run on the selected elements with the inspector's tool options,
// and Select Linked. Redrawn from the controller's fields and the snapshot by every refresh cycle.
import { html, nothing, render } from 'lit-html';
import type { AppController, Tool } from '../app/AppController';
import { shelfDrawings } from './icons';

export const sculptHint = 'Sculpt · Drag on an object · [ and ] change the size · Dense meshes sculpt best: add Subdivision and Apply';

export const objectTools: readonly { tool: Tool; symbol: string; label: string; key: string }[] = [
  { tool: 'select', symbol: '⌖', label: 'Select', key: 'Q' },
  { tool: 'move', symbol: '✥', label: 'Move', key: 'W' },
  { tool: 'rotate', symbol: '⟳', label: 'Rotate', key: 'E' },
  { tool: 'scale', symbol: '⤢', label: 'Scale', key: 'S' },
  { tool: 'sculpt', symbol: '✎', label: 'Sculpt', key: 'B' },
];

export const editTools: readonly { tool: string; symbol: string; label: string }[] = [
  { tool: 'extrude', symbol: '⇪', label: 'Extrude' },
  { tool: 'inset', symbol: '▣', label: 'Inset' },
  { tool: 'bevel', symbol: '◩', label: 'Bevel' },
  { tool: 'loopCut', symbol: '☷', label: 'Loop Cut' },
  { tool: 'subdivide', symbol: '⊞', label: 'Subdivide' },
  { tool: 'merge', symbol: '⊙', label: 'Merge' },
  { tool: 'delete', symbol: '✕', label: 'Delete' },
  { tool: 'flipNormals', symbol: '⇅', label: 'Flip' },
  { tool: 'recalcNormals', symbol: '↻', label: 'Outside' },
  { tool: 'shadeSmooth', symbol: '◯', label: 'Smooth' },
  { tool: 'shadeFlat', symbol: '⬡', label: 'Flat' },
];

const fail = (error: unknown) => console.error(error);

export class ToolShelf {
  constructor(
    private readonly app: AppController,
    private readonly element: HTMLElement,
  ) {}

  chooseTool(tool: Tool): Promise<void> {
    this.app.tool = tool;
    this.app.hint(tool === 'sculpt' ? sculptHint : '');
    return this.app.refresh();
  }

  runTool(tool: string): Promise<unknown> {
    return this.app.call('runTool', { tool, options: JSON.stringify(this.app.toolOptions) });
  }

  redraw(): void {
    const app = this.app;
    const objectMode = app.mode === 'object';
    const button = (
      key: string,
      symbol: string,
      label: string,
      tooltip: string,
      pressed: boolean | null,
      action: () => Promise<unknown>,
    ) =>
      html`<button
        type="button"
        class="tool"
        title=${tooltip}
        aria-label=${label}
        aria-pressed=${pressed === null ? nothing : String(pressed)}
        @click=${() => void action().catch(fail)}
      ><span class="tool-symbol" aria-hidden="true">${shelfDrawings[key] ?? symbol}</span><span class="tool-label">${label}</span></button>`;
    render(
      html`${objectTools
        .filter((t) => t.tool !== 'sculpt' || objectMode)
        .map((t) => button(t.tool, t.symbol, t.label, `${t.label} (${t.key})`, app.tool === t.tool, () => this.chooseTool(t.tool)))}
      ${objectMode
        ? nothing
        : html`<hr class="shelf-separator" />
            <h2 class="shelf-heading">Edit</h2>
            ${editTools.map((t) => button(t.tool, t.symbol, t.label, t.label, null, () => this.runTool(t.tool)))}
            ${button('linked', '⛓', 'Linked', 'Select Linked (L)', null, () => app.call('selectLinked'))}`}`,
      this.element,
    );
  }
}
