// The export sheet: a format, a scope (the selection or every visible object), the print check that runs
// when the sheet opens and after every change, the automatic fixes, and Save… that writes every file the
// export made.
import { html, nothing } from 'lit-html';
import type { AppController } from '../app/AppController';
import { mimeForFile, saveBytes } from '../app/files';
import { messageFor } from '../app/messages';
import type { CoreResult } from '../app/state';
import { openSheet, type Sheet } from './sheet';

export type ExportFormat = 'stl' | '3mf' | 'obj' | 'glb' | 'usdz';

export const exportFormats: readonly { format: ExportFormat; label: string; tooltip: string }[] = [
  { format: 'stl', label: 'STL', tooltip: 'Merged, in millimetres, for any slicer' },
  { format: '3mf', label: '3MF', tooltip: 'Keeps objects and colours' },
  { format: 'obj', label: 'OBJ + MTL', tooltip: 'For other 3D apps' },
  { format: 'glb', label: 'glTF (GLB)', tooltip: 'For the web, games and AR viewers' },
  { format: 'usdz', label: 'USDZ', tooltip: 'For Apple AR and Quick Look' },
];

export const issueTitles: Readonly<Record<string, string>> = {
  notWatertight: 'Has holes',
  nonManifoldEdges: 'Tangled edges',
  inconsistentWinding: 'Mixed-up faces',
  invertedNormals: 'Inside out',
  degenerateFaces: 'Squashed faces',
  thinRegion: 'Very thin walls',
  exceedsBuildPlate: 'Too big for the plate',
  belowGround: 'Below the plate',
  tiny: 'Really small',
};

export const printMessages: Readonly<Record<string, string>> = {
  'print.notWatertight': "This shape isn't closed: {0} open edges. Add a Solidify modifier to give this surface thickness, or fill the holes.",
  'print.nonManifoldEdges': '{0} edges are shared by more than two faces. Try joining overlapping parts with a Boolean Union.',
  'print.inconsistentWinding': 'Some faces point the wrong way ({0} edges disagree). Fix automatically to make them all face out.',
  'print.invertedNormals': 'The model is inside out. Fix automatically to flip it the right way round.',
  'print.degenerateFaces': "{0} faces have no area. They're harmless, and Fix automatically will tidy them up.",
  'print.thinRegion': 'Some walls are only {0} mm thick. Walls thinner than {1} mm may not print. Make them thicker or raise the Solidify thickness.',
  'print.exceedsBuildPlate': "It's bigger than the {0} × {1} × {2} mm build volume. Scale it down or split it into parts.",
  'print.belowGround': 'It dips {0} mm below the plate. Fix automatically will set it down on the plate.',
  'print.tiny': "It's only {0} mm across. Tiny prints lose their detail. Consider scaling it up.",
};

export interface PrintIssue {
  kind: string;
  key: string;
  args: string[];
  severity: 'error' | 'warning' | 'info';
  canAutoFix: boolean;
}

export interface PrintReport {
  issues: PrintIssue[];
  bounds: { min: number[]; max: number[] } | null;
  printable: boolean;
  revision: number;
  triangles: number;
  volume: number;
}

const severityColours: Record<string, string> = { error: '#FF5A5A', warning: '#F4A261', info: '#4D96FF' };

/** An issue's message: its key's text with the arguments filled in; an unknown key shows the key itself. */
export function printMessage(issue: { key: string; args?: readonly string[] }): string {
  const text = Object.hasOwn(printMessages, issue.key) ? printMessages[issue.key] : undefined;
  if (text === undefined) return issue.key;
  return text.replace(/\{(\d)\}/g, (_, digit: string) => issue.args?.[Number(digit)] ?? '');
}

const separated = (value: number) => Math.round(value).toLocaleString('en-US');

/** The summary line: size, triangles and volume ("20.0 × 20.0 × 20.0 mm · 12 triangles · 8.00 cm³"). */
export function summaryLine(report: PrintReport): string {
  const size = report.bounds
    ? `${report.bounds.max.map((max, axis) => (max - (report.bounds!.min[axis] ?? 0)).toFixed(1)).join(' × ')} mm · `
    : '';
  return `${size}${separated(report.triangles)} triangles · ${(report.volume / 1000).toFixed(2)} cm³`;
}

export function verdictLine(report: PrintReport): string {
  if (report.issues.length === 0) return 'Ready to print';
  return report.printable ? 'Printable, worth a look' : 'Check this before printing';
}

export class ExportDialog {
  format: ExportFormat = 'stl';
  scope: 'selection' | 'all';
  /** undefined while a check runs, null when there is nothing to check */
  report: PrintReport | null | undefined = undefined;
  private sheet: Sheet | null = null;
  private checks = 0;

  constructor(private readonly app: AppController) {
    this.scope = app.selectedIds().length > 0 ? 'selection' : 'all';
  }

  /** The export request the core's print check, fix planner and exporter read, as JSON text. */
  request(): string {
    return JSON.stringify({
      format: this.format,
      objects: this.scope === 'selection' ? this.app.selectedIds() : null,
      applyModifiers: true,
      fileName: this.app.title,
      fallbackFileName: 'Model',
    });
  }

  show(): Promise<void> {
    this.sheet = openSheet('Export', () => this.template());
    return this.check();
  }

  /** Runs the print check for the current format and scope; a later check supersedes an earlier one. */
  async check(): Promise<void> {
    const ticket = ++this.checks;
    this.report = undefined;
    this.sheet?.draw();
    const report = await this.app.engine.json<(PrintReport & CoreResult) | null>('printCheck', { command: this.request() });
    if (ticket !== this.checks) return;
    this.report = report && report.ok !== false && report.triangles > 0 ? report : null;
    this.sheet?.draw();
  }

  async fix(): Promise<void> {
    const plan = await this.app.engine.json<({ commands: unknown[]; revision: number } & CoreResult) | null>('fixPlan', {
      command: this.request(),
    });
    if (!plan || plan.ok === false) {
      this.app.toast(messageFor(plan?.error));
      return;
    }
    const group = { label: 'Fix for Printing', commands: plan.commands, ifRevision: plan.revision };
    const result = await this.app.engine.json<CoreResult | null>('applyGroup', { command: JSON.stringify(group) });
    if (result?.ok) this.app.changed();
    else this.app.toast('The model changed in the meantime. Please try again.');
    await this.app.refresh();
    await this.check();
  }

  async save(): Promise<void> {
    const answer = await this.app.busy(() =>
      this.app.engine.call<({ names: string[]; sizes: number[] } & CoreResult) | null>('exportFiles', { command: this.request() }),
    );
    const result = answer.data;
    if (!result || result.ok === false || !Array.isArray(result.names)) {
      this.app.toast('Nothing to export. Show or add an object first.');
      return;
    }
    let offset = 0;
    for (let i = 0; i < result.names.length; i++) {
      const name = result.names[i]!;
      const size = result.sizes[i] ?? 0;
      const bytes = answer.bin.subarray(offset, offset + size);
      offset += size;
      const outcome = await saveBytes(name, bytes, null, mimeForFile(name));
      // a cancelled dialog stops the export quietly, with the sheet still open
      if (outcome.cancelled) return;
    }
    this.app.toast(`Exported ${result.names.join(' and ')}.`);
    this.sheet?.close();
  }

  private choose(change: () => void): void {
    change();
    void this.check().catch(fail(this.app));
  }

  private template() {
    const hasSelection = this.app.selectedIds().length > 0;
    const report = this.report;
    const fixable = report?.issues.some((issue) => issue.canAutoFix) ?? false;
    const run = (work: () => Promise<void>) => () => void work().catch(fail(this.app));
    return html`
      <h2>Export</h2>
      <div class="sheet-body">
        <div class="choice-row" role="group" aria-label="Format">
          ${exportFormats.map(
            (entry) => html`<button type="button" class="chip" title=${entry.tooltip} aria-pressed=${String(entry.format === this.format)}
              @click=${() => this.choose(() => (this.format = entry.format))}>${entry.label}</button>`,
          )}
        </div>
        <div class="choice-row" role="group" aria-label="Objects">
          <button type="button" class="chip" ?disabled=${!hasSelection} aria-pressed=${String(this.scope === 'selection')}
            @click=${() => this.choose(() => (this.scope = 'selection'))}>Selection</button>
          <button type="button" class="chip" aria-pressed=${String(this.scope === 'all')}
            @click=${() => this.choose(() => (this.scope = 'all'))}>All visible objects</button>
        </div>
        <h3>Print check</h3>
        <div class="print-check" role="status" aria-live="polite">
          ${report === undefined
            ? html`<p>Checking your model…</p>`
            : report === null
              ? html`<p>Nothing to check yet.</p>`
              : html`<p class="verdict">${verdictLine(report)}</p>
                  <p class="summary">${summaryLine(report)}</p>
                  ${report.issues.length === 0
                    ? html`<p>It's a closed solid, the walls are thick enough and it fits on the plate. Happy printing!</p>`
                    : html`<ul class="issues">
                        ${report.issues.map(
                          (issue) => html`<li>
                            <span class="severity" style="background:${severityColours[issue.severity] ?? '#4D96FF'}" aria-hidden="true"></span>
                            <strong>${issueTitles[issue.kind] ?? 'Check this'}</strong>
                            ${issue.canAutoFix ? html`<small>(fixable)</small>` : nothing}
                            <span class="message">${printMessage(issue)}</span>
                          </li>`,
                        )}
                      </ul>`}
                  ${fixable ? html`<button type="button" class="pill" @click=${run(() => this.fix())}>Fix automatically</button>` : nothing}`}
        </div>
      </div>
      <div class="sheet-actions">
        <button type="button" class="pill" @click=${() => this.sheet?.close()}>Close</button>
        <button type="button" class="pill accent" @click=${run(() => this.save())}>Save…</button>
      </div>
    `;
  }
}

const fail = (app: AppController) => (error: unknown) => {
  console.error(error);
  app.toast(error instanceof Error ? error.message : String(error));
};
