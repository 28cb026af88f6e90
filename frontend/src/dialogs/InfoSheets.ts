// The welcome sheet (at first start and from "Getting started") and the About sheet.
import { html } from 'lit-html';
import type { AppController } from '../app/AppController';
import { openSheet } from './sheet';

/** The local-storage entry that says the welcome sheet was seen. */
export const onboardedKey = 'glyptane.onboarded';

const isApple = () => /Mac|iPhone|iPad/.test(navigator.platform);

export function hasOnboarded(): boolean {
  try {
    return localStorage.getItem(onboardedKey) !== null;
  } catch {
    return false;
  }
}

function rememberOnboarded(): void {
  try {
    localStorage.setItem(onboardedKey, '1');
  } catch {
    // a browser that keeps nothing shows the welcome again next time
  }
}

export function showOnboarding(app: AppController): void {
  const cards: [string, string][] = [
    ['Navigate', 'Drag to orbit. Right drag or two fingers to pan. Scroll or pinch to zoom. The view buttons snap to Top, Front, Right and Iso.'],
    ['Add and move', 'Use + Add for a cube, sphere, torus and more. Click to select, then Move, Rotate or Scale with the handles. Everything is in millimetres.'],
    ['Edit and sculpt', 'Pick Vertex, Edge or Face at the top to edit the mesh with Extrude, Inset, Bevel and Loop Cut. Or pick Sculpt and drag on a shape.'],
    ['Say it', 'Type what you want, like "a red mug with a handle", and watch it build. Then export STL or 3MF for your 3D printer.'],
  ];
  const where = app.insideShell ? 'on this computer' : 'in this browser';
  const sheet = openSheet(
    'Welcome to Glyptane',
    () => html`
      <h2>Welcome to Glyptane</h2>
      <div class="sheet-body">
        <div class="cards">
          ${cards.map(([title, text]) => html`<section class="card"><h3>${title}</h3><p>${text}</p></section>`)}
        </div>
        <p>Undo is always one click away (${isApple() ? 'Cmd' : 'Ctrl'} Z). Your work is kept ${where} until you save it.</p>
      </div>
      <div class="sheet-actions">
        <button type="button" class="pill accent" @click=${() => sheet.close()}>Start modelling</button>
      </div>
    `,
    rememberOnboarded,
  );
}

export async function showAbout(app: AppController): Promise<void> {
  const info = await app.engine.json<{ coreVersion?: string; bridgeVersion?: string } | null>('info');
  const backend = app.viewport?.backend === 'webgpu' ? 'WebGPU' : 'WebGL 2';
  const sheet = openSheet(
    'About Glyptane',
    () => html`
      <h2>About Glyptane</h2>
      <div class="sheet-body">
        <p>Friendly 3D modelling with real millimetres, undo everywhere and export for 3D printing. Projects open on iPad, Android and here.</p>
        <p class="muted">Web 0.1.0 · core ${info?.coreVersion ?? '?'} · bridge ${info?.bridgeVersion ?? '?'} · ${backend}</p>
      </div>
      <div class="sheet-actions">
        <button type="button" class="pill accent" @click=${() => sheet.close()}>Done</button>
      </div>
    `,
  );
}
