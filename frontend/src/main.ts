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

try {
  await new AppController().start();
} catch (error) {
  showStartFailure(error);
}
