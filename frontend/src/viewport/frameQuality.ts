// How the engine viewport draws while a person drags (a gizmo handle, an orbit, a pan, a pinch, a sculpt
// stroke, a selection box): frames that keep up with the display, however slow the graphics are. Level 0
// is the full frame; every level below draws an interaction frame (no multisampling, no ambient
// occlusion, the shadow map kept from the last full frame) into a drawing buffer that holds about half the
// pixels of the level above, which the page scales up. The level falls as soon as an interaction frame
// misses the display's budget, by as many levels as it missed by (each roughly halves the work), and comes
// back up one level at a time after a run of frames that fit; a level that was tried and missed waits
// twice as long before it is tried again. The level outlives the gesture, so the next drag starts at what
// this machine can draw; a fast machine never leaves level 0 and always draws the full frame. When the
// gesture ends the viewport draws the full frame whatever the level (see EngineViewport).

/** How one frame is drawn: the full frame, or an interaction frame at a share of the canvas's pixels. */
export interface FrameQuality {
  readonly full: boolean;
  /** drawing-buffer side / the canvas's full drawing-buffer side */
  readonly scale: number;
}

export const qualityLevels: readonly FrameQuality[] = [
  { full: true, scale: 1 },
  { full: false, scale: 1 },
  { full: false, scale: 0.71 },
  { full: false, scale: 0.5 },
  { full: false, scale: 0.35 },
  { full: false, scale: 0.25 },
  { full: false, scale: 0.18 },
  { full: false, scale: 0.125 },
];

/** The time one display refresh lasts at 60 Hz, in milliseconds. */
export const displayBudget = 1000 / 60;

/** A frame that arrives within this many budgets counts as keeping up (the display's own jitter). */
const fitsWithin = 1.5;
/** Frames that fit, in a row, before the level above is tried; doubled after each failed try. */
const firstPatience = 20;
const mostPatience = 640;

/** The size of a drawing buffer at a scale: each side at least one pixel. */
export function scaledSize(width: number, height: number, scale: number): { width: number; height: number } {
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export class InteractionQuality {
  /** index into qualityLevels */
  level = 0;
  private fitting = 0;
  private patience = firstPatience;
  /** the level was reached by going up, and no frame of it has been judged yet */
  private tryingUp = false;

  constructor(readonly budget: number = displayBudget) {}

  get quality(): FrameQuality {
    return qualityLevels[this.level]!;
  }

  /**
   * Takes how long an interaction frame took (from drawing it to the display refresh that showed it, in
   * milliseconds); true when the level changed. Times that are not a number are ignored.
   */
  record(milliseconds: number): boolean {
    if (!Number.isFinite(milliseconds) || milliseconds < 0) return false;
    const tried = this.tryingUp;
    this.tryingUp = false;
    if (milliseconds > this.budget * fitsWithin) {
      this.fitting = 0;
      if (tried) this.patience = Math.min(mostPatience, this.patience * 2);
      const down = Math.max(1, Math.ceil(Math.log2(milliseconds / this.budget)));
      return this.setLevel(Math.min(qualityLevels.length - 1, this.level + down));
    }
    if (tried) this.patience = firstPatience;
    if (++this.fitting < this.patience || this.level === 0) return false;
    this.fitting = 0;
    this.tryingUp = true;
    return this.setLevel(this.level - 1);
  }

  private setLevel(level: number): boolean {
    const changed = level !== this.level;
    this.level = level;
    return changed;
  }
}

/**
 * The gestures that hold interaction frames: hold() returns the release of one hold (it counts once,
 * however often it is called), and `ended` runs when the last hold is released.
 */
export class InteractionHolds {
  private count = 0;

  constructor(private readonly ended: () => void) {}

  get held(): boolean {
    return this.count > 0;
  }

  hold(): () => void {
    this.count++;
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      if (--this.count === 0) this.ended();
    };
  }
}
