// The page's module script: starts the application controller. A start-up failure is logged and shown in a
// box in the middle of the page.
import { AppController } from './app/AppController';

function showStartFailure(error: unknown): void {
  console.error(error);
  const box = document.createElement('div');
  box.className = 'toast start-failure';
  box.setAttribute('role', 'alert');
  box.textContent = `Glyptane couldn't start: ${error instanceof Error ? error.message : String(error)}`;
  document.body.append(box);
}

// Not awaited at the top level: the module's evaluation ends at once, so the page's content loads and
// paints while the controller starts (a top-level await would hold the document's loading, and with it
// the first paint in some web views, until start-up had finished).
Promise.resolve()
  .then(() => new AppController().start())
  .catch(showStartFailure);
