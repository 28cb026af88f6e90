// The fallback viewport: draws the core's render outputs itself with three.js. It serves every mode when
// the engine is unavailable (or the page asks for it) and always the edit modes, for which it also draws
// the core's edit overlay (vertex dots, edge prisms and selected faces).
import * as THREE from 'three';
import type { CoreClient } from '../core/coreClient';
import { readOverlay, readRenderMesh, type ColouredSurface, type Surface } from './buffers';
import { InteractionHolds } from './frameQuality';
import * as Cam from './OrbitCamera';
import { pixelRatio, type Backend, type RenderList, type RenderListObject, type Viewport } from './Viewport';

const outlineActive = 0xff6b60;
const outlineSelected = 0xffa39b;

export const schemes = {
  light: { background: 0xf4f1ec, minor: 0xd9d3ca, major: 0xbdb5aa },
  dark: { background: 0x1c1b1a, minor: 0x34312e, major: 0x4a4642 },
} as const;

/** The ground grid: minor lines every 10 mm, major every 100 mm, and the X and Y axes through the origin. */
export function gridLines(dark: boolean): { positions: number[]; colors: number[] } {
  const scheme = dark ? schemes.dark : schemes.light;
  const positions: number[] = [];
  const colors: number[] = [];
  // each line is drawn as 10 mm pieces: some rasterisers drop long lines whose ends lie far outside the view
  const line = (a: Cam.Vec3, b: Cam.Vec3, hex: number) => {
    const c = new THREE.Color(hex);
    const pieces = Math.max(1, Math.round(Math.hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) / 10));
    const at = (i: number) => a.map((v, k) => v + ((b[k] ?? 0) - v) * (i / pieces));
    for (let i = 0; i < pieces; i++) {
      positions.push(...at(i), ...at(i + 1));
      colors.push(c.r, c.g, c.b, c.r, c.g, c.b);
    }
  };
  for (let v = -500; v <= 500; v += 10) {
    if (v === 0) continue;
    const hex = v % 100 === 0 ? scheme.major : scheme.minor;
    line([-500, v, 0], [500, v, 0], hex);
    line([v, -500, 0], [v, 500, 0], hex);
  }
  line([-500, 0, 0], [500, 0, 0], 0xff5a5a);
  line([0, -500, 0], [0, 500, 0], 0x6bcb77);
  return { positions, colors };
}

interface Drawn {
  group: THREE.Group;
  body: THREE.Mesh<THREE.BufferGeometry, THREE.MeshStandardMaterial>;
  outline: THREE.Mesh<THREE.BufferGeometry, THREE.ShaderMaterial>;
  revision: number | null;
}

function surfaceGeometry(surface: Surface): THREE.BufferGeometry {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(surface.positions, 3));
  geometry.setAttribute('normal', new THREE.BufferAttribute(surface.normals, 3));
  geometry.setIndex(new THREE.BufferAttribute(surface.indices, 1));
  return geometry;
}

function colouredGeometry(surface: ColouredSurface): THREE.BufferGeometry {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(surface.positions, 3));
  geometry.setAttribute('color', new THREE.BufferAttribute(surface.colors, 4));
  geometry.setIndex(new THREE.BufferAttribute(surface.indices, 1));
  return geometry;
}

// The outline: the back faces of the hull pushed out along its normals by a width in world millimetres.
function outlineMaterial(width: { value: number }): THREE.ShaderMaterial {
  return new THREE.ShaderMaterial({
    uniforms: { width, color: { value: new THREE.Color(outlineActive) } },
    vertexShader: `
      uniform float width;
      void main() {
        vec4 world = modelMatrix * vec4(position, 1.0);
        world.xyz += normalize(mat3(modelMatrix) * normal) * width;
        gl_Position = projectionMatrix * viewMatrix * world;
      }`,
    fragmentShader: `
      uniform vec3 color;
      void main() { gl_FragColor = vec4(color, 1.0); }`,
    side: THREE.BackSide,
  });
}

export class FallbackViewport implements Viewport {
  /** replaced whole by every camera operation; a new camera asks for a frame */
  get camera(): Cam.OrbitCamera {
    return this.currentCamera;
  }
  set camera(camera: Cam.OrbitCamera) {
    this.currentCamera = camera;
    this.invalidate();
  }
  private currentCamera: Cam.OrbitCamera = Cam.copyCamera(Cam.defaultCamera);
  backend: Backend = 'unknown';
  /**
   * The canvas's CSS size as the resize observer last saw it; a canvas not seen with a size yet (hidden
   * until just now) is measured instead.
   */
  get cssSize(): { readonly width: number; readonly height: number } {
    const seen = this.observedSize;
    return seen.width > 0 && seen.height > 0 ? seen : { width: this.canvas.clientWidth, height: this.canvas.clientHeight };
  }
  private readonly observedSize = { width: 0, height: 0 };
  /** a display refresh has been asked for and not come yet */
  private framePending = false;
  /** gestures under way: they draw at one device pixel per CSS pixel */
  private readonly holds = new InteractionHolds(() => this.invalidate());
  private renderer: THREE.WebGLRenderer | null = null;
  private readonly scene = new THREE.Scene();
  private readonly view = new THREE.PerspectiveCamera(45, 1, 0.1, 30000);
  private readonly objects = new Map<string, Drawn>();
  private readonly outlineWidth = { value: 0.72 };
  private grid: THREE.LineSegments | null = null;
  private overlay: THREE.Group | null = null;
  private overlayRevision: number | null = null;
  private dark = false;
  /** frames drawn so far, for diagnostics and tests */
  frames = 0;

  constructor(
    readonly canvas: HTMLCanvasElement,
    private readonly core: CoreClient,
  ) {
    this.view.up.set(0, 0, 1);
    const hemisphere = new THREE.HemisphereLight(0xffffff, 0x8a7f72, 1.6);
    hemisphere.position.set(0, 0, 1);
    const key = new THREE.DirectionalLight(0xffffff, 2.2);
    key.position.set(-0.6, -1, 1.4);
    const fill = new THREE.DirectionalLight(0xffffff, 0.6);
    fill.position.set(1, 0.6, 0.4);
    this.scene.add(hemisphere, key, fill);
    this.dark = typeof matchMedia === 'function' && matchMedia('(prefers-color-scheme: dark)').matches;
    this.buildGrid();
  }

  async init(): Promise<void> {
    const renderer = new THREE.WebGLRenderer({ canvas: this.canvas, antialias: true });
    renderer.setPixelRatio(pixelRatio());
    this.renderer = renderer;
    this.backend = 'webgl2';
    // at start and from the resize observer (also when the canvas is shown again), when the layout is fresh
    const size = () => {
      this.observedSize.width = this.canvas.clientWidth;
      this.observedSize.height = this.canvas.clientHeight;
      const width = Math.max(1, this.observedSize.width);
      const height = Math.max(1, this.observedSize.height);
      renderer.setSize(width, height, false);
      this.view.aspect = width / height;
      this.view.updateProjectionMatrix();
      this.invalidate();
    };
    size();
    new ResizeObserver(size).observe(this.canvas);
  }

  /**
   * Draws at the next display refresh: after a refresh, a new camera, size or colour scheme. An idle page
   * draws nothing, and a hidden canvas (the engine viewport is in use) is not drawn.
   */
  invalidate(): void {
    if (this.framePending || !this.renderer) return;
    this.framePending = true;
    requestAnimationFrame(() => {
      this.framePending = false;
      if (!this.renderer || this.canvas.hidden) return;
      // set here, just before drawing, since a new pixel ratio clears the canvas
      const ratio = this.holds.held ? Math.min(1, pixelRatio()) : pixelRatio();
      if (this.renderer.getPixelRatio() !== ratio) this.renderer.setPixelRatio(ratio);
      this.placeCamera();
      this.renderer.render(this.scene, this.view);
      this.frames++;
    });
  }

  holdInteraction(): () => void {
    return this.holds.hold();
  }

  setDark(dark: boolean): void {
    this.dark = dark;
    this.buildGrid();
    this.invalidate();
  }

  async refresh(): Promise<void> {
    const list = await this.core.json<RenderList>('renderList');
    if (!list || !Array.isArray(list.objects)) throw new Error(`"renderList" answered ${JSON.stringify(list)}`);
    const listed = new Set<string>();
    for (const object of list.objects) {
      listed.add(object.id);
      await this.update(object);
    }
    for (const [id, drawn] of this.objects) {
      if (listed.has(id)) continue;
      this.scene.remove(drawn.group);
      drawn.body.geometry.dispose();
      drawn.body.material.dispose();
      drawn.outline.geometry.dispose();
      drawn.outline.material.dispose();
      this.objects.delete(id);
    }
    await this.refreshOverlay();
    this.invalidate();
  }

  pickRay(x: number, y: number): Cam.Ray {
    const ray = this.rayThrough(x, y);
    return { origin: ray.origin.toArray() as Cam.Vec3, direction: ray.direction.toArray() as Cam.Vec3 };
  }

  pickCamera(x: number, y: number): string {
    this.placeCamera();
    const viewProj = new THREE.Matrix4().multiplyMatrices(this.view.projectionMatrix, this.view.matrixWorldInverse);
    const ray = this.rayThrough(x, y);
    return JSON.stringify({
      viewProj: viewProj.elements,
      ...this.cssSize,
      eye: this.view.position.toArray(),
      forward: this.view.getWorldDirection(new THREE.Vector3()).toArray(),
      ortho: false,
      orthoBack: Cam.orthoBack(this.camera),
      rayOrigin: ray.origin.toArray(),
      rayDirection: ray.direction.toArray(),
    });
  }

  /** Screen position in CSS pixels and the depth from 0 (near plane) to 1 (far plane); 2 behind the eye. */
  project(point: Cam.Vec3): Cam.Vec3 {
    this.placeCamera();
    const p = new THREE.Vector3(...point);
    const behind = p.clone().applyMatrix4(this.view.matrixWorldInverse).z >= 0;
    p.project(this.view);
    const { width: w, height: h } = this.cssSize;
    return [((p.x + 1) / 2) * w, ((1 - p.y) / 2) * h, behind ? 2 : (p.z + 1) / 2];
  }

  private rayThrough(x: number, y: number): THREE.Ray {
    this.placeCamera();
    const caster = new THREE.Raycaster();
    const w = Math.max(1, this.cssSize.width);
    const h = Math.max(1, this.cssSize.height);
    caster.setFromCamera(new THREE.Vector2((2 * x) / w - 1, 1 - (2 * y) / h), this.view);
    return caster.ray;
  }

  private placeCamera(): void {
    const c = this.camera;
    const { eye, up } = Cam.cameraBasis(c);
    this.view.fov = c.fovDegrees;
    this.view.near = Math.max(0.05, c.distance * 0.002);
    this.view.far = c.distance * 50 + 20000;
    this.view.position.set(...eye);
    this.view.up.set(...up);
    this.view.lookAt(...c.target);
    this.view.updateProjectionMatrix();
    this.view.updateMatrixWorld();
    this.outlineWidth.value = c.distance * 0.006;
  }

  private buildGrid(): void {
    const scheme = this.dark ? schemes.dark : schemes.light;
    this.scene.background = new THREE.Color(scheme.background);
    if (this.grid) {
      this.scene.remove(this.grid);
      this.grid.geometry.dispose();
      (this.grid.material as THREE.Material).dispose();
    }
    const { positions, colors } = gridLines(this.dark);
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
    geometry.setAttribute('color', new THREE.Float32BufferAttribute(colors, 3));
    this.grid = new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ vertexColors: true }));
    this.scene.add(this.grid);
  }

  private async update(object: RenderListObject): Promise<void> {
    let drawn = this.objects.get(object.id);
    if (!drawn) {
      const group = new THREE.Group();
      group.matrixAutoUpdate = false;
      const body = new THREE.Mesh(new THREE.BufferGeometry(), new THREE.MeshStandardMaterial());
      const outline = new THREE.Mesh(new THREE.BufferGeometry(), outlineMaterial(this.outlineWidth));
      group.add(body, outline);
      this.scene.add(group);
      drawn = { group, body, outline, revision: null };
      this.objects.set(object.id, drawn);
    }
    if (drawn.revision !== object.geometryRevision) {
      const answer = await this.core.call<{ counts: number[] } | null>('mesh', { id: object.id });
      if (answer.data) {
        const { body, hull } = readRenderMesh(answer.data.counts, answer.bin);
        drawn.body.geometry.dispose();
        drawn.body.geometry = surfaceGeometry(body);
        drawn.outline.geometry.dispose();
        drawn.outline.geometry = surfaceGeometry(hull);
      }
      drawn.revision = object.geometryRevision;
    }
    drawn.group.matrix.fromArray(object.matrix);
    drawn.group.matrixWorldNeedsUpdate = true;
    const [r, g, b] = object.color;
    drawn.body.material.color.setRGB(r, g, b, THREE.SRGBColorSpace);
    drawn.body.material.metalness = object.metallic;
    drawn.body.material.roughness = object.roughness;
    drawn.outline.visible = object.selected;
    (drawn.outline.material.uniforms.color?.value as THREE.Color).set(object.active ? outlineActive : outlineSelected);
    drawn.group.visible = !object.empty;
  }

  private async refreshOverlay(): Promise<void> {
    const answer = await this.core.call<{ revision: number; matrix: number[]; counts: number[] } | null>('overlay', {
      dotRadius: this.camera.distance * 0.006,
      dark: this.dark,
    });
    const record = answer.data;
    if (!record) {
      this.clearOverlay();
      return;
    }
    if (record.revision === this.overlayRevision && this.overlay) return;
    this.clearOverlay();
    const { edges, dots, faces } = readOverlay(record.counts, answer.bin);
    const group = new THREE.Group();
    group.matrixAutoUpdate = false;
    group.matrix.fromArray(record.matrix);
    // every layer sits in the transparent pass so that renderOrder alone sets the order; the dots keep
    // their depth writes and their colours' alpha of 1, so they stay opaque
    const layer = (surface: ColouredSurface, order: number, see: boolean) => {
      const material = new THREE.MeshBasicMaterial({ vertexColors: true, side: THREE.DoubleSide, transparent: true });
      if (see) {
        material.depthWrite = false;
        material.polygonOffset = true;
        material.polygonOffsetFactor = -2;
        material.polygonOffsetUnits = -2;
      }
      const mesh = new THREE.Mesh(colouredGeometry(surface), material);
      mesh.renderOrder = order;
      group.add(mesh);
    };
    // faces first, then the edge prisms, dots last (opaque)
    layer(faces, 10, true);
    layer(edges, 11, true);
    layer(dots, 12, false);
    this.scene.add(group);
    this.overlay = group;
    this.overlayRevision = record.revision;
  }

  private clearOverlay(): void {
    if (!this.overlay) return;
    this.scene.remove(this.overlay);
    for (const child of this.overlay.children) {
      const mesh = child as THREE.Mesh<THREE.BufferGeometry, THREE.Material>;
      mesh.geometry.dispose();
      mesh.material.dispose();
    }
    this.overlay = null;
    this.overlayRevision = null;
  }
}
