// Inspector: from top to bottom, the sculpt brush (with the sculpt tool in object mode) or the edit tools
// (in the edit modes), then the active object's groups: object, transform, boolean (two selected),
// material and modifiers. Redrawn from the snapshot and the controller's fields by every refresh cycle
// (the outliner first); every edit of the document is one command through the controller's run.
import { html, nothing, render, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import type { AppController } from '../app/AppController';
import { CommandBuilder, type BooleanOperation, type MaterialValue, type Vec3 } from '../app/commands';
import type { ObjectEntry } from '../app/state';
import { action, group, labelledNumber, numberField, slider, textField, type NumberField } from './fields';
import { modifierGroup } from './modifierGroup';
import type { Outliner } from './outliner';
import { colorToHex, eulerToQuaternion, hexToColor, MaterialPalette, toolOptionFields } from './values';

const fail = (error: unknown) => console.error(error);

export const nothingSelected = 'Nothing selected. Click an object, or use + Add.';
export const sculptNote = 'Negative strength digs in. Sculpt is new on the web and saves as a normal mesh.';

const brushKinds = [
  { kind: 'draw', label: 'Draw' },
  { kind: 'inflate', label: 'Inflate' },
  { kind: 'smooth', label: 'Smooth' },
  { kind: 'flatten', label: 'Flatten' },
];

const elementWords = { vertex: 'vertices', edge: 'edges', face: 'faces' } as const;
const countKeys = {
  vertex: ['vertices', 'totalVertices'],
  edge: ['edges', 'totalEdges'],
  face: ['faces', 'totalFaces'],
} as const;

const axes = ['X', 'Y', 'Z'] as const;

/** Whole numbers with the reader's digit grouping; made once, as every redraw writes two of them. */
const counts = new Intl.NumberFormat();

export class Inspector {
  constructor(
    private readonly app: AppController,
    private readonly element: HTMLElement,
    private readonly outliner: Outliner,
  ) {}

  redraw(): void {
    this.outliner.redraw();
    const app = this.app;
    const state = app.state;
    const active = state?.objects.find((o) => o.id === state.active) ?? null;
    const above: TemplateResult[] = [];
    if (app.mode === 'object' && app.tool === 'sculpt') above.push(this.sculptBrush());
    if (app.mode !== 'object') above.push(this.editTools());
    render(
      html`${above}
      ${active
        ? [this.objectGroup(active), this.transformGroup(active), this.booleanGroup(active), this.materialGroup(active),
          modifierGroup(app, active)]
        : above.length === 0
          ? html`<p class="muted empty-note">${nothingSelected}</p>`
          : nothing}`,
      this.element,
    );
  }

  private sculptBrush(): TemplateResult {
    const app = this.app;
    const setBrush = (change: Partial<AppController['brush']>) => {
      app.brush = { ...app.brush, ...change };
    };
    return group(
      'Sculpt brush',
      html`<div class="button-row" role="group" aria-label="Brush kind">
          ${brushKinds.map((b) =>
            action(b.label, () => (setBrush({ kind: b.kind }), app.refresh()), { pressed: app.brush.kind === b.kind }),
          )}
        </div>
        ${slider({
          label: 'Size mm', value: app.brush.radius, min: 0.5, max: 60, step: 0.5, decimals: 1,
          input: (radius) => setBrush({ radius }),
          commit: (radius) => (setBrush({ radius }), app.refresh()),
        })}
        ${slider({
          label: 'Strength', value: app.brush.strength, min: -1, max: 1, step: 0.05, decimals: 2,
          input: (strength) => setBrush({ strength }),
          commit: (strength) => (setBrush({ strength }), app.refresh()),
        })}
        <div class="field-row">
          <span class="field-label">Symmetry</span>
          ${action('X', () => {
            const [x, y, z] = app.brush.symmetry;
            setBrush({ symmetry: [!x, y, z] });
            return app.refresh();
          }, { pressed: app.brush.symmetry[0], name: 'Symmetry X', title: 'Mirror strokes across X' })}
        </div>
        <p class="note">${sculptNote}</p>`,
    );
  }

  private editTools(): TemplateResult {
    const app = this.app;
    const mode = app.mode as keyof typeof elementWords;
    const elements = app.state?.elements;
    const [countKey, totalKey] = countKeys[mode];
    const count = elements?.[countKey] ?? 0;
    const total = elements?.[totalKey] ?? 0;
    return group(
      'Edit tools',
      html`<p class="count-line">${count} of ${counts.format(total)} ${elementWords[mode]} selected</p>
        ${toolOptionFields.map((option) =>
          labelledNumber({
            label: option.label,
            value: app.toolOptions[option.key] ?? option.fallback,
            decimals: 2,
            step: option.step,
            min: option.key === 'extrudeDistanceMm' ? undefined : option.step === 1 && !option.key.endsWith('Mm') ? 1 : 0,
            commit: (value) => {
              app.toolOptions[option.key] = value;
              this.redraw();
            },
          }),
        )}
        <div class="button-row">
          ${action('Select all', () => app.call('selectAll'))}
          ${action('Select none', async () => {
            await app.engine.json('selectNoElements');
            await app.refresh();
          })}
        </div>`,
    );
  }

  private objectGroup(object: ObjectEntry): TemplateResult {
    const app = this.app;
    const info = app.state?.activeInfo;
    const selected = app.state?.selection.length ?? 0;
    return group(
      'Object',
      html`${textField('Name', object.name, (name) => app.run(CommandBuilder.renameObject(object.id, name)))}
        ${info
          ? html`<p class="muted info-line">
              ${counts.format(info.triangles)} triangles${selected > 1 ? ` · ${selected} selected` : ''}
            </p>`
          : nothing}`,
    );
  }

  private transformGroup(object: ObjectEntry): TemplateResult {
    const app = this.app;
    const selection = app.state?.selection ?? [];
    const setTransform = (change: { position?: Vec3; rotation?: Vec3; scale?: Vec3 }) =>
      app.run(
        CommandBuilder.setTransform(object.id, {
          position: change.position ?? object.position,
          rotation: eulerToQuaternion(change.rotation ?? object.rotation),
          scale: change.scale ?? object.scale,
        }),
      );
    const replaced = (values: Vec3, index: number, value: number): Vec3 => {
      const copy: Vec3 = [...values];
      copy[index] = value;
      return copy;
    };
    const row = (label: string, values: Vec3, step: number, decimals: number, commit: (v: Vec3) => Promise<unknown>) =>
      html`<div class="vector-row" role="group" aria-label=${label}>
        <span class="field-label">${label}</span>
        <div class="vector-fields">
          ${axes.map((axis, i) =>
            numberField({
              label: `${label} ${axis}`, axis, value: values[i]!, decimals, step,
              commit: (value) => commit(replaced(values, i, value)),
            } satisfies NumberField),
          )}
        </div>
      </div>`;
    const dimensions = app.state?.activeInfo?.dimensions;
    const others = selection.filter((id) => id !== object.id);
    return group(
      'Transform',
      html`${row('Position', object.position, 1, 2, (position) => setTransform({ position }))}
        ${row('Rotation', object.rotation, 15, 1, (rotation) => setTransform({ rotation }))}
        ${row('Scale', object.scale, 0.1, 3, (scale) => setTransform({ scale }))}
        ${dimensions
          ? row('Size mm', dimensions, 1, 2, (size) =>
              app.run(CommandBuilder.setDimensions(object.id, size.map((v) => Math.max(0.01, v)) as Vec3)),
            )
          : nothing}
        <div class="button-row">
          ${action('Apply transform', () => app.run(CommandBuilder.applyTransform(object.id)))}
          ${action('Duplicate', () => app.duplicateSelected())}
          ${action('Delete', () => app.deleteSelected())}
          ${selection.length > 1 ? action('Join', () => app.run(CommandBuilder.joinObjects([object.id, ...others]))) : nothing}
          ${action(object.smooth ? 'Shade flat' : 'Shade smooth', () =>
            app.run(CommandBuilder.setSmoothShading(selection, !object.smooth)),
          )}
        </div>`,
    );
  }

  private booleanGroup(object: ObjectEntry): TemplateResult | typeof nothing {
    const app = this.app;
    const selection = app.state?.selection ?? [];
    const tool = selection.find((id) => id !== object.id);
    if (selection.length !== 2 || !tool) return nothing;
    const operation = (label: string, op: BooleanOperation) =>
      action(label, () => app.busy(() => app.run(CommandBuilder.boolean(op, object.id, tool))));
    return group(
      'Boolean',
      html`<p class="note">The active object is the target; the other one is the tool and gets hidden.</p>
        <div class="button-row">
          ${operation('Union', 'union')}${operation('Difference', 'difference')}${operation('Intersect', 'intersect')}
        </div>`,
    );
  }

  private materialGroup(object: ObjectEntry): TemplateResult {
    const app = this.app;
    const selection = app.state?.selection ?? [];
    const current: MaterialValue = { ...object.material };
    const setMaterial = (material: MaterialValue) => app.run(CommandBuilder.setMaterial(selection, material));
    const hex = colorToHex(object.material.color);
    return group(
      'Material',
      html`<div class="swatches" role="group" aria-label="Colours">
          ${MaterialPalette.map(
            (entry) => html`<button
              type="button"
              class="swatch"
              style="--swatch: ${entry.hex}"
              title=${entry.name}
              aria-label=${entry.name}
              aria-pressed=${String(object.material.name === entry.name)}
              @click=${() => void setMaterial(entry).catch(fail)}
            ></button>`,
          )}
        </div>
        <label class="field-row">
          <span class="field-label">Colour</span>
          <input
            type="color"
            class="colour-picker"
            aria-label="Colour"
            .value=${live(hex)}
            @change=${(event: Event) => {
              const color = hexToColor((event.currentTarget as HTMLInputElement).value);
              void setMaterial({ ...current, name: 'Custom', color }).catch(fail);
            }}
          />
          <span class="muted">${object.material.name}</span>
        </label>
        ${slider({
          label: 'Metallic', value: object.material.metallic, min: 0, max: 1, step: 0.05, decimals: 2,
          commit: (metallic) => setMaterial({ ...current, metallic }),
        })}
        ${slider({
          label: 'Roughness', value: object.material.roughness, min: 0, max: 1, step: 0.05, decimals: 2,
          commit: (roughness) => setMaterial({ ...current, roughness }),
        })}`,
    );
  }
}
