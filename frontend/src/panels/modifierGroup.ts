// The inspector's modifier stack: one card per entry in stack order (enable, title, move up, remove, and
// the kind's settings), then one button per kind that adds it with its defaults, and "Apply all".
import { html, nothing, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import type { AppController } from '../app/AppController';
import { CommandBuilder, type ModifierValue } from '../app/commands';
import type { ObjectEntry } from '../app/state';
import { action, group, labelledNumber } from './fields';
import { defaultModifier, modifierKinds, modifierParts, modifierTitles, withModifierValue, type ModifierKind } from './values';

const fail = (error: unknown) => console.error(error);

type Entry = ObjectEntry['modifiers'][number];

/** The settings each kind shows: a number's label, key, step and spinner bounds. */
const numberSettings: Partial<Record<ModifierKind, { label: string; key: string; step: number; min?: number; max?: number }[]>> = {
  subdivision: [{ label: 'Levels', key: 'levels', step: 1, min: 1, max: 3 }],
  array: [{ label: 'Count', key: 'count', step: 1, min: 1, max: 64 }],
  solidify: [
    { label: 'Thickness', key: 'thickness', step: 0.5 },
    { label: 'Offset', key: 'offset', step: 0.1, min: -1, max: 1 },
  ],
};

export const isEnabled = (entry: Entry) => entry.isEnabled ?? entry.enabled ?? true;

export function modifierGroup(app: AppController, object: ObjectEntry): TemplateResult {
  const update = (entry: Entry, key: string, value: unknown) =>
    app.run(CommandBuilder.updateModifier(object.id, entry.id, withModifierValue(entry.modifier as ModifierValue, key, value)));
  const card = (entry: Entry, index: number) => {
    const parts = modifierParts(entry.modifier as ModifierValue);
    const title = parts ? modifierTitles[parts.kind] : (Object.keys(entry.modifier)[0] ?? 'Modifier');
    const enabled = isEnabled(entry);
    let controls: TemplateResult | TemplateResult[] | typeof nothing = nothing;
    if (parts?.kind === 'mirror') {
      controls = html`<div class="button-row axis-buttons" role="group" aria-label="${title} axis">
        ${['X', 'Y', 'Z'].map((axis, i) =>
          action(axis, () => update(entry, 'axis', i), { pressed: parts.values.axis === i, name: `${title} axis ${axis}` }),
        )}
      </div>`;
    } else if (parts) {
      controls = (numberSettings[parts.kind] ?? []).map((setting) =>
        labelledNumber({
          label: setting.label,
          value: Number(parts.values[setting.key] ?? 0),
          decimals: 3,
          step: setting.step,
          min: setting.min,
          max: setting.max,
          commit: (value) => update(entry, setting.key, value),
        }),
      );
    }
    return html`<div class="modifier-card ${enabled ? '' : 'disabled'}" role="group" aria-label="${title} modifier">
      <div class="card-head">
        <input
          type="checkbox"
          aria-label="Enable ${title}"
          .checked=${live(enabled)}
          @change=${(event: Event) =>
            void app
              .run(CommandBuilder.setModifierEnabled(object.id, entry.id, (event.currentTarget as HTMLInputElement).checked))
              .catch(fail)}
        />
        <span class="card-title">${title}</span>
        ${action('↑', () => app.run(CommandBuilder.moveModifier(object.id, entry.id, index - 1)), {
          disabled: index === 0, name: `Move ${title} up`, title: 'Move up', className: 'icon-button small',
        })}
        ${action('✕', () => app.run(CommandBuilder.removeModifier(object.id, entry.id)), {
          name: `Remove ${title}`, title: 'Remove', className: 'icon-button small',
        })}
      </div>
      ${controls}
    </div>`;
  };
  return group(
    'Modifiers',
    html`${object.modifiers.map(card)}
      <div class="button-row">
        ${modifierKinds.map((kind) =>
          action(`+ ${modifierTitles[kind]}`, () => app.run(CommandBuilder.addModifier(object.id, defaultModifier(kind))), {
            name: `Add ${modifierTitles[kind]}`,
          }),
        )}
        ${object.modifiers.length > 0 ? action('Apply all', () => app.run(CommandBuilder.applyModifiers(object.id))) : nothing}
      </div>`,
  );
}
