// The small GPU abstraction the renderer is written against. It is shaped after WebGPU (explicit passes,
// pipelines that fix all state, uniform buffers and textures bound by slot) so that a WebGPU backend is
// a direct mapping; the WebGL2 backend (gpu/webgl2) emulates it with framebuffers, programs and vertex
// array objects.
//
// Slots: uniform buffer slot s and texture slot s are the s-th entries of the shader's `uniformBlocks` and
// `textures` lists. Shaders carry their source per backend: GLSL ES 3.00 (blocks and samplers found by
// name) and WGSL, where uniform slot s is @group(s) @binding(0) and the textures share the group after
// the uniforms: texture slot t at @binding(2t), its sampler (when its kind has one) at @binding(2t + 1).

export type BackendName = 'Gl' | 'BrowserWebGpu';

export type TextureFormat = 'rgba16float' | 'rgba8unorm' | 'rg16float' | 'r8unorm' | 'depth32float';

export interface TextureDesc {
  label: string;
  width: number;
  height: number;
  format: TextureFormat;
  /** 4 for multisampled render targets (never sampled directly, resolved instead). */
  samples?: 1 | 4;
  renderTarget?: boolean;
  sampled?: boolean;
  /** 'cube': six square layers in the order +X, -X, +Y, -Y, +Z, -Z. Default '2d'. */
  dimension?: '2d' | 'cube';
  /** Mip levels, each half the size of the one before. Default 1. */
  mipLevels?: number;
  /** A depth texture read through a less-or-equal comparison sampler (a shadow map). */
  compare?: boolean;
}

/** Where writeTexture writes: one mip level of one layer (cube face). */
export interface TextureRegion {
  mipLevel?: number;
  layer?: number;
}

export interface GpuTexture {
  readonly desc: TextureDesc;
  destroy(): void;
}

export type BufferUsage = 'vertex' | 'index' | 'uniform';

export interface GpuBuffer {
  readonly usage: BufferUsage;
  readonly size: number;
  destroy(): void;
}

export interface VertexAttribute {
  location: number;
  /** Byte offset inside one vertex. */
  offset: number;
  components: 2 | 3 | 4;
}

export interface VertexLayout {
  stride: number;
  attributes: VertexAttribute[];
}

/**
 * How a shader reads a texture slot: 'filtered' a 2D float texture through the linear sampler, 'cube' a
 * cube texture through the linear sampler with linear mip filtering, 'shadow' a depth texture through
 * the comparison sampler, 'texel' a 2D float texture read texel by texel (no sampler).
 */
export type TextureBindingKind = 'filtered' | 'cube' | 'shadow' | 'texel';

export interface TextureBinding {
  /** The sampler's name in GLSL. */
  name: string;
  kind: TextureBindingKind;
}

export interface ShaderSource {
  label: string;
  glsl: { vertex: string; fragment: string };
  /** WGSL module with `vs_main` and (unless the pipeline is depth-only) `fs_main`. */
  wgsl: string;
  /** Uniform block names by slot. */
  uniformBlocks: string[];
  /** Sampled textures by slot. */
  textures: TextureBinding[];
}

export interface DepthState {
  format: 'depth32float';
  write: boolean;
  compare: 'less-equal' | 'always';
  bias?: { constant: number; slopeScale: number };
}

export interface PipelineDesc {
  label: string;
  shader: ShaderSource;
  /** Absent for pipelines that make their vertices in the vertex stage. */
  vertexLayout?: VertexLayout;
  topology: 'triangles' | 'lines';
  /** Absent for depth-only pipelines. */
  colorFormat?: TextureFormat | 'surface';
  blend: 'none' | 'premultiplied';
  depth?: DepthState;
  samples: 1 | 4;
}

export interface GpuPipeline {
  readonly desc: PipelineDesc;
}

export interface PassDesc {
  label: string;
  color?: { target: GpuTexture | 'surface'; clear?: readonly [number, number, number, number]; resolveTarget?: GpuTexture };
  depth?: { target: GpuTexture; clear?: number };
}

export interface GpuPass {
  setPipeline(pipeline: GpuPipeline): void;
  setUniformBuffer(slot: number, buffer: GpuBuffer): void;
  setTexture(slot: number, texture: GpuTexture): void;
  setVertexBuffer(buffer: GpuBuffer): void;
  setIndexBuffer(buffer: GpuBuffer | null): void;
  draw(vertexCount: number, firstVertex?: number): void;
  /** 32-bit indices. */
  drawIndexed(indexCount: number): void;
  /** Resolves a multisampled colour target into its resolve target. */
  end(): void;
}

export interface GpuDevice {
  readonly backend: BackendName;
  /** What the graphics interface reports about the adapter. */
  readonly adapterName: string;
  /** Whether compute shaders exist (not under WebGL2); chooses the shadow map size and limits. */
  readonly supportsCompute: boolean;
  /** Whether writing to the surface encodes sRGB by itself; when not, the tone-map pass encodes. */
  readonly surfaceIsSrgb: boolean;
  /** The best floating-point colour format that can be rendered to. */
  readonly hdrFormat: TextureFormat;

  createBuffer(usage: BufferUsage, size: number, label: string): GpuBuffer;
  /** Copies data (a view, typically into the engine module's memory) to buffer at byteOffset. */
  writeBuffer(buffer: GpuBuffer, byteOffset: number, data: ArrayBufferView): void;
  createTexture(desc: TextureDesc): GpuTexture;
  /**
   * One whole mip level of one layer (level 0 of layer 0 by default): tightly packed texels of the
   * texture's format, rows from the first row (v = 0) on; float formats take 32-bit floats.
   */
  writeTexture(texture: GpuTexture, data: ArrayBufferView, region?: TextureRegion): void;
  /**
   * Starts making a pipeline; its shaders may still compile when this returns (in parallel with the
   * others where the backend offers it). A pipeline whose shaders fail reports it at the latest by
   * pipelinesReady, or at its first use.
   */
  createPipeline(desc: PipelineDesc): GpuPipeline;
  /**
   * Resolves when every pipeline made so far can be drawn with, without holding up the page meanwhile
   * where the backend can tell; rejects with the first pipeline that failed.
   */
  pipelinesReady(): Promise<void>;

  /** Sets the drawing surface's size in device pixels. */
  configureSurface(width: number, height: number): void;
  /** Gets the surface image for this frame; false when the frame must be skipped. */
  acquireSurface(): boolean;
  beginPass(desc: PassDesc): GpuPass;
  /** Hands the frame over (submits queued work where the backend queues it). */
  present(): void;
  /**
   * The surface image of the frame just drawn, as RGBA bytes, rows from the top. Must be called in the
   * same task as the frame (before the browser takes the image). For tests and screenshots.
   */
  readSurface(): Promise<SurfaceImage>;
  /** Errors the graphics interface reported since the last call (validation errors, GL error codes). */
  takeErrors(): string[];
  /** Whether the device is gone (its context or device was lost); it draws nothing from then on. */
  isLost(): boolean;
  /** Calls the listener once when the device is lost, unless destroy ended it first. */
  onLost(listener: (reason: string) => void): void;
  destroy(): void;
}

export interface SurfaceImage {
  width: number;
  height: number;
  rgba: Uint8Array;
}
