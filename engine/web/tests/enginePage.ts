// The browser side of WebEngine.browser.test.ts: makes the engine on the page's canvas and offers the
// steps the test drives through page.evaluate. Pixels are read right after render, in the same task,
// while the drawing buffer still holds the frame.
import { WebEngine } from '../WebEngine';

const canvas = document.getElementById('view') as HTMLCanvasElement;
let engine: WebEngine | null = null;

function live(): WebEngine {
  if (!engine) throw new Error('the engine was not started');
  return engine;
}

const api = {
  async start(): Promise<string> {
    engine = await WebEngine.create(canvas, true);
    return engine.backend();
  },

  /** Renders one frame and reads RGBA bytes at device pixels (x, y from the top-left). */
  renderAndRead(points: Array<[number, number]>): { pixels: number[][]; glError: number } {
    const e = live();
    e.render();
    const gl = canvas.getContext('webgl2') as WebGL2RenderingContext;
    const pixels = points.map(([x, y]) => {
      const out = new Uint8Array(4);
      gl.readPixels(x, canvas.height - 1 - y, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
      return Array.from(out);
    });
    return { pixels, glError: gl.getError() };
  },

  pick(x: number, y: number): string | null {
    return live().pick(x, y);
  },

  /** One stroke through the points with the given camera and brush; the command text (or null). */
  stroke(camera: string, points: Array<[number, number]>): { command: string | null; uploads: { whole: number; ranges: number } } {
    const e = live();
    e.setCamera(camera);
    e.setBrush('draw', 4, 0.6, 1);
    const [first, ...rest] = points;
    if (!first || !e.sculptBegin(first[0], first[1], 1)) return { command: null, uploads: e.uploadCounts() };
    for (const [x, y] of rest) e.sculptMove(x, y, 1);
    const command = e.sculptEnd();
    e.render();
    return { command, uploads: e.uploadCounts() };
  },

  sculptEnd(): string | null {
    return live().sculptEnd();
  },
};

declare global {
  interface Window {
    engineTest: typeof api;
  }
}
window.engineTest = api;
