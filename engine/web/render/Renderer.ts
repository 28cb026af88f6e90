// The drawing half of the engine: one frame as a list of passes over shared targets.
//
//   shadow     depth of every object from the key light, only after the scene changed (shadows on)
//   occlusion  prepass (view normal and depth of the objects), SSAO at half resolution (the ground
//              plane read exactly there) and its 4 x 4 blur (SSAO on)
//   main       ground shadow catcher, grid and objects, 4x multisampled into "hdr msaa" with
//              "depth msaa", resolved into "hdr"
//   tone map   "hdr" over the flat background onto the canvas surface
//
// An interaction frame (drawn while a person drags, see render) is the same frame made cheaper: no
// occlusion, the shadow map kept as the last full frame left it, and the main pass drawn once per pixel
// straight into "hdr" (with "pre depth" as its depth, which the occlusion pass does not need then). The
// next full frame redraws the shadow map when the scene changed meanwhile.
//
// The lighting environment (prefiltered cube, split-sum table; the spherical harmonics travel in the
// frame record) is computed once by the engine module while the renderer is made (environment.ts), and
// uploaded before the first frame. Targets
// are made at the viewport size and made again when it changes.
import type { GpuBuffer, GpuDevice, GpuPass, GpuPipeline, GpuTexture } from '../gpu/Gpu';
import type { EngineModule } from '../EngineModule';
import { envBrdfFloats, envCubeFloats, type Environment } from './environment';
import { SceneBuffers } from './SceneBuffers';
import {
  ENV_BRDF_SIZE,
  ENV_CUBE_SIZE,
  ENV_MIP_LEVELS,
  FRAME_RECORD_BYTES,
  MAIN_PASS_SAMPLES,
  blurShader,
  groundShader,
  lineShader,
  lineVertexLayout,
  objectShader,
  objectVertexLayout,
  prepassShader,
  shadowMapSize,
  shadowShader,
  ssaoShader,
  toneMapShader,
} from './shaders';

export interface RenderTargets {
  width: number;
  height: number;
  hdrMsaa: GpuTexture;
  depthMsaa: GpuTexture;
  hdr: GpuTexture;
  preNormal: GpuTexture;
  preDepth: GpuTexture;
  ssaoRaw: GpuTexture;
  ssao: GpuTexture;
}

/** Textures made once: the lighting environment, the shadow map and the occlusion of "no occlusion". */
export interface LightingTextures {
  envBrdf: GpuTexture;
  envCube: GpuTexture;
  shadowMap: GpuTexture;
  /** 1 x 1, value 1: bound as the occlusion when SSAO is off. */
  unoccluded: GpuTexture;
}

export interface Look {
  grid: boolean;
  ssao: boolean;
  shadows: boolean;
}

/** What every pass of one frame may read. */
export interface FrameContext {
  device: GpuDevice;
  targets: RenderTargets;
  lighting: LightingTextures;
  frameUniforms: GpuBuffer;
  scene: SceneBuffers;
  /** The scene's geometry changed since the last frame (uploads, a new project, a dab). */
  sceneChanged: boolean;
  look: Look;
  /** Textures produced by earlier passes for later ones, by name ("ssao"). */
  products: Map<string, GpuTexture>;
  /** A cheaper frame for the time a person drags (see the top of this file). */
  interaction: boolean;
}

export interface FramePass {
  readonly name: string;
  encode(frame: FrameContext): void;
}

/** Counts of what the renderer did, and the shadow map's side, for tests and diagnostics. */
export interface RenderStats {
  frames: number;
  /** of frames, the interaction frames */
  interactionFrames: number;
  skippedFrames: number;
  shadowPasses: number;
  shadowMapSize: number;
}

const depthWritten = { format: 'depth32float', write: true, compare: 'less-equal' } as const;
const depthTested = { ...depthWritten, write: false } as const;

function drawObjects(pass: GpuPass, scene: SceneBuffers): void {
  for (const object of scene.objects) {
    if (!object.vertices) continue;
    pass.setUniformBuffer(1, object.uniforms);
    pass.setVertexBuffer(object.vertices);
    if (object.indices) {
      pass.setIndexBuffer(object.indices);
      pass.drawIndexed(object.indexCount);
    } else {
      pass.setIndexBuffer(null);
      pass.draw(object.vertexCount);
    }
  }
}

class ShadowPass implements FramePass {
  readonly name = 'shadow';
  private readonly pipeline: GpuPipeline;
  /** The map no longer shows the scene (nothing drawn yet, or the scene changed since). */
  private stale = true;
  /** The map has been drawn at least once (an interaction frame keeps any drawn map, however old). */
  private drawn = false;

  constructor(
    device: GpuDevice,
    private readonly stats: RenderStats,
  ) {
    this.pipeline = device.createPipeline({
      label: 'shadow',
      shader: shadowShader,
      vertexLayout: objectVertexLayout,
      topology: 'triangles',
      blend: 'none',
      depth: { ...depthWritten, bias: { constant: 2, slopeScale: 2.0 } },
      samples: 1,
    });
  }

  encode(frame: FrameContext): void {
    if (frame.sceneChanged) this.stale = true;
    if (!frame.look.shadows || !this.stale || (frame.interaction && this.drawn)) return;
    const pass = frame.device.beginPass({ label: 'shadow', depth: { target: frame.lighting.shadowMap, clear: 1 } });
    pass.setPipeline(this.pipeline);
    pass.setUniformBuffer(0, frame.frameUniforms);
    drawObjects(pass, frame.scene);
    pass.end();
    this.stale = false;
    this.drawn = true;
    this.stats.shadowPasses++;
  }
}

class OcclusionPass implements FramePass {
  readonly name = 'occlusion';
  private readonly objects: GpuPipeline;
  private readonly ssao: GpuPipeline;
  private readonly blur: GpuPipeline;

  constructor(device: GpuDevice) {
    const prepass = { topology: 'triangles', colorFormat: device.hdrFormat, blend: 'none', depth: depthWritten, samples: 1 } as const;
    this.objects = device.createPipeline({ label: 'prepass', shader: prepassShader, vertexLayout: objectVertexLayout, ...prepass });
    const screen = { topology: 'triangles', colorFormat: 'r8unorm', blend: 'none', samples: 1 } as const;
    this.ssao = device.createPipeline({ label: 'ssao', shader: ssaoShader, ...screen });
    this.blur = device.createPipeline({ label: 'ssao blur', shader: blurShader, ...screen });
  }

  encode(frame: FrameContext): void {
    if (!frame.look.ssao || frame.interaction) return;
    const { device, targets } = frame;
    const prepass = device.beginPass({
      label: 'prepass',
      color: { target: targets.preNormal, clear: [0, 0, 0, 0] },
      depth: { target: targets.preDepth, clear: 1 },
    });
    prepass.setPipeline(this.objects);
    prepass.setUniformBuffer(0, frame.frameUniforms);
    drawObjects(prepass, frame.scene);
    prepass.end();

    const ssao = device.beginPass({ label: 'ssao', color: { target: targets.ssaoRaw, clear: [1, 1, 1, 1] } });
    ssao.setPipeline(this.ssao);
    ssao.setUniformBuffer(0, frame.frameUniforms);
    ssao.setTexture(0, targets.preNormal);
    ssao.draw(3);
    ssao.end();

    const blur = device.beginPass({ label: 'ssao blur', color: { target: targets.ssao, clear: [1, 1, 1, 1] } });
    blur.setPipeline(this.blur);
    blur.setUniformBuffer(0, frame.frameUniforms);
    blur.setTexture(0, targets.ssaoRaw);
    blur.draw(3);
    blur.end();
    frame.products.set('ssao', targets.ssao);
  }
}

interface MainPipelines {
  objects: GpuPipeline;
  ground: GpuPipeline;
  lines: GpuPipeline;
}

function mainPipelines(device: GpuDevice, samples: 1 | 4): MainPipelines {
  const target = { colorFormat: device.hdrFormat, samples } as const;
  const label = samples === 1 ? ' (interaction)' : '';
  return {
    objects: device.createPipeline({
      label: `main (physically based)${label}`,
      shader: objectShader,
      vertexLayout: objectVertexLayout,
      topology: 'triangles',
      blend: 'none',
      depth: depthWritten,
      ...target,
    }),
    ground: device.createPipeline({ label: `ground${label}`, shader: groundShader, topology: 'triangles', blend: 'premultiplied', depth: depthTested, ...target }),
    lines: device.createPipeline({
      label: `lines${label}`,
      shader: lineShader,
      vertexLayout: lineVertexLayout,
      topology: 'lines',
      blend: 'premultiplied',
      depth: depthTested,
      ...target,
    }),
  };
}

class MainPass implements FramePass {
  readonly name = 'main';
  private readonly full: MainPipelines;
  private readonly single: MainPipelines;
  private readonly grid: GpuBuffer;
  private readonly gridVertexCount: number;

  constructor(device: GpuDevice, module: EngineModule) {
    this.full = mainPipelines(device, MAIN_PASS_SAMPLES);
    this.single = mainPipelines(device, 1);
    const raw = module.raw;
    this.gridVertexCount = raw.en_gridVertexCount();
    const gridVertices = module.floats(raw.en_gridVertices(), this.gridVertexCount * 7);
    this.grid = device.createBuffer('vertex', gridVertices.byteLength, 'grid');
    device.writeBuffer(this.grid, 0, gridVertices);
  }

  encode(frame: FrameContext): void {
    const { lighting, targets } = frame;
    const ao = frame.products.get('ssao') ?? lighting.unoccluded;
    const pipelines = frame.interaction ? this.single : this.full;
    const pass: GpuPass = frame.device.beginPass(
      frame.interaction
        ? { label: 'main (interaction)', color: { target: targets.hdr, clear: [0, 0, 0, 0] }, depth: { target: targets.preDepth, clear: 1 } }
        : {
            label: 'main',
            color: { target: targets.hdrMsaa, clear: [0, 0, 0, 0], resolveTarget: targets.hdr },
            depth: { target: targets.depthMsaa, clear: 1 },
          },
    );
    pass.setPipeline(pipelines.ground);
    pass.setUniformBuffer(0, frame.frameUniforms);
    pass.setTexture(0, lighting.shadowMap);
    pass.setTexture(1, ao);
    pass.draw(6);
    if (frame.look.grid) {
      pass.setPipeline(pipelines.lines);
      pass.setUniformBuffer(0, frame.frameUniforms);
      pass.setVertexBuffer(this.grid);
      pass.setIndexBuffer(null);
      pass.draw(this.gridVertexCount);
    }
    pass.setPipeline(pipelines.objects);
    pass.setUniformBuffer(0, frame.frameUniforms);
    pass.setTexture(0, lighting.envBrdf);
    pass.setTexture(1, lighting.envCube);
    pass.setTexture(2, lighting.shadowMap);
    pass.setTexture(3, ao);
    drawObjects(pass, frame.scene);
    pass.end();
  }
}

class ToneMapPass implements FramePass {
  readonly name = 'tone map';
  private readonly pipeline: GpuPipeline;

  constructor(device: GpuDevice) {
    this.pipeline = device.createPipeline({
      label: 'tone map',
      shader: toneMapShader,
      topology: 'triangles',
      colorFormat: 'surface',
      blend: 'none',
      samples: 1,
    });
  }

  encode(frame: FrameContext): void {
    const pass = frame.device.beginPass({ label: 'tone map', color: { target: 'surface', clear: [0, 0, 0, 1] } });
    pass.setPipeline(this.pipeline);
    pass.setUniformBuffer(0, frame.frameUniforms);
    pass.setTexture(0, frame.targets.hdr);
    pass.draw(3);
    pass.end();
  }
}

/**
 * The lighting textures: the prefiltered cube and the split-sum table (empty until the environment is
 * uploaded), the shadow map and the occlusion of "no occlusion".
 */
function makeLighting(device: GpuDevice): LightingTextures {
  const envBrdf = device.createTexture({ label: 'envbrdf lut', width: ENV_BRDF_SIZE, height: ENV_BRDF_SIZE, format: 'rg16float', sampled: true });
  const envCube = device.createTexture({
    label: 'environment',
    width: ENV_CUBE_SIZE,
    height: ENV_CUBE_SIZE,
    format: 'rgba16float',
    dimension: 'cube',
    mipLevels: ENV_MIP_LEVELS,
    sampled: true,
  });
  const shadow = shadowMapSize(device.supportsCompute);
  const shadowMap = device.createTexture({
    label: 'shadow map',
    width: shadow,
    height: shadow,
    format: 'depth32float',
    renderTarget: true,
    sampled: true,
    compare: true,
  });
  const unoccluded = device.createTexture({ label: 'unoccluded', width: 1, height: 1, format: 'r8unorm', sampled: true });
  device.writeTexture(unoccluded, new Uint8Array([255]));
  return { envBrdf, envCube, shadowMap, unoccluded };
}

function uploadEnvironment(device: GpuDevice, lighting: LightingTextures, environment: Environment): void {
  if (environment.envBrdf.length !== envBrdfFloats || environment.envCube.length !== envCubeFloats) {
    throw new Error('the lighting environment does not have the size of its textures');
  }
  device.writeTexture(lighting.envBrdf, environment.envBrdf);
  let offset = 0;
  for (let level = 0; level < ENV_MIP_LEVELS; level++) {
    const faceFloats = 4 * (ENV_CUBE_SIZE >> level) ** 2;
    for (let face = 0; face < 6; face++) {
      device.writeTexture(lighting.envCube, environment.envCube.subarray(offset, offset + faceFloats), { mipLevel: level, layer: face });
      offset += faceFloats;
    }
  }
}

export class Renderer {
  readonly scene: SceneBuffers;
  readonly stats: RenderStats;
  private readonly passes: FramePass[];
  private readonly frameUniforms: GpuBuffer;
  private readonly lighting: LightingTextures;
  private targets: RenderTargets | null = null;
  private width = 1;
  private height = 1;
  /** Uploads happened since the last frame drawn. */
  private sceneChanged = false;

  constructor(
    private readonly device: GpuDevice,
    private readonly module: EngineModule,
  ) {
    this.scene = new SceneBuffers(device, module);
    this.frameUniforms = device.createBuffer('uniform', FRAME_RECORD_BYTES, 'frame');
    this.lighting = makeLighting(device);
    this.stats = { frames: 0, interactionFrames: 0, skippedFrames: 0, shadowPasses: 0, shadowMapSize: this.lighting.shadowMap.desc.width };
    this.passes = [new ShadowPass(device, this.stats), new OcclusionPass(device), new MainPass(device, module), new ToneMapPass(device)];
  }

  /**
   * Resolves when the renderer can draw: the lighting environment (computed meanwhile, see environment.ts)
   * uploaded and the pipelines built; rejects when one of them failed.
   */
  async ready(environment: Promise<Environment>): Promise<void> {
    uploadEnvironment(this.device, this.lighting, await environment);
    await this.device.pipelinesReady();
  }

  resize(width: number, height: number): void {
    this.width = Math.max(1, width);
    this.height = Math.max(1, height);
    this.device.configureSurface(this.width, this.height);
  }

  /** Uploads what the engine changed (also between frames, so uploads never pile up). */
  sync(): void {
    if (this.scene.sync()) this.sceneChanged = true;
  }

  /**
   * Draws one frame; an interaction frame (interaction true) is the cheaper one drawn while a person
   * drags, and the caller draws a full one when the drag ends.
   */
  render(look: Look, interaction = false): void {
    if (!this.device.acquireSurface()) {
      this.stats.skippedFrames++; // the next render tries again
      return;
    }
    this.sync();
    const raw = this.module.raw;
    const record = this.module.floats(raw.en_frameRecord(this.device.surfaceIsSrgb ? 0 : 1), FRAME_RECORD_BYTES / 4);
    this.device.writeBuffer(this.frameUniforms, 0, record);
    const frame: FrameContext = {
      device: this.device,
      targets: this.ensureTargets(),
      lighting: this.lighting,
      frameUniforms: this.frameUniforms,
      scene: this.scene,
      sceneChanged: this.sceneChanged,
      look,
      products: new Map(),
      interaction,
    };
    this.sceneChanged = false;
    for (const pass of this.passes) pass.encode(frame);
    this.device.present();
    this.stats.frames++;
    if (interaction) this.stats.interactionFrames++;
  }

  destroy(): void {
    this.scene.release();
    this.releaseTargets();
    for (const texture of Object.values(this.lighting)) texture.destroy();
    this.frameUniforms.destroy();
    this.device.destroy();
  }

  private ensureTargets(): RenderTargets {
    if (this.targets && this.targets.width === this.width && this.targets.height === this.height) return this.targets;
    this.releaseTargets();
    const size = { width: this.width, height: this.height };
    const half = { width: Math.max(1, Math.floor(this.width / 2)), height: Math.max(1, Math.floor(this.height / 2)) };
    const device = this.device;
    this.targets = {
      ...size,
      hdrMsaa: device.createTexture({ label: 'hdr msaa', ...size, format: device.hdrFormat, samples: MAIN_PASS_SAMPLES, renderTarget: true }),
      depthMsaa: device.createTexture({ label: 'depth msaa', ...size, format: 'depth32float', samples: MAIN_PASS_SAMPLES, renderTarget: true }),
      hdr: device.createTexture({ label: 'hdr', ...size, format: device.hdrFormat, renderTarget: true, sampled: true }),
      preNormal: device.createTexture({ label: 'pre normal', ...size, format: device.hdrFormat, renderTarget: true, sampled: true }),
      preDepth: device.createTexture({ label: 'pre depth', ...size, format: 'depth32float', renderTarget: true }),
      ssaoRaw: device.createTexture({ label: 'ssao raw', ...half, format: 'r8unorm', renderTarget: true, sampled: true }),
      ssao: device.createTexture({ label: 'ssao', ...half, format: 'r8unorm', renderTarget: true, sampled: true }),
    };
    return this.targets;
  }

  private releaseTargets(): void {
    if (!this.targets) return;
    const { width: _w, height: _h, ...textures } = this.targets;
    for (const texture of Object.values(textures)) texture.destroy();
    this.targets = null;
  }
}
