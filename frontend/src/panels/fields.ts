// The panels' typed fields. A field shows the snapshot's value and takes effect when the user confirms
// (Enter) or leaves it: a valid number that differs from what was shown is handed to the field's commit;
// anything else brings the shown value back and changes nothing. Escape restores the shown value. A
// number field is a spin button: Arrow Up and Down (ten steps with Shift) and its two small stepper
// buttons change the value by its step and commit at once.
import { html, nothing, noChange, type TemplateResult } from 'lit-html';
import { live } from 'lit-html/directives/live.js';
import { Directive, directive, PartType, type ElementPart, type PartInfo } from 'lit-html/directive.js';
import { formatNumber, parseNumber, stepValue } from './values';

/**
 * Puts the shown text into an input on every redraw, except while the user is editing it: a redraw in
 * the middle of typing (another change reaching the screen) keeps the user's text and caret.
 */
class ShownText extends Directive {
  constructor(part: PartInfo) {
    super(part);
    if (part.type !== PartType.ELEMENT) throw new Error('shownText belongs on an element');
  }

  render(_text: string) {
    return noChange;
  }

  override update(part: ElementPart, [text]: [string]) {
    const input = part.element as HTMLInputElement;
    // attributes are written only when they change: a write restyles the panel even with the same value
    if (input.dataset.shown !== text) input.dataset.shown = text;
    if (input.dataset.editing !== 'true' && input.value !== text) input.value = text;
    return noChange;
  }
}

export const shownText = directive(ShownText);

/** Ends an edit: the text the panels last showed comes back (a commit's refresh then shows the new value). */
export function restore(input: HTMLInputElement): void {
  delete input.dataset.editing;
  input.value = input.dataset.shown ?? '';
}

/** The edit's text when it differs from what was shown, else null (and the edit ends). */
function takeEdit(input: HTMLInputElement): string | null {
  if (input.dataset.editing !== 'true') return null;
  const text = input.value;
  if (text.trim() === (input.dataset.shown ?? '').trim()) {
    restore(input);
    return null;
  }
  delete input.dataset.editing;
  return text;
}

const fail = (error: unknown) => console.error(error);

export interface NumberField {
  /** the accessible name, "Position X" */
  label: string;
  /** the letter shown inside the field, coloured for the axis ("X", "Y", "Z"), if any */
  axis?: 'X' | 'Y' | 'Z';
  value: number;
  decimals: number;
  step: number;
  /** bounds of the spinner only: typed values outside them are still taken */
  min?: number;
  max?: number;
  commit(value: number): Promise<unknown> | void;
}

export function numberField(field: NumberField): TemplateResult {
  const text = formatNumber(field.value, field.decimals);
  const send = (input: HTMLInputElement | null, value: number) => {
    // the refresh that follows the commit shows the snapshot's value, the new one or, on a refusal, the old
    if (input) delete input.dataset.editing;
    void Promise.resolve(field.commit(value)).catch(fail);
  };
  const commitText = (input: HTMLInputElement) => {
    const edit = takeEdit(input);
    if (edit === null) return;
    const value = parseNumber(edit);
    if (value === null) restore(input);
    else send(input, value);
  };
  // a step starts from the value being typed when it is a number
  const stepBy = (input: HTMLInputElement | null, steps: number) => {
    const typed = input?.dataset.editing === 'true' ? parseNumber(input.value) : null;
    let value = stepValue(typed ?? field.value, field.step, steps);
    if (field.min !== undefined) value = Math.max(field.min, value);
    if (field.max !== undefined) value = Math.min(field.max, value);
    send(input, value);
  };
  const onKey = (event: KeyboardEvent) => {
    const input = event.currentTarget as HTMLInputElement;
    if (event.key === 'Enter') {
      event.preventDefault();
      commitText(input);
    } else if (event.key === 'Escape') {
      restore(input);
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      stepBy(input, (event.key === 'ArrowUp' ? 1 : -1) * (event.shiftKey ? 10 : 1));
    }
  };
  const stepper = (direction: 1 | -1) => html`<button
    type="button"
    class="stepper"
    tabindex="-1"
    aria-label="${direction > 0 ? 'Increase' : 'Decrease'} ${field.label}"
    @mousedown=${(event: Event) => event.preventDefault()}
    @click=${(event: Event) => {
      const input = (event.currentTarget as HTMLElement).closest('.number-field')?.querySelector('input') ?? null;
      stepBy(input, direction);
    }}
  >${direction > 0 ? '▴' : '▾'}</button>`;
  return html`<span class="number-field ${field.axis ? `axis-${field.axis.toLowerCase()}` : ''}">
    ${field.axis ? html`<span class="axis-letter" aria-hidden="true">${field.axis}</span>` : nothing}
    <input
      type="text"
      inputmode="decimal"
      role="spinbutton"
      spellcheck="false"
      autocomplete="off"
      aria-label=${field.label}
      aria-valuenow=${field.value}
      aria-valuetext=${text}
      aria-valuemin=${field.min ?? nothing}
      aria-valuemax=${field.max ?? nothing}
      ${shownText(text)}
      @input=${(event: Event) => ((event.currentTarget as HTMLInputElement).dataset.editing = 'true')}
      @keydown=${onKey}
      @blur=${(event: Event) => commitText(event.currentTarget as HTMLInputElement)}
    />
    <span class="steppers">${stepper(1)}${stepper(-1)}</span>
  </span>`;
}

/** A labelled number field on its own row ("Extrude mm", "Levels"). */
export function labelledNumber(field: NumberField): TemplateResult {
  return html`<label class="field-row"><span class="field-label">${field.label}</span>${numberField(field)}</label>`;
}

/** A text field (a name): a non-empty trimmed text that differs from the shown one is committed. */
export function textField(label: string, value: string, commit: (text: string) => Promise<unknown> | void): TemplateResult {
  const finish = (input: HTMLInputElement) => {
    const edit = takeEdit(input);
    if (edit === null) return;
    const text = edit.trim();
    if (text && text !== value) void Promise.resolve(commit(text)).catch(fail);
    else restore(input);
  };
  return html`<input
    type="text"
    class="text-field"
    spellcheck="false"
    autocomplete="off"
    aria-label=${label}
    ${shownText(value)}
    @input=${(event: Event) => ((event.currentTarget as HTMLInputElement).dataset.editing = 'true')}
    @keydown=${(event: KeyboardEvent) => {
      const input = event.currentTarget as HTMLInputElement;
      if (event.key === 'Enter') {
        event.preventDefault();
        finish(input);
      } else if (event.key === 'Escape') restore(input);
    }}
    @blur=${(event: Event) => finish(event.currentTarget as HTMLInputElement)}
  />`;
}

export interface Slider {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  decimals: number;
  /** while the thumb moves (optional) */
  input?(value: number): void;
  /** when the user lets go */
  commit(value: number): Promise<unknown> | void;
}

/** A range slider with its value written beside it. */
export function slider(s: Slider): TemplateResult {
  const read = (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const value = Number(input.value);
    const output = input.parentElement?.querySelector('output');
    if (output) output.value = formatNumber(value, s.decimals);
    return value;
  };
  return html`<label class="slider-row">
    <span class="field-label">${s.label}</span>
    <input
      type="range"
      min=${s.min}
      max=${s.max}
      step=${s.step}
      aria-label=${s.label}
      .value=${live(String(s.value))}
      @input=${(event: Event) => s.input?.(read(event))}
      @change=${(event: Event) => void Promise.resolve(s.commit(read(event))).catch(fail)}
    />
    <output .value=${live(formatNumber(s.value, s.decimals))}></output>
  </label>`;
}

export function group(title: string, body: TemplateResult | TemplateResult[], extraClass = ''): TemplateResult {
  return html`<section class="group ${extraClass}" aria-label=${title}><h3>${title}</h3>${body}</section>`;
}

/** A button that runs asynchronous work; errors reach the console (refusals are the controller's toasts). */
export function action(
  label: string,
  work: () => Promise<unknown>,
  options: { pressed?: boolean; disabled?: boolean; name?: string; title?: string; className?: string } = {},
): TemplateResult {
  return html`<button
    type="button"
    class=${options.className ?? 'pill small'}
    aria-pressed=${options.pressed === undefined ? nothing : String(options.pressed)}
    aria-label=${options.name ?? nothing}
    title=${options.title ?? nothing}
    ?disabled=${options.disabled ?? false}
    @click=${() => void work().catch(fail)}
  >${label}</button>`;
}
