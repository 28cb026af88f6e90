// The drawing half of the engine: one frame as a list of passes over shared targets.
//
//   main      grid and objects, 4x multisampled into "hdr msaa" with "depth msaa", resolved into "hdr"
//   tone map  "hdr" over the flat background onto the canvas surface
//
// Passes implement FramePass and run in order; the shadow map (before main, when shadows are on and the
// scene changed), the prepass and SSAO (before main) and image-based lighting (textures bound by the
// main pass) join the list without changing the others. Targets are made at the viewport size and made
// again when it changes.
import type { GpuBuffer, GpuDevice, GpuPass, GpuPipeline, GpuTexture } from '../gpu/Gpu';
import type { EngineModule } from '../EngineModule';
import { SceneBuffers } from './SceneBuffers';
import {
  ENV_BRDF_SIZE,
  FRAME_RECORD_BYTES,
  MAIN_PASS_SAMPLES,
  lineShader,
  lineVertexLayout,
  objectShader,
  objectVertexLayout,
  toneMapShader,
} from './shaders';

export interface RenderTargets {
  width: number;
  height: number;
  hdrMsaa: GpuTexture;
  depthMsaa: GpuTexture;
  hdr: GpuTexture;
}

/** What every pass of one frame may read. */
export interface FrameContext {
  device: GpuDevice;
  targets: RenderTargets;
  frameUniforms: GpuBuffer;
  scene: SceneBuffers;
  /** The scene's geometry changed since the last frame (uploads, a new project, a dab). */
  sceneChanged: boolean;
  look: { grid: boolean; ssao: boolean; shadows: boolean };
  /** Textures produced by earlier passes for later ones, by name ("shadow map", "ssao", ...). */
  products: Map<string, GpuTexture>;
}

export interface FramePass {
  readonly name: string;
  encode(frame: FrameContext): void;
}

class MainPass implements FramePass {
  readonly name = 'main';
  private readonly objects: GpuPipeline;
  private readonly lines: GpuPipeline;
  private readonly envBrdf: GpuTexture;
  private readonly grid: GpuBuffer;
  private readonly gridVertexCount: number;

  constructor(device: GpuDevice, module: EngineModule) {
    const depth = { format: 'depth32float', write: true, compare: 'less-equal' } as const;
    this.objects = device.createPipeline({
      label: 'main (physically based)',
      shader: objectShader,
      vertexLayout: objectVertexLayout,
      topology: 'triangles',
      colorFormat: device.hdrFormat,
      blend: 'none',
      depth,
      samples: MAIN_PASS_SAMPLES,
    });
    this.lines = device.createPipeline({
      label: 'lines',
      shader: lineShader,
      vertexLayout: lineVertexLayout,
      topology: 'lines',
      colorFormat: device.hdrFormat,
      blend: 'premultiplied',
      depth: { ...depth, write: false },
      samples: MAIN_PASS_SAMPLES,
    });
    const raw = module.raw;
    this.envBrdf = device.createTexture({
      label: 'envbrdf lut',
      width: ENV_BRDF_SIZE,
      height: ENV_BRDF_SIZE,
      format: 'rg16float',
      sampled: true,
    });
    device.writeTexture(this.envBrdf, module.floats(raw.en_envBrdfLut(), ENV_BRDF_SIZE * ENV_BRDF_SIZE * 2));
    this.gridVertexCount = raw.en_gridVertexCount();
    const gridVertices = module.floats(raw.en_gridVertices(), this.gridVertexCount * 7);
    this.grid = device.createBuffer('vertex', gridVertices.byteLength, 'grid');
    device.writeBuffer(this.grid, 0, gridVertices);
  }

  encode(frame: FrameContext): void {
    const pass: GpuPass = frame.device.beginPass({
      label: 'main',
      color: { target: frame.targets.hdrMsaa, clear: [0, 0, 0, 0], resolveTarget: frame.targets.hdr },
      depth: { target: frame.targets.depthMsaa, clear: 1 },
    });
    if (frame.look.grid) {
      pass.setPipeline(this.lines);
      pass.setUniformBuffer(0, frame.frameUniforms);
      pass.setVertexBuffer(this.grid);
      pass.setIndexBuffer(null);
      pass.draw(this.gridVertexCount);
    }
    pass.setPipeline(this.objects);
    pass.setUniformBuffer(0, frame.frameUniforms);
    pass.setTexture(0, this.envBrdf);
    for (const object of frame.scene.objects) {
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
    const pass = frame.device.beginPass({ label: 'tone map', color: { target: 'surface' } });
    pass.setPipeline(this.pipeline);
    pass.setUniformBuffer(0, frame.frameUniforms);
    pass.setTexture(0, frame.targets.hdr);
    pass.draw(3);
    pass.end();
  }
}

export class Renderer {
  readonly scene: SceneBuffers;
  private readonly passes: FramePass[];
  private readonly frameUniforms: GpuBuffer;
  private targets: RenderTargets | null = null;
  private width = 1;
  private height = 1;

  constructor(
    private readonly device: GpuDevice,
    private readonly module: EngineModule,
  ) {
    this.scene = new SceneBuffers(device, module);
    this.frameUniforms = device.createBuffer('uniform', FRAME_RECORD_BYTES, 'frame');
    this.passes = [new MainPass(device, module), new ToneMapPass(device)];
  }

  resize(width: number, height: number): void {
    this.width = Math.max(1, width);
    this.height = Math.max(1, height);
    this.device.configureSurface(this.width, this.height);
  }

  /** Uploads what the engine changed (also between frames, so uploads never pile up). */
  sync(): boolean {
    return this.scene.sync();
  }

  render(look: { grid: boolean; ssao: boolean; shadows: boolean }): void {
    if (!this.device.acquireSurface()) return; // skipped; the next render tries again
    const sceneChanged = this.sync();
    const raw = this.module.raw;
    const record = this.module.floats(raw.en_frameRecord(this.device.surfaceIsSrgb ? 0 : 1), FRAME_RECORD_BYTES / 4);
    this.device.writeBuffer(this.frameUniforms, 0, record);
    const frame: FrameContext = {
      device: this.device,
      targets: this.ensureTargets(),
      frameUniforms: this.frameUniforms,
      scene: this.scene,
      sceneChanged,
      look,
      products: new Map(),
    };
    for (const pass of this.passes) pass.encode(frame);
    this.device.present();
  }

  destroy(): void {
    this.scene.release();
    this.releaseTargets();
    this.device.destroy();
  }

  private ensureTargets(): RenderTargets {
    if (this.targets && this.targets.width === this.width && this.targets.height === this.height) return this.targets;
    this.releaseTargets();
    const size = { width: this.width, height: this.height };
    this.targets = {
      ...size,
      hdrMsaa: this.device.createTexture({ label: 'hdr msaa', ...size, format: this.device.hdrFormat, samples: MAIN_PASS_SAMPLES, renderTarget: true }),
      depthMsaa: this.device.createTexture({ label: 'depth msaa', ...size, format: 'depth32float', samples: MAIN_PASS_SAMPLES, renderTarget: true }),
      hdr: this.device.createTexture({ label: 'hdr', ...size, format: this.device.hdrFormat, renderTarget: true, sampled: true }),
    };
    return this.targets;
  }

  private releaseTargets(): void {
    if (!this.targets) return;
    this.targets.hdrMsaa.destroy();
    this.targets.depthMsaa.destroy();
    this.targets.hdr.destroy();
    this.targets = null;
  }
}
