// The WebGL2 backend of the GPU abstraction. Multisampled targets are renderbuffers (resolved by a
// framebuffer blit when a pass ends), other targets textures; framebuffers are made per combination of
// targets and kept; a pipeline is a linked program plus the fixed state it sets; vertex array objects
// are made per (layout, vertex buffer, index buffer) and dropped with their buffers. Sampling state lives
// on the texture: linear filtering (with linear mip filtering when it has mips), or the less-or-equal
// depth comparison with linear filtering for shadow maps.
import type {
  BufferUsage,
  GpuBuffer,
  GpuDevice,
  GpuPass,
  GpuPipeline,
  GpuTexture,
  PassDesc,
  PipelineDesc,
  SurfaceImage,
  TextureDesc,
  TextureFormat,
  TextureRegion,
  VertexLayout,
} from '../Gpu';

class GlBuffer implements GpuBuffer {
  readonly id: number;
  constructor(
    readonly usage: BufferUsage,
    readonly size: number,
    readonly handle: WebGLBuffer,
    private readonly onDestroy: (buffer: GlBuffer) => void,
    id: number,
  ) {
    this.id = id;
  }
  destroy(): void {
    this.onDestroy(this);
  }
}

class GlTexture implements GpuTexture {
  constructor(
    readonly desc: TextureDesc,
    readonly texture: WebGLTexture | null,
    readonly renderbuffer: WebGLRenderbuffer | null,
    private readonly onDestroy: (texture: GlTexture) => void,
    readonly id: number,
  ) {}
  destroy(): void {
    this.onDestroy(this);
  }
}

class GlPipeline implements GpuPipeline {
  /** the shaders until the program is found linked (their logs tell why it failed) */
  shaders: [WebGLShader, WebGLShader] | null;
  constructor(
    readonly desc: PipelineDesc,
    readonly program: WebGLProgram,
    readonly layoutKey: string,
    shaders: [WebGLShader, WebGLShader],
  ) {
    this.shaders = shaders;
  }
}

interface FormatInfo {
  internal: number;
  format: number;
  type: number;
}

function formatInfo(gl: WebGL2RenderingContext, format: TextureFormat): FormatInfo {
  switch (format) {
    case 'rgba16float':
      return { internal: gl.RGBA16F, format: gl.RGBA, type: gl.FLOAT };
    case 'rgba8unorm':
      return { internal: gl.RGBA8, format: gl.RGBA, type: gl.UNSIGNED_BYTE };
    case 'rg16float':
      return { internal: gl.RG16F, format: gl.RG, type: gl.FLOAT };
    case 'r8unorm':
      return { internal: gl.R8, format: gl.RED, type: gl.UNSIGNED_BYTE };
    case 'depth32float':
      return { internal: gl.DEPTH_COMPONENT32F, format: gl.DEPTH_COMPONENT, type: gl.FLOAT };
  }
}

// Compiling is only started here: asking for its status at once would make the page wait for each shader
// in turn, where the driver can compile them all while the page goes on (in parallel, with
// KHR_parallel_shader_compile).
function compile(gl: WebGL2RenderingContext, type: number, source: string, label: string): WebGLShader {
  const shader = gl.createShader(type);
  if (!shader) throw new Error(`${label}: could not create a shader`);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return shader;
}

/** KHR_parallel_shader_compile's query: true once a program has been compiled and linked, or has failed. */
const COMPLETION_STATUS_KHR = 0x91b1;

export class GlDevice implements GpuDevice {
  readonly backend = 'Gl' as const;
  readonly supportsCompute = false;
  readonly surfaceIsSrgb = false; // the default framebuffer of WebGL2 takes encoded values
  readonly adapterName: string;
  readonly hdrFormat: TextureFormat;

  private nextId = 1;
  private readonly framebuffers = new Map<string, WebGLFramebuffer>();
  private readonly vertexArrays = new Map<string, { vao: WebGLVertexArrayObject; buffers: number[] }>();
  private readonly layouts = new Map<string, VertexLayout>();
  private readonly programs: WebGLProgram[] = [];
  /** pipelines not yet found linked */
  private readonly unfinished: GlPipeline[] = [];
  private readonly parallelCompile: boolean;
  private readonly maxSamples: number;
  /** framebuffers whose completeness takeErrors has not looked at yet, by key */
  private readonly unchecked: string[] = [];
  private lostListener: ((reason: string) => void) | null = null;
  // A lost context is given back only to a page that asks for it by preventing the event's default; the
  // context restored is a new one to the device (every object of the old one is gone), so the engine
  // makes a new device on it (GlDevice.whenRestored).
  private readonly contextLost = (event: Event) => {
    event.preventDefault();
    const listener = this.lostListener;
    this.lostListener = null;
    listener?.('the WebGL2 context was lost');
  };

  /** Creates the device on a canvas, or throws when WebGL2 is not available there. */
  static create(canvas: HTMLCanvasElement | OffscreenCanvas): GlDevice {
    const gl = canvas.getContext('webgl2', {
      alpha: false,
      antialias: false,
      depth: false,
      stencil: false,
      premultipliedAlpha: true,
      preserveDrawingBuffer: false,
      powerPreference: 'high-performance',
    }) as WebGL2RenderingContext | null;
    if (!gl) throw new Error('WebGL2 is not available on this canvas');
    return new GlDevice(gl, canvas);
  }

  private constructor(
    readonly gl: WebGL2RenderingContext,
    private readonly canvas: HTMLCanvasElement | OffscreenCanvas,
  ) {
    const floatTargets = gl.getExtension('EXT_color_buffer_float') !== null;
    this.hdrFormat = floatTargets ? 'rgba16float' : 'rgba8unorm';
    const debug = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = debug ? gl.getParameter(debug.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
    this.adapterName = String(renderer ?? 'unknown');
    this.parallelCompile = gl.getExtension('KHR_parallel_shader_compile') !== null;
    this.maxSamples = gl.getParameter(gl.MAX_SAMPLES) as number;
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    canvas.addEventListener('webglcontextlost', this.contextLost);
  }

  /**
   * Resolves when the canvas's lost WebGL2 context has been given back (at once when it is not lost);
   * rejects when that has not happened within the time given.
   */
  static whenRestored(canvas: HTMLCanvasElement | OffscreenCanvas, timeoutMilliseconds: number): Promise<void> {
    const gl = canvas.getContext('webgl2') as WebGL2RenderingContext | null;
    if (gl && !gl.isContextLost()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const restored = () => {
        clearTimeout(timer);
        resolve();
      };
      const timer = setTimeout(() => {
        canvas.removeEventListener('webglcontextrestored', restored);
        reject(new Error(`the WebGL2 context was not given back within ${timeoutMilliseconds} ms`));
      }, timeoutMilliseconds);
      canvas.addEventListener('webglcontextrestored', restored, { once: true });
    });
  }

  createBuffer(usage: BufferUsage, size: number, label: string): GpuBuffer {
    const gl = this.gl;
    const handle = gl.createBuffer();
    if (!handle) throw new Error(`${label}: could not create a buffer`);
    const target = this.target(usage);
    if (usage === 'index') gl.bindVertexArray(null); // the element binding belongs to the bound VAO
    gl.bindBuffer(target, handle);
    gl.bufferData(target, Math.max(size, 4), usage === 'uniform' ? gl.DYNAMIC_DRAW : gl.STATIC_DRAW);
    gl.bindBuffer(target, null);
    return new GlBuffer(usage, size, handle, (b) => this.destroyBuffer(b), this.nextId++);
  }

  writeBuffer(buffer: GpuBuffer, byteOffset: number, data: ArrayBufferView): void {
    const gl = this.gl;
    const b = buffer as GlBuffer;
    const target = this.target(b.usage);
    if (b.usage === 'index') gl.bindVertexArray(null);
    gl.bindBuffer(target, b.handle);
    gl.bufferSubData(target, byteOffset, new Uint8Array(data.buffer, data.byteOffset, data.byteLength));
    gl.bindBuffer(target, null);
  }

  createTexture(desc: TextureDesc): GpuTexture {
    const gl = this.gl;
    const info = formatInfo(gl, desc.format);
    const width = Math.max(1, desc.width);
    const height = Math.max(1, desc.height);
    if (desc.dimension === 'cube') return this.createCubeTexture(desc, info.internal, width);
    if ((desc.samples ?? 1) > 1) {
      const renderbuffer = gl.createRenderbuffer();
      gl.bindRenderbuffer(gl.RENDERBUFFER, renderbuffer);
      const samples = Math.min(desc.samples ?? 1, this.maxSamples);
      gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, info.internal, width, height);
      gl.bindRenderbuffer(gl.RENDERBUFFER, null);
      return new GlTexture(desc, null, renderbuffer, (t) => this.destroyTexture(t), this.nextId++);
    }
    const texture = gl.createTexture();
    const levels = desc.mipLevels ?? 1;
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, levels, info.internal, width, height);
    const depth = desc.format === 'depth32float';
    // depth textures filter only when they are compared (then each tap is a 2 x 2 comparison)
    const filter = depth && !desc.compare ? gl.NEAREST : gl.LINEAR;
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, levels > 1 ? gl.LINEAR_MIPMAP_LINEAR : filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    if (desc.compare) {
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_COMPARE_MODE, gl.COMPARE_REF_TO_TEXTURE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_COMPARE_FUNC, gl.LEQUAL);
    }
    gl.bindTexture(gl.TEXTURE_2D, null);
    return new GlTexture(desc, texture, null, (t) => this.destroyTexture(t), this.nextId++);
  }

  private createCubeTexture(desc: TextureDesc, internal: number, size: number): GpuTexture {
    const gl = this.gl;
    const texture = gl.createTexture();
    const levels = desc.mipLevels ?? 1;
    gl.bindTexture(gl.TEXTURE_CUBE_MAP, texture);
    gl.texStorage2D(gl.TEXTURE_CUBE_MAP, levels, internal, size, size);
    gl.texParameteri(gl.TEXTURE_CUBE_MAP, gl.TEXTURE_MIN_FILTER, levels > 1 ? gl.LINEAR_MIPMAP_LINEAR : gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_CUBE_MAP, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_CUBE_MAP, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_CUBE_MAP, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.bindTexture(gl.TEXTURE_CUBE_MAP, null);
    return new GlTexture(desc, texture, null, (t) => this.destroyTexture(t), this.nextId++);
  }

  writeTexture(texture: GpuTexture, data: ArrayBufferView, region: TextureRegion = {}): void {
    const gl = this.gl;
    const t = texture as GlTexture;
    const info = formatInfo(gl, t.desc.format);
    const level = region.mipLevel ?? 0;
    const width = Math.max(1, t.desc.width >> level);
    const height = Math.max(1, t.desc.height >> level);
    if (t.desc.dimension === 'cube') {
      gl.bindTexture(gl.TEXTURE_CUBE_MAP, t.texture);
      const face = gl.TEXTURE_CUBE_MAP_POSITIVE_X + (region.layer ?? 0);
      gl.texSubImage2D(face, level, 0, 0, width, height, info.format, info.type, data);
      gl.bindTexture(gl.TEXTURE_CUBE_MAP, null);
      return;
    }
    gl.bindTexture(gl.TEXTURE_2D, t.texture);
    gl.texSubImage2D(gl.TEXTURE_2D, level, 0, 0, width, height, info.format, info.type, data);
    gl.bindTexture(gl.TEXTURE_2D, null);
  }

  createPipeline(desc: PipelineDesc): GpuPipeline {
    const gl = this.gl;
    const label = desc.shader.label;
    const vs = compile(gl, gl.VERTEX_SHADER, desc.shader.glsl.vertex, `${label} (vertex)`);
    const fs = compile(gl, gl.FRAGMENT_SHADER, desc.shader.glsl.fragment, `${label} (fragment)`);
    const program = gl.createProgram();
    if (!program) throw new Error(`${label}: could not create a program`);
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    this.programs.push(program);
    const layoutKey = desc.vertexLayout ? JSON.stringify(desc.vertexLayout) : '';
    if (desc.vertexLayout) this.layouts.set(layoutKey, desc.vertexLayout);
    const pipeline = new GlPipeline(desc, program, layoutKey, [vs, fs]);
    this.unfinished.push(pipeline);
    return pipeline;
  }

  async pipelinesReady(): Promise<void> {
    const gl = this.gl;
    // with the extension the page asks without waiting, and does other work in between
    while (this.parallelCompile && this.unfinished.some((p) => !gl.getProgramParameter(p.program, COMPLETION_STATUS_KHR))) {
      await new Promise((next) => setTimeout(next, 4));
    }
    for (const pipeline of this.unfinished.splice(0)) this.finish(pipeline);
  }

  /** Checks that the pipeline's program linked and binds its uniform blocks and textures (once). */
  finish(pipeline: GlPipeline): void {
    const shaders = pipeline.shaders;
    if (!shaders) return;
    pipeline.shaders = null;
    const at = this.unfinished.indexOf(pipeline);
    if (at >= 0) this.unfinished.splice(at, 1);
    const gl = this.gl;
    const { program, desc } = pipeline;
    const label = desc.shader.label;
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      const [vs, fs] = shaders;
      const reason = !gl.getShaderParameter(vs, gl.COMPILE_STATUS)
        ? `${label} (vertex): ${gl.getShaderInfoLog(vs) ?? ''}`
        : !gl.getShaderParameter(fs, gl.COMPILE_STATUS)
          ? `${label} (fragment): ${gl.getShaderInfoLog(fs) ?? ''}`
          : `${label}: ${gl.getProgramInfoLog(program) ?? 'link failed'}`;
      gl.deleteShader(vs);
      gl.deleteShader(fs);
      throw new Error(reason);
    }
    gl.deleteShader(shaders[0]);
    gl.deleteShader(shaders[1]);
    desc.shader.uniformBlocks.forEach((name, slot) => {
      const index = gl.getUniformBlockIndex(program, name);
      if (index !== gl.INVALID_INDEX) gl.uniformBlockBinding(program, index, slot);
    });
    gl.useProgram(program);
    desc.shader.textures.forEach(({ name }, slot) => {
      const location = gl.getUniformLocation(program, name);
      if (location) gl.uniform1i(location, slot);
    });
    gl.useProgram(null);
  }

  configureSurface(width: number, height: number): void {
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
  }

  acquireSurface(): boolean {
    return !this.gl.isContextLost();
  }

  beginPass(desc: PassDesc): GpuPass {
    return new GlPass(this, desc);
  }

  present(): void {
    // WebGL presents the default framebuffer when the task ends
  }

  async readSurface(): Promise<SurfaceImage> {
    const gl = this.gl;
    const width = gl.drawingBufferWidth;
    const height = gl.drawingBufferHeight;
    const bottomUp = new Uint8Array(width * height * 4);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp);
    const rgba = new Uint8Array(bottomUp.length);
    const row = width * 4;
    for (let y = 0; y < height; y++) rgba.set(bottomUp.subarray((height - 1 - y) * row, (height - y) * row), y * row);
    return { width, height, rgba };
  }

  takeErrors(): string[] {
    const errors: string[] = [];
    const gl = this.gl;
    for (const key of this.unchecked.splice(0)) {
      const framebuffer = this.framebuffers.get(key);
      if (!framebuffer) continue;
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      const status = gl.checkFramebufferStatus(gl.FRAMEBUFFER);
      if (status !== gl.FRAMEBUFFER_COMPLETE) errors.push(`framebuffer ${key} incomplete (0x${status.toString(16)})`);
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    for (let error = this.gl.getError(); error !== this.gl.NO_ERROR; error = this.gl.getError()) {
      errors.push(`GL error 0x${error.toString(16)}`);
      if (error === this.gl.CONTEXT_LOST_WEBGL) break;
    }
    return errors;
  }

  isLost(): boolean {
    return this.gl.isContextLost();
  }

  onLost(listener: (reason: string) => void): void {
    this.lostListener = listener;
  }

  destroy(): void {
    this.canvas.removeEventListener('webglcontextlost', this.contextLost);
    this.lostListener = null;
    const gl = this.gl;
    for (const fb of this.framebuffers.values()) gl.deleteFramebuffer(fb);
    for (const { vao } of this.vertexArrays.values()) gl.deleteVertexArray(vao);
    for (const program of this.programs.splice(0)) gl.deleteProgram(program);
    this.framebuffers.clear();
    this.vertexArrays.clear();
  }

  // --- used by GlPass ---

  framebufferFor(color: GlTexture | 'surface' | undefined, depth: GlTexture | undefined): WebGLFramebuffer | null {
    if (color === 'surface' && !depth) return null;
    const key = `${color === 'surface' ? 's' : (color?.id ?? '-')}:${depth?.id ?? '-'}`;
    let framebuffer = this.framebuffers.get(key);
    if (framebuffer) return framebuffer;
    const gl = this.gl;
    framebuffer = gl.createFramebuffer();
    if (!framebuffer) throw new Error('could not create a framebuffer');
    gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
    const attach = (attachment: number, t: GlTexture) => {
      if (t.renderbuffer) gl.framebufferRenderbuffer(gl.FRAMEBUFFER, attachment, gl.RENDERBUFFER, t.renderbuffer);
      else gl.framebufferTexture2D(gl.FRAMEBUFFER, attachment, gl.TEXTURE_2D, t.texture, 0);
    };
    if (color && color !== 'surface') attach(gl.COLOR_ATTACHMENT0, color);
    if (depth) attach(gl.DEPTH_ATTACHMENT, depth);
    gl.drawBuffers(color && color !== 'surface' ? [gl.COLOR_ATTACHMENT0] : [gl.NONE]);
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    // Its completeness is asked for with the device's errors, not here: the answer would make the page wait
    // until the graphics process has done everything queued before (the first frame's uploads and shader
    // compiles), and an incomplete target makes every draw into it fail with an error anyway.
    this.unchecked.push(key);
    this.framebuffers.set(key, framebuffer);
    return framebuffer;
  }

  vertexArrayFor(pipeline: GlPipeline, vertex: GlBuffer | null, index: GlBuffer | null): WebGLVertexArrayObject | null {
    if (!pipeline.layoutKey || !vertex) return null;
    const key = `${pipeline.layoutKey}|${vertex.id}|${index?.id ?? '-'}`;
    const found = this.vertexArrays.get(key);
    if (found) return found.vao;
    const gl = this.gl;
    const layout = this.layouts.get(pipeline.layoutKey) as VertexLayout;
    const vao = gl.createVertexArray();
    if (!vao) throw new Error('could not create a vertex array');
    gl.bindVertexArray(vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, vertex.handle);
    for (const a of layout.attributes) {
      gl.enableVertexAttribArray(a.location);
      gl.vertexAttribPointer(a.location, a.components, gl.FLOAT, false, layout.stride, a.offset);
    }
    if (index) gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, index.handle);
    gl.bindVertexArray(null);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
    this.vertexArrays.set(key, { vao, buffers: index ? [vertex.id, index.id] : [vertex.id] });
    return vao;
  }

  private target(usage: BufferUsage): number {
    const gl = this.gl;
    return usage === 'vertex' ? gl.ARRAY_BUFFER : usage === 'index' ? gl.ELEMENT_ARRAY_BUFFER : gl.UNIFORM_BUFFER;
  }

  private destroyBuffer(buffer: GlBuffer): void {
    for (const [key, entry] of this.vertexArrays) {
      if (entry.buffers.includes(buffer.id)) {
        this.gl.deleteVertexArray(entry.vao);
        this.vertexArrays.delete(key);
      }
    }
    this.gl.deleteBuffer(buffer.handle);
  }

  private destroyTexture(texture: GlTexture): void {
    const tag = String(texture.id);
    for (const [key, fb] of this.framebuffers) {
      if (key.split(':').includes(tag)) {
        this.gl.deleteFramebuffer(fb);
        this.framebuffers.delete(key);
      }
    }
    if (texture.texture) this.gl.deleteTexture(texture.texture);
    if (texture.renderbuffer) this.gl.deleteRenderbuffer(texture.renderbuffer);
  }
}

class GlPass implements GpuPass {
  private pipeline: GlPipeline | null = null;
  private vertex: GlBuffer | null = null;
  private index: GlBuffer | null = null;
  private readonly width: number;
  private readonly height: number;

  constructor(
    private readonly device: GlDevice,
    private readonly desc: PassDesc,
  ) {
    const gl = device.gl;
    const color = desc.color?.target as GlTexture | 'surface' | undefined;
    const depth = desc.depth?.target as GlTexture | undefined;
    gl.bindFramebuffer(gl.FRAMEBUFFER, device.framebufferFor(color, depth));
    const sized = color && color !== 'surface' ? color.desc : depth?.desc;
    this.width = sized ? sized.width : gl.drawingBufferWidth;
    this.height = sized ? sized.height : gl.drawingBufferHeight;
    gl.viewport(0, 0, this.width, this.height);
    gl.disable(gl.SCISSOR_TEST);
    if (desc.color?.clear) {
      gl.colorMask(true, true, true, true);
      gl.clearBufferfv(gl.COLOR, 0, [...desc.color.clear]);
    }
    if (desc.depth?.clear !== undefined) {
      gl.depthMask(true);
      gl.clearBufferfv(gl.DEPTH, 0, [desc.depth.clear]);
    }
  }

  setPipeline(pipeline: GpuPipeline): void {
    const gl = this.device.gl;
    const p = pipeline as GlPipeline;
    this.device.finish(p);
    this.pipeline = p;
    gl.useProgram(p.program);
    const d = p.desc;
    gl.disable(gl.CULL_FACE);
    gl.frontFace(gl.CCW);
    if (d.depth) {
      gl.enable(gl.DEPTH_TEST);
      gl.depthFunc(d.depth.compare === 'less-equal' ? gl.LEQUAL : gl.ALWAYS);
      gl.depthMask(d.depth.write);
      if (d.depth.bias) {
        gl.enable(gl.POLYGON_OFFSET_FILL);
        gl.polygonOffset(d.depth.bias.slopeScale, d.depth.bias.constant);
      } else {
        gl.disable(gl.POLYGON_OFFSET_FILL);
      }
    } else {
      gl.disable(gl.DEPTH_TEST);
      gl.depthMask(false);
      gl.disable(gl.POLYGON_OFFSET_FILL);
    }
    if (d.blend === 'premultiplied') {
      gl.enable(gl.BLEND);
      gl.blendFuncSeparate(gl.ONE, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    } else {
      gl.disable(gl.BLEND);
    }
    gl.colorMask(!!d.colorFormat, !!d.colorFormat, !!d.colorFormat, !!d.colorFormat);
  }

  setUniformBuffer(slot: number, buffer: GpuBuffer): void {
    const b = buffer as GlBuffer;
    this.device.gl.bindBufferBase(this.device.gl.UNIFORM_BUFFER, slot, b.handle);
  }

  setTexture(slot: number, texture: GpuTexture): void {
    const gl = this.device.gl;
    const t = texture as GlTexture;
    gl.activeTexture(gl.TEXTURE0 + slot);
    gl.bindTexture(t.desc.dimension === 'cube' ? gl.TEXTURE_CUBE_MAP : gl.TEXTURE_2D, t.texture);
  }

  setVertexBuffer(buffer: GpuBuffer): void {
    this.vertex = buffer as GlBuffer;
  }

  setIndexBuffer(buffer: GpuBuffer | null): void {
    this.index = buffer as GlBuffer | null;
  }

  draw(vertexCount: number, firstVertex = 0): void {
    const gl = this.device.gl;
    this.bindVertices(false);
    gl.drawArrays(this.mode(), firstVertex, vertexCount);
  }

  drawIndexed(indexCount: number): void {
    const gl = this.device.gl;
    this.bindVertices(true);
    gl.drawElements(this.mode(), indexCount, gl.UNSIGNED_INT, 0);
  }

  end(): void {
    const gl = this.device.gl;
    gl.bindVertexArray(null);
    const color = this.desc.color;
    if (color?.resolveTarget && color.target !== 'surface') {
      const from = this.device.framebufferFor(color.target as GlTexture, undefined);
      const to = this.device.framebufferFor(color.resolveTarget as GlTexture, undefined);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, from);
      gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, to);
      gl.blitFramebuffer(0, 0, this.width, this.height, 0, 0, this.width, this.height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
      gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
    }
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  }

  private bindVertices(indexed: boolean): void {
    if (!this.pipeline) throw new Error(`${this.desc.label}: draw without a pipeline`);
    const vao = this.device.vertexArrayFor(this.pipeline, this.vertex, indexed ? this.index : null);
    this.device.gl.bindVertexArray(vao);
  }

  private mode(): number {
    const gl = this.device.gl;
    return this.pipeline?.desc.topology === 'lines' ? gl.LINES : gl.TRIANGLES;
  }
}
