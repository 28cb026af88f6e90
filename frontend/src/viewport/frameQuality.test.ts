import { describe, expect, it } from 'vitest';
import { InteractionHolds, InteractionQuality, qualityLevels, scaledSize } from './frameQuality';

const budget = 1000 / 60;
const lowest = qualityLevels.length - 1;

/** Feeds frame times and answers the level after each. */
function levels(rule: InteractionQuality, times: number[]): number[] {
  return times.map((t) => (rule.record(t), rule.level));
}

describe('InteractionQuality', () => {
  it('keeps the full frame on a machine whose frames fit', () => {
    const rule = new InteractionQuality(budget);
    expect(levels(rule, Array<number>(500).fill(16))).toEqual(Array<number>(500).fill(0));
    expect(rule.quality).toEqual({ full: true, scale: 1 });
  });

  it.each([
    // frame time, level after one such frame
    [24, 0], // within the display's jitter
    [30, 1],
    [60, 2],
    [130, 3],
    [1450, lowest],
    [1e9, lowest],
  ])('a %f ms frame from the full frame goes to level %i', (ms, level) => {
    const rule = new InteractionQuality(budget);
    rule.record(ms);
    expect(rule.level).toBe(level);
  });

  it('ignores times that are not a duration', () => {
    const rule = new InteractionQuality(budget);
    for (const t of [NaN, -1, Infinity]) expect(rule.record(t)).toBe(false);
    expect(rule.level).toBe(0);
  });

  it('goes up one level after a run of frames that fit, and waits twice as long after a failed try', () => {
    const rule = new InteractionQuality(budget);
    rule.record(130); // level 3
    expect(levels(rule, Array<number>(19).fill(10)).at(-1)).toBe(3);
    expect(rule.record(10)).toBe(true); // the 20th frame that fits tries level 2
    expect(rule.level).toBe(2);
    rule.record(30); // level 2 misses: back to 3
    expect(rule.level).toBe(3);
    expect(levels(rule, Array<number>(39).fill(10)).at(-1)).toBe(3);
    rule.record(10);
    expect(rule.level).toBe(2);
    rule.record(10); // level 2 fits now: the patience is back to 20, this frame the first of the run
    expect(levels(rule, Array<number>(18).fill(10)).at(-1)).toBe(2);
    rule.record(10);
    expect(rule.level).toBe(1);
  });

  it('never goes above the full frame nor below the lowest level', () => {
    const rule = new InteractionQuality(budget);
    expect(levels(rule, [5000, 5000, 5000])).toEqual([lowest, lowest, lowest]);
    levels(rule, Array<number>(5000).fill(1));
    expect(rule.level).toBe(0);
  });

  it('makes every level below the full frame an interaction frame with fewer pixels than the one above', () => {
    expect(qualityLevels[0]).toEqual({ full: true, scale: 1 });
    for (let i = 2; i < qualityLevels.length; i++) {
      expect(qualityLevels[i]!.full).toBe(false);
      expect(qualityLevels[i]!.scale).toBeLessThan(qualityLevels[i - 1]!.scale);
    }
  });
});

describe('scaledSize', () => {
  it.each([
    [1280, 800, 1, 1280, 800],
    [1280, 800, 0.5, 640, 400],
    [1281, 801, 0.25, 320, 200],
    [3, 1, 0.25, 1, 1],
  ])('%i x %i at %f is %i x %i', (w, h, s, ew, eh) => {
    expect(scaledSize(w, h, s)).toEqual({ width: ew, height: eh });
  });
});

describe('InteractionHolds', () => {
  it('ends once, when the last of overlapping holds is released, however often each release is called', () => {
    let ended = 0;
    const holds = new InteractionHolds(() => ended++);
    const first = holds.hold();
    const second = holds.hold();
    first();
    first();
    expect([holds.held, ended]).toEqual([true, 0]);
    second();
    expect([holds.held, ended]).toEqual([false, 1]);
    second();
    holds.hold()();
    expect([holds.held, ended]).toEqual([false, 2]);
  });
});
