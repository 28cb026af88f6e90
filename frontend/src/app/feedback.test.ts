import { parseHTML } from 'linkedom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutosaveTimer } from './autosave';
import { defaultHint, Feedback } from './feedback';

function page() {
  const { document } = parseHTML('<div id="toast" hidden></div><div id="busy" hidden></div><footer id="hint"></footer>');
  const element = (id: string) => document.getElementById(id) as unknown as HTMLElement;
  return { toast: element('toast'), busy: element('busy'), hint: element('hint') };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('Feedback', () => {
  it('keeps the last of several toasts 3500 ms after it was shown', () => {
    const p = page();
    const feedback = new Feedback(p.toast, p.hint, p.busy);
    feedback.toast('first');
    vi.advanceTimersByTime(3000);
    feedback.toast('second');
    vi.advanceTimersByTime(3499);
    expect([p.toast.hidden, p.toast.textContent]).toEqual([false, 'second']);
    vi.advanceTimersByTime(1);
    expect(p.toast.hidden).toBe(true);
    expect(feedback.toastTimer).toBe(0);
  });

  it('shows the busy overlay only for work still running after 250 ms, and hides it on failure too', async () => {
    const p = page();
    const feedback = new Feedback(p.toast, p.hint, p.busy);
    const seen: unknown[] = [];
    const quick = feedback.busy(async () => {
      await vi.advanceTimersByTimeAsync(249);
      seen.push(p.busy.hidden);
      return 7;
    });
    expect(await quick).toBe(7);
    await vi.advanceTimersByTimeAsync(1000);
    expect([...seen, p.busy.hidden]).toEqual([true, true]);

    const slow = feedback.busy(async () => {
      await vi.advanceTimersByTimeAsync(251);
      seen.push(p.busy.hidden);
      throw new Error('refused');
    });
    await expect(slow).rejects.toThrow('refused');
    expect([seen[1], p.busy.hidden]).toEqual([false, true]);
  });

  it('writes the mode hint when no text is given', () => {
    const p = page();
    const feedback = new Feedback(p.toast, p.hint, p.busy);
    const cases: [string, Parameters<typeof defaultHint>[0], string][] = [
      ['', 'object', 'Drag to orbit · Right drag or two fingers to pan · Scroll or pinch to zoom · Click to select · Ctrl drag to box select'],
      ['', 'vertex', 'Editing · Click vertices to select · Shift adds · Tab returns to Object'],
      ['', 'edge', 'Editing · Click edges to select · Shift adds · Tab returns to Object'],
      ['', 'face', 'Editing · Click faces to select · Shift adds · Tab returns to Object'],
      ['Move 12 mm', 'face', 'Move 12 mm'],
    ];
    for (const [text, mode, shown] of cases) {
      feedback.hint(text, mode);
      expect(p.hint.textContent).toBe(shown);
    }
  });
});

describe('AutosaveTimer', () => {
  it('saves once, 800 ms after the last of a burst of changes', async () => {
    let saves = 0;
    const timer = new AutosaveTimer(async () => {
      saves++;
    });
    for (let i = 0; i < 5; i++) {
      timer.schedule();
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(saves).toBe(0);
    await vi.advanceTimersByTimeAsync(299);
    expect(saves).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves).toBe(1);
  });

  it('logs a failed save as a warning and keeps working', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let calls = 0;
    const timer = new AutosaveTimer(async () => {
      calls++;
      if (calls === 1) throw new Error('quota');
    });
    timer.schedule();
    await vi.advanceTimersByTimeAsync(800);
    await timer.pending;
    expect(warn).toHaveBeenCalledWith('The autosave failed:', expect.objectContaining({ message: 'quota' }));
    timer.schedule();
    await vi.advanceTimersByTimeAsync(800);
    await timer.pending;
    expect(calls).toBe(2);
    warn.mockRestore();
  });
});
