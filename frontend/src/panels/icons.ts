// The panels' line drawings: one per primitive kind for the Add menu, and the outliner's eye and padlock.
// Drawn with the current text colour so they follow the colour scheme.
import { svg, type TemplateResult } from 'lit-html';
import type { PrimitiveKind } from '../app/commands';

const drawing = (size: number, body: TemplateResult) =>
  svg`<svg class="drawing" width=${size} height=${size} viewBox="0 0 32 32" fill="none" stroke="currentColor"
    stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

const kindDrawings: Record<PrimitiveKind, TemplateResult> = {
  cube: svg`<path d="M16 4 27 9.5v13L16 28 5 22.5v-13z"/><path d="M5 9.5 16 15l11-5.5M16 15v13"/>`,
  sphere: svg`<circle cx="16" cy="16" r="11"/><ellipse cx="16" cy="16" rx="11" ry="4.2"/>
    <path d="M16 5c-4.5 3-4.5 19 0 22" opacity="0.6"/>`,
  cylinder: svg`<ellipse cx="16" cy="8" rx="9" ry="3.4"/><path d="M7 8v16c0 1.9 4 3.4 9 3.4s9-1.5 9-3.4V8"/>`,
  cone: svg`<path d="M16 4 7 24M16 4l9 20"/><ellipse cx="16" cy="24" rx="9" ry="3.4"/>`,
  torus: svg`<ellipse cx="16" cy="17" rx="12" ry="7"/><path d="M10.5 16.2c2.7 2.6 8.3 2.6 11 0M12 17.6c2.2-1.7 5.8-1.7 8 0"/>`,
  plane: svg`<path d="M3 20 13 12h16L19 20z"/><path d="M8 16h16M16 12l-5 8" opacity="0.45"/>`,
  blob: svg`<path d="M9 9.5c3-5 11-5.5 14.5-1.5 3.6 4 4 10.3.4 14.6-3.6 4.4-11.3 5.1-15.1 1.3C5.1 20.2 6 14.5 9 9.5z"/>
    <path d="M12 12.5c1.6-1.6 4-2 5.7-1" opacity="0.6"/>`,
};

export const kindDrawing = (kind: PrimitiveKind) => drawing(28, kindDrawings[kind]);

export const eyeIcon = (open: boolean) =>
  drawing(
    18,
    open
      ? svg`<path d="M3 16s5-8 13-8 13 8 13 8-5 8-13 8S3 16 3 16z"/><circle cx="16" cy="16" r="3.6"/>`
      : svg`<path d="M3 16s5-8 13-8 13 8 13 8-5 8-13 8S3 16 3 16z" opacity="0.55"/><path d="M6 26 26 6"/>`,
  );

export const lockIcon = (locked: boolean) =>
  drawing(
    18,
    locked
      ? svg`<rect x="8" y="14" width="16" height="12" rx="2.5"/><path d="M11 14v-3.5a5 5 0 0 1 10 0V14"/>`
      : svg`<rect x="8" y="14" width="16" height="12" rx="2.5" opacity="0.6"/><path d="M11 14v-3.5a5 5 0 0 1 9.6-2" opacity="0.6"/>`,
  );

/**
 * Drawings for the two shelf symbols that common fonts lack (the position indicator of Select and the
 * chain of Select Linked); the other tools show their symbol as text.
 */
export const shelfDrawings: Partial<Record<string, TemplateResult>> = {
  select: drawing(
    20,
    svg`<circle cx="16" cy="16" r="7.5"/><path d="M16 3v7M16 22v7M3 16h7M22 16h7"/><circle cx="16" cy="16" r="1.2" fill="currentColor"/>`,
  ),
  linked: drawing(
    20,
    svg`<rect x="3.5" y="11" width="14" height="10" rx="5" transform="rotate(-35 10.5 16)"/>
      <rect x="14.5" y="11" width="14" height="10" rx="5" transform="rotate(-35 21.5 16)"/>`,
  ),
};
