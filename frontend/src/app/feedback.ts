// Feedback on the page: the toast (a message that stays 3500 ms after the latest one), the footer hint
// and the busy overlay (shown only for work that takes longer than 250 ms).
import type { EditMode } from './state';

export const toastMilliseconds = 3500;
export const busyDelayMilliseconds = 250;

export const objectHint =
  'Drag to orbit · Right drag or two fingers to pan · Scroll or pinch to zoom · Click to select · Ctrl drag to box select';
const elementWords: Record<Exclude<EditMode, 'object'>, string> = { vertex: 'vertices', edge: 'edges', face: 'faces' };

/** The footer's text for a mode when no tool or drag has its own. */
export function defaultHint(mode: EditMode): string {
  return mode === 'object' ? objectHint : `Editing · Click ${elementWords[mode]} to select · Shift adds · Tab returns to Object`;
}

export class Feedback {
  toastTimer: ReturnType<typeof setTimeout> | 0 = 0;
  private busyCount = 0;

  constructor(
    private readonly toastElement: HTMLElement | null,
    private readonly hintElement: HTMLElement | null,
    private readonly busyElement: HTMLElement | null,
  ) {}

  toast(text: string): void {
    const element = this.toastElement;
    if (!element) return;
    element.textContent = text;
    element.hidden = false;
    if (this.toastTimer) clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => {
      element.hidden = true;
      this.toastTimer = 0;
    }, toastMilliseconds);
  }

  hint(text: string, mode: EditMode): void {
    if (this.hintElement) this.hintElement.textContent = text || defaultHint(mode);
  }

  /** Runs the work; the busy overlay appears if it is still running after 250 ms and goes when it ends. */
  async busy<T>(work: () => Promise<T>): Promise<T> {
    const element = this.busyElement;
    this.busyCount++;
    const timer = setTimeout(() => {
      if (element) element.hidden = false;
    }, busyDelayMilliseconds);
    try {
      return await work();
    } finally {
      clearTimeout(timer);
      this.busyCount--;
      if (element && this.busyCount === 0) element.hidden = true;
    }
  }
}
