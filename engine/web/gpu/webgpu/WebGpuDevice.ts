// The WebGPU backend of the GPU abstraction: a direct mapping. One command encoder collects a frame's
// passes and is submitted by present; uniform slot s is bind group s, the textures (each with its
// sampler) the group after the uniforms. Bind group layouts are made from the shader's slot lists (so
// equal lists share a layout) and bind groups are kept per combination of resources, so a frame makes
// none once the scene has been drawn.
import type {
  BufferUsage,
  GpuBuffer,
  GpuDevice,
  GpuPass,
  GpuPipeline,
  GpuTexture,
  PassDesc,
  PipelineDesc,
  ShaderSource,
  SurfaceImage,
  TextureBindingKind,
  TextureDesc,
  TextureFormat,
  TextureRegion,
} from '../Gpu';

// The WebGPU flag values (fixed by the WebGPU interface; the browser's flag objects have no declarations
// in TypeScript's library).
const BUFFER_USAGE = { MAP_READ: 0x1, COPY_SRC: 0x4, COPY_DST: 0x8, INDEX: 0x10, VERTEX: 0x20, UNIFORM: 0x40 } as const;
const TEXTURE_USAGE = { COPY_SRC: 0x1, COPY_DST: 0x2, TEXTURE_BINDING: 0x4, RENDER_ATTACHMENT: 0x10 } as const;
const SHADER_STAGE = { VERTEX: 0x1, FRAGMENT: 0x2 } as const;
const MAP_MODE = { READ: 0x1 } as const;

class WgpuBuffer implements GpuBuffer {
  constructor(
    readonly usage: BufferUsage,
    readonly size: number,
    readonly buffer: GPUBuffer,
    readonly id: number,
    private readonly onDestroy: (id: number) => void,
  ) {}
  destroy(): void {
    this.onDestroy(this.id);
    this.buffer.destroy();
  }
}

class WgpuTexture implements GpuTexture {
  constructor(
    readonly desc: TextureDesc,
    readonly texture: GPUTexture,
    readonly view: GPUTextureView,
    readonly id: number,
    private readonly onDestroy: (id: number) => void,
  ) {}
  destroy(): void {
    this.onDestroy(this.id);
    this.texture.destroy();
  }
}

class WgpuPipeline implements GpuPipeline {
  constructor(
    readonly desc: PipelineDesc,
    readonly pipeline: GPURenderPipeline,
    /** One layout per uniform slot, then the textures' layout (when there are textures). */
    readonly groupLayouts: Array<{ layout: GPUBindGroupLayout; key: string }>,
  ) {}
}

/** The first sRGB format offered, else the first offered. */
export function chooseSurfaceFormat(offered: readonly GPUTextureFormat[]): GPUTextureFormat {
  const format = offered.find((f) => f.endsWith('-srgb')) ?? offered[0];
  if (!format) throw new Error('the canvas offers no surface format');
  return format;
}

/** 32-bit floats to IEEE half floats (round to nearest even), for writes into 16-bit float textures. */
export function toHalfFloats(values: Float32Array): Uint16Array {
  const out = new Uint16Array(values.length);
  const f32 = new Float32Array(1);
  const u32 = new Uint32Array(f32.buffer);
  for (let i = 0; i < values.length; i++) {
    f32[0] = values[i] ?? 0;
    const x = u32[0] ?? 0;
    const sign = (x >>> 16) & 0x8000;
    const exponent = (x >>> 23) & 0xff;
    let mantissa = x & 0x7fffff;
    if (exponent === 0xff) {
      out[i] = sign | 0x7c00 | (mantissa ? 0x200 : 0);
      continue;
    }
    const e = exponent - 127 + 15;
    if (e >= 0x1f) {
      out[i] = sign | 0x7c00;
      continue;
    }
    if (e <= 0) {
      if (e < -10) {
        out[i] = sign;
        continue;
      }
      mantissa |= 0x800000;
      const shift = 14 - e;
      let half = mantissa >>> shift;
      const rest = mantissa & ((1 << shift) - 1);
      const halfway = 1 << (shift - 1);
      if (rest > halfway || (rest === halfway && half & 1)) half++;
      out[i] = sign | half;
      continue;
    }
    let half = (e << 10) | (mantissa >>> 13);
    const rest = mantissa & 0x1fff;
    if (rest > 0x1000 || (rest === 0x1000 && half & 1)) half++; // a carry rounds up into the exponent
    out[i] = sign | half;
  }
  return out;
}

function gpuFormat(format: TextureFormat): GPUTextureFormat {
  return format;
}

const bytesPerTexel: Record<TextureFormat, number> = {
  rgba16float: 8,
  rgba8unorm: 4,
  rg16float: 4,
  r8unorm: 1,
  depth32float: 4,
};

function textureLayoutEntries(kinds: readonly TextureBindingKind[]): GPUBindGroupLayoutEntry[] {
  const visibility = SHADER_STAGE.VERTEX | SHADER_STAGE.FRAGMENT;
  const entries: GPUBindGroupLayoutEntry[] = [];
  kinds.forEach((kind, t) => {
    switch (kind) {
      case 'filtered':
        entries.push({ binding: 2 * t, visibility, texture: { sampleType: 'float' } });
        entries.push({ binding: 2 * t + 1, visibility, sampler: { type: 'filtering' } });
        break;
      case 'cube':
        entries.push({ binding: 2 * t, visibility, texture: { sampleType: 'float', viewDimension: 'cube' } });
        entries.push({ binding: 2 * t + 1, visibility, sampler: { type: 'filtering' } });
        break;
      case 'shadow':
        entries.push({ binding: 2 * t, visibility, texture: { sampleType: 'depth' } });
        entries.push({ binding: 2 * t + 1, visibility, sampler: { type: 'comparison' } });
        break;
      case 'texel':
        entries.push({ binding: 2 * t, visibility, texture: { sampleType: 'unfilterable-float' } });
        break;
    }
  });
  return entries;
}

export class WebGpuDevice implements GpuDevice {
  readonly backend = 'BrowserWebGpu' as const;
  readonly hdrFormat: TextureFormat = 'rgba16float';
  readonly surfaceIsSrgb: boolean;
  readonly supportsCompute: boolean;
  readonly adapterName: string;

  private nextId = 1;
  private encoder: GPUCommandEncoder | null = null;
  private surfaceTexture: GPUTexture | null = null;
  private lost = false;
  private destroyed = false;
  private lostListener: ((reason: string) => void) | null = null;
  private errors: string[] = [];
  private readonly layouts = new Map<string, GPUBindGroupLayout>();
  private readonly bindGroups = new Map<string, GPUBindGroup>();
  private readonly linear: GPUSampler;
  private readonly comparison: GPUSampler;
  private configuration: GPUCanvasConfiguration;

  /**
   * Creates the device on a canvas: the high-performance adapter without a software fallback, the
   * default limits with the adapter's texture sizes. Throws when there is no adapter or no device.
   */
  static async create(canvas: HTMLCanvasElement | OffscreenCanvas): Promise<WebGpuDevice> {
    const gpu = navigator.gpu;
    if (!gpu) throw new Error('WebGPU is not available in this browser');
    const adapter = await gpu.requestAdapter({ powerPreference: 'high-performance', forceFallbackAdapter: false });
    if (!adapter) throw new Error('no WebGPU adapter for the canvas');
    const supportsCompute = adapter.limits.maxComputeInvocationsPerWorkgroup > 0;
    const device = await adapter.requestDevice({
      label: 'glyptane',
      requiredLimits: {
        maxTextureDimension1D: adapter.limits.maxTextureDimension1D,
        maxTextureDimension2D: adapter.limits.maxTextureDimension2D,
        maxTextureDimension3D: adapter.limits.maxTextureDimension3D,
      },
    });
    const context = canvas.getContext('webgpu') as GPUCanvasContext | null;
    if (!context) throw new Error('WebGPU cannot draw on this canvas');
    const info = adapter.info;
    const name = [info.vendor, info.architecture, info.device, info.description].filter((part) => part).join(' ');
    return new WebGpuDevice(device, context, chooseSurfaceFormat([gpu.getPreferredCanvasFormat()]), supportsCompute, name || 'unknown');
  }

  private constructor(
    readonly device: GPUDevice,
    private readonly context: GPUCanvasContext,
    readonly surfaceFormat: GPUTextureFormat,
    supportsCompute: boolean,
    adapterName: string,
  ) {
    this.supportsCompute = supportsCompute;
    this.adapterName = adapterName;
    this.surfaceIsSrgb = surfaceFormat.endsWith('-srgb');
    this.linear = device.createSampler({
      label: 'linear',
      magFilter: 'linear',
      minFilter: 'linear',
      mipmapFilter: 'linear',
      addressModeU: 'clamp-to-edge',
      addressModeV: 'clamp-to-edge',
      addressModeW: 'clamp-to-edge',
    });
    this.comparison = device.createSampler({ label: 'comparison', compare: 'less-equal', magFilter: 'linear', minFilter: 'linear' });
    this.configuration = {
      device,
      format: surfaceFormat,
      alphaMode: 'opaque',
      // copies out of the surface serve readSurface
      usage: TEXTURE_USAGE.RENDER_ATTACHMENT | TEXTURE_USAGE.COPY_SRC,
    };
    device.addEventListener('uncapturederror', (event) => {
      this.errors.push((event as GPUUncapturedErrorEvent).error.message);
    });
    void device.lost.then((info) => {
      this.lost = true;
      this.errors.push(`device lost: ${info.message}`);
      const listener = this.lostListener;
      this.lostListener = null;
      if (!this.destroyed) listener?.(`the WebGPU device was lost (${info.reason}${info.message ? `: ${info.message}` : ''})`);
    });
  }

  createBuffer(usage: BufferUsage, size: number, label: string): GpuBuffer {
    const flags =
      usage === 'vertex' ? BUFFER_USAGE.VERTEX : usage === 'index' ? BUFFER_USAGE.INDEX : BUFFER_USAGE.UNIFORM;
    const buffer = this.device.createBuffer({ label, size: Math.max(16, Math.ceil(size / 4) * 4), usage: flags | BUFFER_USAGE.COPY_DST });
    return new WgpuBuffer(usage, size, buffer, this.nextId++, (id) => this.forget(id));
  }

  writeBuffer(buffer: GpuBuffer, byteOffset: number, data: ArrayBufferView): void {
    const b = buffer as WgpuBuffer;
    // writes are whole 4-byte words; vertex ranges and records always are
    this.device.queue.writeBuffer(b.buffer, byteOffset, data.buffer as ArrayBuffer, data.byteOffset, data.byteLength);
  }

  createTexture(desc: TextureDesc): GpuTexture {
    const cube = desc.dimension === 'cube';
    let usage = 0;
    if (desc.renderTarget) usage |= TEXTURE_USAGE.RENDER_ATTACHMENT;
    if (desc.sampled) usage |= TEXTURE_USAGE.TEXTURE_BINDING | TEXTURE_USAGE.COPY_DST;
    const texture = this.device.createTexture({
      label: desc.label,
      size: { width: Math.max(1, desc.width), height: Math.max(1, desc.height), depthOrArrayLayers: cube ? 6 : 1 },
      format: gpuFormat(desc.format),
      mipLevelCount: desc.mipLevels ?? 1,
      sampleCount: desc.samples ?? 1,
      usage,
    });
    const view = texture.createView({ dimension: cube ? 'cube' : '2d' });
    return new WgpuTexture(desc, texture, view, this.nextId++, (id) => this.forget(id));
  }

  writeTexture(texture: GpuTexture, data: ArrayBufferView, region: TextureRegion = {}): void {
    const t = texture as WgpuTexture;
    const level = region.mipLevel ?? 0;
    const width = Math.max(1, t.desc.width >> level);
    const height = Math.max(1, t.desc.height >> level);
    const halves = t.desc.format.endsWith('16float') && data instanceof Float32Array;
    const bytes = halves ? toHalfFloats(data) : data;
    this.device.queue.writeTexture(
      { texture: t.texture, mipLevel: level, origin: { x: 0, y: 0, z: region.layer ?? 0 } },
      bytes.buffer as ArrayBuffer,
      { offset: bytes.byteOffset, bytesPerRow: width * bytesPerTexel[t.desc.format], rowsPerImage: height },
      { width, height, depthOrArrayLayers: 1 },
    );
  }

  // WebGPU compiles pipelines on the device's own timeline; the first draw with one waits for it there
  pipelinesReady(): Promise<void> {
    return Promise.resolve();
  }

  createPipeline(desc: PipelineDesc): GpuPipeline {
    const module = this.device.createShaderModule({ label: desc.shader.label, code: desc.shader.wgsl });
    const groupLayouts = this.groupLayoutsOf(desc.shader);
    const layout = this.device.createPipelineLayout({ label: desc.label, bindGroupLayouts: groupLayouts.map((g) => g.layout) });
    const blend: GPUBlendState | undefined =
      desc.blend === 'premultiplied'
        ? {
            color: { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' },
            alpha: { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' },
          }
        : undefined;
    const colorFormat = desc.colorFormat === 'surface' ? this.surfaceFormat : desc.colorFormat;
    const pipeline = this.device.createRenderPipeline({
      label: desc.label,
      layout,
      vertex: {
        module,
        entryPoint: 'vs_main',
        buffers: desc.vertexLayout
          ? [
              {
                arrayStride: desc.vertexLayout.stride,
                attributes: desc.vertexLayout.attributes.map((a) => ({
                  shaderLocation: a.location,
                  offset: a.offset,
                  format: `float32x${a.components}` as GPUVertexFormat,
                })),
              },
            ]
          : [],
      },
      fragment: colorFormat ? { module, entryPoint: 'fs_main', targets: [blend ? { format: colorFormat, blend } : { format: colorFormat }] } : undefined,
      primitive: { topology: desc.topology === 'lines' ? 'line-list' : 'triangle-list', cullMode: 'none', frontFace: 'ccw' },
      depthStencil: desc.depth
        ? {
            format: desc.depth.format,
            depthWriteEnabled: desc.depth.write,
            depthCompare: desc.depth.compare === 'less-equal' ? 'less-equal' : 'always',
            depthBias: desc.depth.bias?.constant ?? 0,
            depthBiasSlopeScale: desc.depth.bias?.slopeScale ?? 0,
            depthBiasClamp: 0,
          }
        : undefined,
      multisample: { count: desc.samples },
    });
    return new WgpuPipeline(desc, pipeline, groupLayouts);
  }

  configureSurface(width: number, height: number): void {
    const canvas = this.context.canvas;
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    this.context.configure(this.configuration);
  }

  acquireSurface(): boolean {
    this.surfaceTexture = null;
    if (this.lost) return false;
    try {
      this.surfaceTexture = this.context.getCurrentTexture();
    } catch {
      // the surface is unconfigured or its image cannot be had: configure it again and skip this frame
      try {
        this.context.configure(this.configuration);
      } catch {
        // skipped all the same; the next frame tries again
      }
      return false;
    }
    this.encoder = this.device.createCommandEncoder({ label: 'frame' });
    return true;
  }

  beginPass(desc: PassDesc): GpuPass {
    if (!this.encoder) this.encoder = this.device.createCommandEncoder({ label: 'frame' });
    const color = desc.color;
    let colorAttachments: GPURenderPassColorAttachment[] = [];
    if (color) {
      const view =
        color.target === 'surface'
          ? (this.surfaceTexture ?? this.context.getCurrentTexture()).createView()
          : (color.target as WgpuTexture).view;
      colorAttachments = [
        {
          view,
          resolveTarget: color.resolveTarget ? (color.resolveTarget as WgpuTexture).view : undefined,
          clearValue: color.clear ? [...color.clear] : [0, 0, 0, 1],
          loadOp: color.clear || color.target === 'surface' ? 'clear' : 'load',
          // a resolved multisampled target is not needed after the pass
          storeOp: color.resolveTarget ? 'discard' : 'store',
        },
      ];
    }
    const depth = desc.depth;
    const pass = this.encoder.beginRenderPass({
      label: desc.label,
      colorAttachments,
      depthStencilAttachment: depth
        ? {
            view: (depth.target as WgpuTexture).view,
            depthClearValue: depth.clear ?? 1,
            depthLoadOp: depth.clear !== undefined ? 'clear' : 'load',
            depthStoreOp: 'store',
          }
        : undefined,
    });
    return new WgpuPass(this, pass);
  }

  present(): void {
    if (this.encoder) this.device.queue.submit([this.encoder.finish()]);
    this.encoder = null;
  }

  async readSurface(): Promise<SurfaceImage> {
    const texture = this.surfaceTexture ?? this.context.getCurrentTexture();
    const { width, height } = texture;
    const bytesPerRow = Math.ceil((width * 4) / 256) * 256;
    const buffer = this.device.createBuffer({ label: 'surface copy', size: bytesPerRow * height, usage: BUFFER_USAGE.COPY_DST | BUFFER_USAGE.MAP_READ });
    const encoder = this.device.createCommandEncoder({ label: 'surface copy' });
    encoder.copyTextureToBuffer({ texture }, { buffer, bytesPerRow, rowsPerImage: height }, { width, height });
    this.device.queue.submit([encoder.finish()]);
    await buffer.mapAsync(MAP_MODE.READ);
    const padded = new Uint8Array(buffer.getMappedRange());
    const rgba = new Uint8Array(width * height * 4);
    const bgra = texture.format.startsWith('bgra');
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const from = y * bytesPerRow + x * 4;
        const to = (y * width + x) * 4;
        rgba[to] = padded[from + (bgra ? 2 : 0)] ?? 0;
        rgba[to + 1] = padded[from + 1] ?? 0;
        rgba[to + 2] = padded[from + (bgra ? 0 : 2)] ?? 0;
        rgba[to + 3] = padded[from + 3] ?? 0;
      }
    }
    buffer.unmap();
    buffer.destroy();
    return { width, height, rgba };
  }

  takeErrors(): string[] {
    return this.errors.splice(0);
  }

  isLost(): boolean {
    return this.lost;
  }

  onLost(listener: (reason: string) => void): void {
    this.lostListener = listener;
  }

  destroy(): void {
    this.destroyed = true;
    this.bindGroups.clear();
    this.context.unconfigure();
    this.device.destroy();
  }

  // --- used by WgpuPass ---

  bindGroup(layout: { layout: GPUBindGroupLayout; key: string }, entries: GPUBindGroupEntry[], resourceKey: string): GPUBindGroup {
    const key = `${layout.key}|${resourceKey}`;
    let group = this.bindGroups.get(key);
    if (!group) {
      group = this.device.createBindGroup({ layout: layout.layout, entries });
      this.bindGroups.set(key, group);
    }
    return group;
  }

  /** Forgets the bind groups that name a destroyed resource. */
  forget(id: number): void {
    const tag = `#${id}#`;
    for (const key of this.bindGroups.keys()) if (key.includes(tag)) this.bindGroups.delete(key);
  }

  samplerFor(kind: TextureBindingKind): GPUSampler {
    return kind === 'shadow' ? this.comparison : this.linear;
  }

  private groupLayoutsOf(shader: ShaderSource): Array<{ layout: GPUBindGroupLayout; key: string }> {
    const groups: Array<{ key: string; entries: GPUBindGroupLayoutEntry[] }> = shader.uniformBlocks.map(() => ({
      key: 'uniform',
      entries: [{ binding: 0, visibility: SHADER_STAGE.VERTEX | SHADER_STAGE.FRAGMENT, buffer: { type: 'uniform' } }],
    }));
    if (shader.textures.length) {
      const kinds = shader.textures.map((t) => t.kind);
      groups.push({ key: `textures:${kinds.join(',')}`, entries: textureLayoutEntries(kinds) });
    }
    return groups.map(({ key, entries }) => {
      let layout = this.layouts.get(key);
      if (!layout) {
        layout = this.device.createBindGroupLayout({ label: key, entries });
        this.layouts.set(key, layout);
      }
      return { layout, key };
    });
  }
}

class WgpuPass implements GpuPass {
  private pipeline: WgpuPipeline | null = null;
  private readonly uniforms: Array<WgpuBuffer | undefined> = [];
  private readonly textures: Array<WgpuTexture | undefined> = [];
  /** Groups whose resources changed since they were last set. */
  private dirty = new Set<number>();
  private vertex: WgpuBuffer | null = null;
  private index: WgpuBuffer | null = null;

  constructor(
    private readonly device: WebGpuDevice,
    private readonly pass: GPURenderPassEncoder,
  ) {}

  setPipeline(pipeline: GpuPipeline): void {
    const p = pipeline as WgpuPipeline;
    this.pipeline = p;
    this.pass.setPipeline(p.pipeline);
    this.dirty = new Set(p.groupLayouts.map((_, g) => g));
  }

  setUniformBuffer(slot: number, buffer: GpuBuffer): void {
    if (this.uniforms[slot] === buffer) return;
    this.uniforms[slot] = buffer as WgpuBuffer;
    this.dirty.add(slot);
  }

  setTexture(slot: number, texture: GpuTexture): void {
    if (this.textures[slot] === texture) return;
    this.textures[slot] = texture as WgpuTexture;
    if (this.pipeline) this.dirty.add(this.pipeline.desc.shader.uniformBlocks.length);
  }

  setVertexBuffer(buffer: GpuBuffer): void {
    this.vertex = buffer as WgpuBuffer;
  }

  setIndexBuffer(buffer: GpuBuffer | null): void {
    this.index = buffer as WgpuBuffer | null;
  }

  draw(vertexCount: number, firstVertex = 0): void {
    this.prepare(false);
    this.pass.draw(vertexCount, 1, firstVertex, 0);
  }

  drawIndexed(indexCount: number): void {
    this.prepare(true);
    this.pass.drawIndexed(indexCount);
  }

  end(): void {
    this.pass.end();
  }

  private prepare(indexed: boolean): void {
    const p = this.pipeline;
    if (!p) throw new Error('draw without a pipeline');
    const shader = p.desc.shader;
    const uniformCount = shader.uniformBlocks.length;
    for (const g of this.dirty) {
      const layout = p.groupLayouts[g];
      if (!layout) continue;
      if (g < uniformCount) {
        const buffer = this.uniforms[g];
        if (!buffer) throw new Error(`${shader.label}: uniform slot ${g} is not set`);
        this.pass.setBindGroup(g, this.device.bindGroup(layout, [{ binding: 0, resource: { buffer: buffer.buffer } }], `#${buffer.id}#`));
      } else {
        const entries: GPUBindGroupEntry[] = [];
        let key = '';
        shader.textures.forEach(({ kind }, t) => {
          const texture = this.textures[t];
          if (!texture) throw new Error(`${shader.label}: texture slot ${t} is not set`);
          entries.push({ binding: 2 * t, resource: texture.view });
          if (kind !== 'texel') entries.push({ binding: 2 * t + 1, resource: this.device.samplerFor(kind) });
          key += `#${texture.id}#`;
        });
        this.pass.setBindGroup(g, this.device.bindGroup(layout, entries, key));
      }
    }
    this.dirty.clear();
    if (this.vertex && p.desc.vertexLayout) this.pass.setVertexBuffer(0, this.vertex.buffer);
    if (indexed && this.index) this.pass.setIndexBuffer(this.index.buffer, 'uint32');
  }
}
