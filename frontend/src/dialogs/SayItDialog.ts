// "Say it, build it": a typed description becomes a plan (the core's offline keyword planner), shown as
// a list of steps; Build runs the plan step by step inside one undo group, so one undo takes it all away.
import { html, nothing } from 'lit-html';
import type { AppController } from '../app/AppController';
import { messageFor } from '../app/messages';
import type { CoreResult } from '../app/state';
import { openSheet, type Sheet } from './sheet';

export const sayItExamples = ['a red mug', 'three stacked cubes', 'a snowman', 'a table', 'a blue torus on top of a cube'];

/** A step of a plan as the core displays it (only the keys whose values are present). */
export interface PlanStep {
  action: string;
  name?: string;
  shape?: string;
  who?: string;
  size?: (number | string)[];
  relation?: string;
  reference?: string;
  color?: string;
  modifier?: string;
  thickness?: number;
  degrees?: number;
  axis?: string;
  factor?: number;
  booleanOp?: string;
  newName?: string;
}

export interface BuildPlan {
  summary?: string;
  steps: unknown[];
}

const verbs: Readonly<Record<string, string>> = {
  addPrimitive: 'Add',
  move: 'Move',
  rotate: 'Rotate',
  scale: 'Scale',
  setColor: 'Colour',
  addModifier: 'Add',
  boolean: 'Boolean',
  duplicate: 'Duplicate',
  delete: 'Delete',
  rename: 'Rename',
  hollow: 'Hollow',
  smooth: 'Smooth',
};

/** "onTopOf" -> "on top of" */
const relationWords = (relation: string) => relation.replace(/([A-Z])/g, ' $1').toLowerCase();

/** The line that shows one step: the verb, then whichever of its values are present, joined by blanks. */
export function stepLine(step: PlanStep): string {
  const given = (value: unknown) => value !== undefined && value !== null && value !== '' && value !== 0;
  const parts: string[] = [Object.hasOwn(verbs, step.action) ? verbs[step.action]! : step.action];
  const who = [step.name, step.shape, step.who].find(given);
  if (who) parts.push(String(who));
  if (Array.isArray(step.size) && step.size.length > 0) parts.push(`${step.size.join(' × ')} mm`);
  if (given(step.relation) && given(step.reference)) parts.push(`${relationWords(step.relation!)} ${step.reference}`);
  if (given(step.color)) parts.push(String(step.color));
  if (given(step.modifier)) parts.push(String(step.modifier));
  if (given(step.thickness)) parts.push(`${step.thickness} mm`);
  if (given(step.degrees)) parts.push(`${step.degrees}°${given(step.axis) ? ` around ${step.axis}` : ''}`);
  if (given(step.factor)) parts.push(`× ${step.factor}`);
  if (given(step.booleanOp)) parts.push(String(step.booleanOp));
  if (given(step.newName)) parts.push(`to ${step.newName}`);
  return parts.join(' ');
}

export class SayItDialog {
  text = '';
  plan: BuildPlan | null = null;
  /** the list under the text area: the plan's steps, or the one line of a failed request */
  lines: string[] = [];
  private sheet: Sheet | null = null;

  constructor(private readonly app: AppController) {}

  show(): void {
    this.sheet = openSheet('Say it, build it', () => this.template());
    document.querySelector<HTMLTextAreaElement>('#sheet textarea')?.focus();
  }

  async makePlan(): Promise<void> {
    const sceneNames = this.app.state?.objects.map((o) => o.name) ?? [];
    const result = await this.app.engine.json<({ plan: BuildPlan; steps: PlanStep[] } & CoreResult) | null>('voice', {
      voice: 'quickPlan',
      voiceArgs: JSON.stringify({ request: this.text, sceneNames }),
    });
    if (result?.ok && result.plan && Array.isArray(result.steps)) {
      // the core describes each step as it will really build it (sizes, relations, colours)
      this.plan = result.plan;
      this.lines = result.steps.map(stepLine);
    } else {
      this.plan = null;
      this.lines = [messageFor(result?.error)];
    }
    this.sheet?.draw();
  }

  async build(): Promise<void> {
    if (!this.plan) return;
    const begun = await this.app.engine.json<({ steps: number } & CoreResult) | null>('voiceDoc', {
      voice: 'planBegin',
      voiceArgs: JSON.stringify({ plan: this.plan }),
    });
    if (!begun?.ok) {
      this.app.toast(messageFor(begun?.error));
      return;
    }
    this.sheet?.close();
    const pause = matchMedia('(prefers-reduced-motion: reduce)').matches ? 0 : 250;
    try {
      for (let index = 0; index < Number(begun.steps ?? 0); index++) {
        const step = await this.app.engine.json<CoreResult | null>('voiceDoc', { voice: 'planStep', voiceArgs: JSON.stringify({ index }) });
        if (!step?.ok) {
          this.app.toast(messageFor(step?.error));
          break;
        }
        await this.app.refresh();
        await new Promise((done) => setTimeout(done, pause));
      }
    } finally {
      // the group always closes, keeping the steps that were built
      await this.app.engine.json('voiceDoc', { voice: 'planFinish', voiceArgs: '{}' });
    }
    this.app.changed();
    await this.app.refresh();
    await this.app.frame(false);
  }

  private template() {
    const run = (work: () => Promise<void>) => () =>
      void work().catch((error: unknown) => {
        console.error(error);
        this.app.toast(error instanceof Error ? error.message : String(error));
      });
    return html`
      <h2>Say it, build it</h2>
      <div class="sheet-body">
        <label for="sayText">Describe a model. The quick parser works offline.</label>
        <textarea id="sayText" rows="3" placeholder="a red mug with a handle" .value=${this.text}
          @input=${(event: Event) => (this.text = (event.target as HTMLTextAreaElement).value)}></textarea>
        <div class="choice-row" role="group" aria-label="Examples">
          ${sayItExamples.map(
            (example) => html`<button type="button" class="chip" @click=${run(async () => {
              this.text = example;
              this.sheet?.draw();
              await this.makePlan();
            })}>${example}</button>`,
          )}
        </div>
        ${this.lines.length > 0 ? html`<ol class="plan-steps">${this.lines.map((line) => html`<li>${line}</li>`)}</ol>` : nothing}
      </div>
      <div class="sheet-actions">
        <button type="button" class="pill" @click=${() => this.sheet?.close()}>Close</button>
        <button type="button" class="pill" @click=${run(() => this.makePlan())}>Plan</button>
        <button type="button" class="pill accent" ?disabled=${!this.plan} @click=${run(() => this.build())}>Build</button>
      </div>
    `;
  }
}
