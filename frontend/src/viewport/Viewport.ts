// What the controller needs of a viewport; the engine viewport and the fallback viewport both offer it.
import type { OrbitCamera, Ray, Vec3 } from './OrbitCamera';

export type Backend = 'webgpu' | 'webgl2' | 'unknown';

export interface Viewport {
  /** replaced whole by every camera operation */
  camera: OrbitCamera;
  readonly backend: Backend;
  readonly canvas: HTMLCanvasElement;
  /**
   * The canvas's CSS size (clientWidth, clientHeight) as last laid out, kept from the resize observer so
   * that projecting a point never makes the page lay itself out in the middle of a redraw.
   */
  readonly cssSize: { readonly width: number; readonly height: number };
  init(): Promise<void>;
  /** Brings the drawing up to date with the core's render outputs. */
  refresh(): Promise<void>;
  setDark(dark: boolean): void;
  pickRay(x: number, y: number): Ray;
  pickCamera(x: number, y: number): string;
  project(point: Vec3): Vec3;
  /**
   * Cheaper frames while a gesture runs, until the returned function is called (it counts once); when
   * the last hold ends the full frame is drawn at the next display refresh.
   */
  holdInteraction(): () => void;
}

/** One object of the core's "renderList". */
export interface RenderListObject {
  id: string;
  matrix: number[];
  color: [number, number, number, number];
  metallic: number;
  roughness: number;
  empty: boolean;
  active: boolean;
  selected: boolean;
  geometryRevision: number;
}

export interface RenderList {
  objects: RenderListObject[];
  bounds: { min: Vec3; max: Vec3 } | null;
}

/** The device-pixel ratio the canvases draw at: the window's, at most 2. */
export function pixelRatio(): number {
  return Math.min(2, (typeof window !== 'undefined' && window.devicePixelRatio) || 1);
}
