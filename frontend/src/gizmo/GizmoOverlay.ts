// GizmoOverlay: the move, rotate and scale handles, drawn as SVG in screen space over the viewport from
// the projected pivot, after every refresh and every camera change. Only the handles take pointer input.
// Dragging a handle asks the core whether anything can move ("canDrag"), turns each pointer position into
// a command ("gizmoCommand"), shows it without committing it ("preview") and, at release, clears the
// preview and applies the last accepted command once, as one undoable step. At most one step is in flight:
// positions arriving meanwhile wait, and only the latest of them is sent when the step ends.
import type { AppController } from '../app/AppController';
import type { SceneCommand } from '../app/commands';
import { messageFor } from '../app/messages';
import type { CoreResult } from '../app/state';
import {
  axisColors,
  axisNames,
  dragStart,
  dragStep,
  gizmoLayout,
  isGizmoTool,
  ringPoints,
  type Axis,
  type DragStart,
  type GizmoLayout,
  type GizmoTool,
  type Point,
} from './dragMath';

const svgNS = 'http://www.w3.org/2000/svg';
const rimColor = '#1C1B1A';

interface RunningDrag extends DragStart {
  pointerId: number;
  /** canDrag's answer: true when the drag may go on */
  allowed: Promise<boolean>;
  /** the last command the core accepted, committed at release */
  kept: SceneCommand | null;
  /** the latest pointer position not yet sent */
  waiting: { at: Point; shift: boolean } | null;
  /** the step loop while one runs */
  running: Promise<void> | null;
  stop: () => void;
}

function svg<K extends keyof SVGElementTagNameMap>(name: K, attributes: Record<string, string | number> = {}): SVGElementTagNameMap[K] {
  const element = document.createElementNS(svgNS, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

const points = (list: readonly Point[]) => list.map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(' ');

export class GizmoOverlay {
  private readonly root: SVGSVGElement;
  private drag: RunningDrag | null = null;
  /** the key of the handles drawn now, null when none are */
  private drawnKey: string | null = null;
  /** the work of the last drag's release, for tests and benchmarks */
  settled: Promise<void> = Promise.resolve();
  /** called after each drag step has been previewed and the viewport refreshed (benchmarks time it) */
  onStep: (() => void) | null = null;

  constructor(
    private readonly app: AppController,
    private readonly layer: HTMLElement,
  ) {
    this.root = svg('svg', { class: 'gizmo', width: '100%', height: '100%' });
    this.root.setAttribute('aria-hidden', 'true');
    layer.replaceChildren(this.root);
    new ResizeObserver(() => this.redraw()).observe(layer);
  }

  /** A drag is running. */
  get dragging(): boolean {
    return this.drag !== null;
  }

  /**
   * Draws the handles for the current state, tool and camera (nothing while a drag runs: it keeps its
   * handles). The drawing is replaced only when it would differ, as every refresh cycle and camera change
   * comes here and a replaced drawing costs the page a new style, layout and paint.
   */
  redraw(): void {
    if (this.drag) return;
    const drawing = this.drawing();
    if (drawing?.key === this.drawnKey || (!drawing && this.drawnKey === null)) return;
    this.root.replaceChildren();
    this.drawnKey = drawing?.key ?? null;
    drawing?.draw();
  }

  /** What redraw would draw, with the key that tells two such drawings apart. */
  private drawing(): { key: string; draw: () => void } | null {
    const app = this.app;
    const pivot = app.state?.pivot;
    const viewport = app.viewport;
    const tool = app.tool;
    if (!pivot || !viewport || !isGizmoTool(tool)) return null;
    const layout = gizmoLayout(viewport.camera, pivot, (p) => viewport.project(p));
    if (!layout) return null;
    if (tool === 'rotate') {
      const rings = ([0, 1, 2] as const).map((axis) =>
        points(ringPoints(pivot, axis, layout.length).map((p) => viewport.project(p).slice(0, 2) as Point)),
      );
      return { key: `rotate ${rings.join(' ')}`, draw: () => this.drawRotate(rings) };
    }
    return { key: `${tool} ${JSON.stringify(layout)}`, draw: () => this.drawMoveOrScale(layout, tool) };
  }

  private handle(tool: GizmoTool, axis: Axis, title: string): SVGGElement {
    const group = svg('g', { class: 'gizmo-handle', 'data-tool': tool, 'data-axis': String(axis) });
    const tip = svg('title');
    tip.textContent = title;
    group.append(tip);
    group.addEventListener('pointerdown', (event) => this.press(event, tool, axis));
    this.root.append(group);
    return group;
  }

  private drawRotate(rings: readonly string[]): void {
    for (const axis of [0, 1, 2] as const) {
      const group = this.handle('rotate', axis, `Rotate around ${axisNames[axis]}`);
      const line = { points: rings[axis]!, fill: 'none', 'stroke-linejoin': 'round', 'stroke-linecap': 'round' };
      group.append(
        svg('polyline', { ...line, class: 'gizmo-grip', stroke: 'transparent', 'stroke-width': 16 }),
        svg('polyline', { ...line, class: 'gizmo-line', stroke: axisColors[axis], 'stroke-width': 4 }),
      );
    }
  }

  private drawMoveOrScale(layout: GizmoLayout, tool: 'move' | 'scale'): void {
    const [px, py] = layout.pivot;
    const word = tool === 'move' ? 'Move' : 'Scale';
    for (const axis of [0, 1, 2] as const) {
      const [ex, ey] = layout.axes[axis]!.end;
      const color = axisColors[axis];
      const group = this.handle(tool, axis, `${word} along ${axisNames[axis]}`);
      const line = { x1: px, y1: py, x2: ex, y2: ey, 'stroke-linecap': 'round' };
      group.append(
        svg('line', { ...line, class: 'gizmo-grip', stroke: 'transparent', 'stroke-width': 18 }),
        svg('line', { ...line, class: 'gizmo-line', stroke: color, 'stroke-width': 4 }),
        tool === 'move'
          ? svg('circle', { class: 'gizmo-tip', cx: ex, cy: ey, r: 11, fill: color })
          : svg('rect', { class: 'gizmo-tip', x: ex - 10, y: ey - 10, width: 20, height: 20, rx: 4, ry: 4, fill: color }),
      );
    }
    const free = this.handle(tool, 'free', tool === 'move' ? 'Move freely' : 'Scale evenly');
    free.append(svg('circle', { class: 'gizmo-tip', cx: px, cy: py, r: 13, fill: '#FFFFFF', 'fill-opacity': 0.85, stroke: rimColor, 'stroke-width': 2 }));
  }

  private canvasPoint(event: PointerEvent): Point {
    const rect = this.app.live().canvas.getBoundingClientRect();
    return [event.clientX - rect.left, event.clientY - rect.top];
  }

  private press(event: PointerEvent, tool: GizmoTool, axis: Axis): void {
    event.preventDefault();
    event.stopPropagation();
    const app = this.app;
    const pivot = app.state?.pivot;
    if (this.drag || !pivot || !app.viewport || (event.pointerType === 'mouse' && event.button !== 0)) return;
    const viewport = app.viewport;
    const layout = gizmoLayout(viewport.camera, pivot, (p) => viewport.project(p));
    if (!layout) return;
    const handle = event.currentTarget as Element;
    handle.setPointerCapture?.(event.pointerId);

    const onMove = (e: PointerEvent) => {
      if (e.pointerId !== drag.pointerId) return;
      drag.waiting = { at: this.canvasPoint(e), shift: e.shiftKey };
      drag.running ??= this.runSteps(drag);
    };
    const onEnd = (e: PointerEvent) => {
      if (e.pointerId !== drag.pointerId) return;
      drag.stop();
      this.settled = this.release(drag).catch((error: unknown) => console.error(error));
    };
    // the viewport draws cheaper frames until the handle is let go (or the drag is refused)
    const releaseFrames = viewport.holdInteraction();
    const drag: RunningDrag = {
      ...dragStart(tool, axis, pivot, layout, this.canvasPoint(event)),
      pointerId: event.pointerId,
      allowed: app.engine.json<CoreResult | null>('canDrag').then((answer) => {
        if (answer?.ok) return true;
        app.toast(messageFor(answer?.error));
        return false;
      }),
      kept: null,
      waiting: null,
      running: null,
      stop: () => {
        releaseFrames?.();
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onEnd);
        window.removeEventListener('pointercancel', onEnd);
      },
    };
    this.drag = drag;
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onEnd);
    window.addEventListener('pointercancel', onEnd);
    // a refused drag ends at once, with nothing else sent
    void drag.allowed.then((allowed) => {
      if (allowed) return;
      drag.stop();
      if (this.drag === drag) this.drag = null;
      this.redraw();
    });
  }

  /** Sends the waiting positions one step at a time until none is left. */
  private async runSteps(drag: RunningDrag): Promise<void> {
    try {
      if (!(await drag.allowed)) return;
      while (drag.waiting) {
        const next = drag.waiting;
        drag.waiting = null;
        await this.step(drag, next.at, next.shift);
      }
    } finally {
      drag.running = null;
    }
  }

  private async step(drag: RunningDrag, at: Point, shift: boolean): Promise<void> {
    const app = this.app;
    const viewport = app.live();
    const { description, label } = dragStep(drag, at, {
      camera: viewport.camera,
      canvasHeight: viewport.cssSize.height,
      snap: app.snap,
      shift,
    });
    const answer = await app.engine.json<CoreResult | null>('gizmoCommand', { command: JSON.stringify(description) });
    const command = answer?.ok ? (answer.command as SceneCommand | undefined) : undefined;
    let shown = false;
    if (command) {
      const preview = await app.engine.json<CoreResult | null>('preview', { command: JSON.stringify(command) });
      shown = preview?.ok === true;
    }
    // a position the core cannot turn into a command shows nothing, and commits nothing if it is the last
    drag.kept = shown ? command! : null;
    if (!shown) await app.engine.json('clearPreview');
    await viewport.refresh();
    app.hint(label);
    this.onStep?.();
  }

  private async release(drag: RunningDrag): Promise<void> {
    const app = this.app;
    try {
      if (!(await drag.allowed)) return;
      while (drag.running) await drag.running;
      await app.engine.json('clearPreview');
      this.drag = null;
      if (drag.kept) await app.run(drag.kept);
      else await app.refresh();
    } finally {
      if (this.drag === drag) this.drag = null;
      app.hint();
      this.redraw();
    }
  }
}
