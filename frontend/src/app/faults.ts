// What the page tells the user when a part of it fails underneath them: the core worker recovering from a
// trap (CoreSession) and the render engine giving up (the fallback viewport takes over, see modes).
import type { Recovery } from '../core/coreSession.js';
import type { AppController } from './AppController';

export const recoveryMessages: Readonly<Record<Recovery, string>> = {
  restored: 'That step failed inside Glyptane and was undone. Your model and its undo history are as they were before it.',
  rolledBack: "That step failed inside Glyptane. Your last few changes couldn't be kept: the model is as it was a moment earlier.",
  stopped: "Glyptane's modelling core stopped and couldn't be started again. Reload the page: your autosaved model comes back.",
};

export const engineStoppedMessage =
  'The 3D view ran into a problem, so Glyptane switched to its simpler view. Reload the page to sculpt again.';

/** Toasts every recovery of the core worker and brings the screen up to date with the core it left. */
export function watchCore(app: AppController): void {
  app.engine.onRecovery = (recovery) => {
    app.toast(recoveryMessages[recovery]);
    if (recovery === 'stopped') return;
    // rolled back: the core holds an older document than the page showed, which the autosave should keep
    if (recovery === 'rolledBack') app.changed();
    app.refresh().catch((error: unknown) => console.warn('The page could not update after the core recovered:', error));
  };
}
