// Every shader of the renderer and the layouts they share, in one place, each in GLSL ES 3.00 (WebGL2)
// and WGSL (WebGPU). The lighting values (light, background, exposure, SSAO radius, spherical
// harmonics) come from the engine module through the frame record; the constants the two languages
// share are generated from one table (constants.ts).
//
// The frame record's projections map depth to 0 .. 1 (as WebGPU does); the GLSL versions turn it into
// GL's -w .. w in the vertex stage (glClip), so both backends read the same record. Both work in
// top-left pixel coordinates where pixels matter (the SSAO rotation, its blur block, shadow-map and
// prepass lookups), so the two backends compute the same values: GL's window and texture rows run
// bottom-up, WebGPU's top-down, and each language's helpers turn its own convention into that one.
import type { ShaderSource, TextureBinding, VertexLayout } from '../gpu/Gpu';
import { glslConstants, renderConstants, wgslConstants } from './constants';

/** Object vertices: position (3 floats at 0), normal (3 floats at 12). */
export const objectVertexLayout: VertexLayout = {
  stride: 24,
  attributes: [
    { location: 0, offset: 0, components: 3 },
    { location: 1, offset: 12, components: 3 },
  ],
};

/** Line vertices: position (3 floats at 0), straight-alpha colour (4 floats at 12). */
export const lineVertexLayout: VertexLayout = {
  stride: 28,
  attributes: [
    { location: 0, offset: 0, components: 3 },
    { location: 1, offset: 12, components: 4 },
  ],
};

/** Byte sizes of the uniform records (the engine module lays them out). */
export const FRAME_RECORD_BYTES = renderConstants.FRAME_RECORD_BYTES.value;
export const OBJECT_RECORD_BYTES = renderConstants.OBJECT_RECORD_BYTES.value;
/** Multisampling of the main pass. */
export const MAIN_PASS_SAMPLES = 4;
/** Side of the split-sum lookup table. */
export const ENV_BRDF_SIZE = renderConstants.ENV_BRDF_SIZE.value;
/** Side of the environment cube's level 0 and its number of levels. */
export const ENV_CUBE_SIZE = renderConstants.ENV_CUBE_SIZE.value;
export const ENV_MIP_LEVELS = renderConstants.ENV_MIP_LEVELS.value;
/** Shadow map side: 2048, or 1024 when the adapter has no compute shaders (as under WebGL2). */
export const shadowMapSize = (supportsCompute: boolean): number => (supportsCompute ? 2048 : 1024);

// ---------------------------------------------------------------------------------------------------
// GLSL

const glslHeader =
  /* glsl */ `#version 300 es
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp samplerCube;
precision highp sampler2DShadow;
layout(std140) uniform Frame {
  mat4 view_proj;
  mat4 view;
  mat4 proj;
  mat4 inv_proj;
  mat4 light_vp;
  vec4 cam_pos;
  vec4 light_dir;
  vec4 light_color;
  vec4 background;
  vec4 viewport;  // width, height, 1 / width, 1 / height
  vec4 params;    // exposure, ssao on, shadows on, highest prefiltered mip
  vec4 params2;   // tone map (0 agx, 1 aces, 2 linear), encode sRGB, ground height, ssao radius
  vec4 jitter;    // sub-pixel offset, shadow kernel rotation, frame index
  vec4 sh[9];
  vec4 debug;     // x: show the raw SSAO
} frame;
vec4 glClip(vec4 c) { return vec4(c.xy, 2.0 * c.z - c.w, c.w); }
vec3 safeNormalize(vec3 v, vec3 fallback) {
  float l = length(v);
  return l > 1e-12 ? v / l : fallback;
}
` + glslConstants;

const glslObjectBlock = /* glsl */ `
layout(std140) uniform Object {
  mat4 model;
  mat4 normal_matrix;
  vec4 base_color;  // linear RGBA
  vec4 surface;     // metallic, roughness, highlight, 0
} object;
`;

/** Reads of a 2D texture by top-left texel coordinates (GL's rows run bottom-up). */
const glslTexel = /* glsl */ `
vec4 texelTopLeft(sampler2D t, ivec2 p) {
  ivec2 size = textureSize(t, 0);
  p = clamp(p, ivec2(0), size - 1);
  return texelFetch(t, ivec2(p.x, size.y - 1 - p.y), 0);
}
`;

/** The key light's shadow (1 lit, 0 shadowed) and the blurred ambient occlusion at a fragment. */
const glslLightTerms = /* glsl */ `
uniform sampler2DShadow u_shadow;
uniform sampler2D u_ssao;

float shadowAt(vec3 world, vec3 n) {
  if (frame.params.z < 0.5) return 1.0;
  vec2 size = vec2(textureSize(u_shadow, 0));
  // one shadow texel in world units: the light's projection spans 2 / |first row| across the map
  vec3 row = vec3(frame.light_vp[0][0], frame.light_vp[1][0], frame.light_vp[2][0]);
  float texelWorld = 2.0 / (length(row) * size.x);
  vec4 clip = frame.light_vp * vec4(world + n * (SHADOW_NORMAL_OFFSET_TEXELS * texelWorld), 1.0);
  vec3 p = clip.xyz / clip.w;
  vec2 uv = p.xy * 0.5 + 0.5;  // the map's row 0 lies at the bottom (y = -1) in GL
  if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || p.z > 1.0) return 1.0;
  float c = cos(frame.jitter.z);
  float s = sin(frame.jitter.z);
  float lit = 0.0;
  for (int k = 0; k < SHADOW_TAPS; k++) {
    vec2 d = SHADOW_DISC[k];
    // the disc turned by the kernel rotation; the map's v runs the other way round than window y
    vec2 o = vec2(c * d.x - s * d.y, s * d.x + c * d.y) * vec2(1.0, -1.0);
    lit += textureLod(u_shadow, vec3(uv + o * SHADOW_DISC_RADIUS_TEXELS / size, p.z - SHADOW_DEPTH_BIAS), 0.0);
  }
  return lit / float(SHADOW_TAPS);
}

float ambientOcclusion() {
  if (frame.params.y < 0.5) return 1.0;
  return textureLod(u_ssao, gl_FragCoord.xy * frame.viewport.zw, 0.0).r;
}
`;

const glslFullScreenVertex =
  glslHeader +
  /* glsl */ `
void main() {
  vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
`;

const glslObjectVertex =
  glslHeader +
  glslObjectBlock +
  /* glsl */ `
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
out vec3 v_world;
out vec3 v_normal;
void main() {
  vec4 world = object.model * vec4(a_position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(object.normal_matrix) * a_normal;
  gl_Position = glClip(frame.view_proj * world);
}
`;

const groundCorners = /* glsl */ `
// two triangles over the square, counter-clockwise seen from above
vec3 groundCorner(int i) {
  vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, 1.0));
  return vec3(corners[i] * GROUND_HALF_SIZE, frame.params2.z);
}
`;

// ---------------------------------------------------------------------------------------------------
// WGSL

const wgslHeader =
  /* wgsl */ `
struct Frame {
  view_proj: mat4x4f,
  view: mat4x4f,
  proj: mat4x4f,
  inv_proj: mat4x4f,
  light_vp: mat4x4f,
  cam_pos: vec4f,
  light_dir: vec4f,
  light_color: vec4f,
  background: vec4f,
  viewport: vec4f,
  params: vec4f,
  params2: vec4f,
  jitter: vec4f,
  sh: array<vec4f, 9>,
  debug: vec4f,
}
@group(0) @binding(0) var<uniform> frame: Frame;
fn safeNormalize(v: vec3f, fallback: vec3f) -> vec3f {
  let l = length(v);
  return select(fallback, v / l, l > 1e-12);
}
` + wgslConstants;

const wgslObjectBlock = /* wgsl */ `
struct Object {
  model: mat4x4f,
  normal_matrix: mat4x4f,
  base_color: vec4f,
  surface: vec4f,
}
@group(1) @binding(0) var<uniform> obj: Object;
`;

/** The shadow and ambient-occlusion terms; `group` is the textures' group of the shader. */
const wgslLightTerms = (group: number, shadowSlot: number, ssaoSlot: number) => /* wgsl */ `
@group(${group}) @binding(${2 * shadowSlot}) var shadowMap: texture_depth_2d;
@group(${group}) @binding(${2 * shadowSlot + 1}) var shadowSampler: sampler_comparison;
@group(${group}) @binding(${2 * ssaoSlot}) var ssaoMap: texture_2d<f32>;
@group(${group}) @binding(${2 * ssaoSlot + 1}) var ssaoSampler: sampler;

fn shadowAt(world: vec3f, n: vec3f) -> f32 {
  if (frame.params.z < 0.5) { return 1.0; }
  let size = vec2f(textureDimensions(shadowMap));
  let row = vec3f(frame.light_vp[0][0], frame.light_vp[1][0], frame.light_vp[2][0]);
  let texelWorld = 2.0 / (length(row) * size.x);
  let clip = frame.light_vp * vec4f(world + n * (SHADOW_NORMAL_OFFSET_TEXELS * texelWorld), 1.0);
  let p = clip.xyz / clip.w;
  let uv = vec2f(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);  // the map's row 0 lies at the top (y = 1)
  if (any(uv < vec2f(0.0)) || any(uv > vec2f(1.0)) || p.z > 1.0) { return 1.0; }
  let c = cos(frame.jitter.z);
  let s = sin(frame.jitter.z);
  var disc = SHADOW_DISC;
  var lit = 0.0;
  for (var k = 0; k < SHADOW_TAPS; k++) {
    let d = disc[k];
    let o = vec2f(c * d.x - s * d.y, s * d.x + c * d.y);
    lit += textureSampleCompareLevel(shadowMap, shadowSampler, uv + o * SHADOW_DISC_RADIUS_TEXELS / size, p.z - SHADOW_DEPTH_BIAS);
  }
  return lit / f32(SHADOW_TAPS);
}

fn ambientOcclusion(position: vec4f) -> f32 {
  if (frame.params.y < 0.5) { return 1.0; }
  return textureSampleLevel(ssaoMap, ssaoSampler, position.xy * frame.viewport.zw, 0.0).r;
}
`;

const wgslFullScreenVertex = /* wgsl */ `
@vertex fn vs_main(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let corner = vec2f(select(-1.0, 3.0, i == 1u), select(-1.0, 3.0, i == 2u));
  return vec4f(corner, 0.0, 1.0);
}
`;

const wgslGroundCorner = /* wgsl */ `
fn groundCorner(i: u32) -> vec3f {
  var corners = array<vec2f, 6>(vec2f(-1.0, -1.0), vec2f(1.0, -1.0), vec2f(1.0, 1.0), vec2f(-1.0, -1.0), vec2f(1.0, 1.0), vec2f(-1.0, 1.0));
  return vec3f(corners[i] * GROUND_HALF_SIZE, frame.params2.z);
}
`;

const octahedral = {
  glsl: /* glsl */ `
vec2 signNotZero(vec2 v) { return vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0); }
vec2 octEncode(vec3 n) {
  n /= abs(n.x) + abs(n.y) + abs(n.z);
  return n.z >= 0.0 ? n.xy : (1.0 - abs(n.yx)) * signNotZero(n.xy);
}
vec3 octDecode(vec2 e) {
  vec3 n = vec3(e, 1.0 - abs(e.x) - abs(e.y));
  if (n.z < 0.0) n.xy = (1.0 - abs(n.yx)) * signNotZero(n.xy);
  return normalize(n);
}
`,
  wgsl: /* wgsl */ `
fn signNotZero(v: vec2f) -> vec2f { return select(vec2f(-1.0), vec2f(1.0), v >= vec2f(0.0)); }
fn octEncode(v: vec3f) -> vec2f {
  let n = v / (abs(v.x) + abs(v.y) + abs(v.z));
  return select((1.0 - abs(n.yx)) * signNotZero(n.xy), n.xy, n.z >= 0.0);
}
fn octDecode(e: vec2f) -> vec3f {
  var n = vec3f(e, 1.0 - abs(e.x) - abs(e.y));
  if (n.z < 0.0) { n = vec3f((1.0 - abs(n.yx)) * signNotZero(n.xy), n.z); }
  return normalize(n);
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Object shading

const objectTextures: TextureBinding[] = [
  { name: 'u_envBrdf', kind: 'filtered' },
  { name: 'u_envCube', kind: 'cube' },
  { name: 'u_shadow', kind: 'shadow' },
  { name: 'u_ssao', kind: 'filtered' },
];

/** Physically based shading of the objects: the key light with shadows, image-based ambient light. */
export const objectShader: ShaderSource = {
  label: 'object',
  uniformBlocks: ['Frame', 'Object'],
  textures: objectTextures,
  glsl: {
    vertex: glslObjectVertex,
    fragment:
      glslHeader +
      glslObjectBlock +
      glslLightTerms +
      /* glsl */ `
uniform sampler2D u_envBrdf;
uniform samplerCube u_envCube;
in vec3 v_world;
in vec3 v_normal;
out vec4 o_color;

// the diffuse irradiance over pi from the spherical harmonics, clamped at 0
vec3 shIrradiance(vec3 n) {
  vec3 e = frame.sh[0].rgb * SH_BASIS[0]
    + frame.sh[1].rgb * (SH_BASIS[1] * n.y) + frame.sh[2].rgb * (SH_BASIS[1] * n.z) + frame.sh[3].rgb * (SH_BASIS[1] * n.x)
    + frame.sh[4].rgb * (SH_BASIS[2] * n.x * n.y) + frame.sh[5].rgb * (SH_BASIS[2] * n.y * n.z)
    + frame.sh[6].rgb * (SH_BASIS[3] * (3.0 * n.z * n.z - 1.0)) + frame.sh[7].rgb * (SH_BASIS[2] * n.x * n.z)
    + frame.sh[8].rgb * (SH_BASIS[4] * (n.x * n.x - n.y * n.y));
  return max(e, vec3(0.0));
}

void main() {
  bool ortho = frame.proj[3][3] == 1.0;
  vec3 back = vec3(frame.view[0][2], frame.view[1][2], frame.view[2][2]);
  vec3 v = ortho ? back : safeNormalize(frame.cam_pos.xyz - v_world, back);
  vec3 n = safeNormalize(v_normal, v);
  if (!gl_FrontFacing) n = -n;
  vec3 l = frame.light_dir.xyz;
  vec3 h = safeNormalize(v + l, n);

  vec3 base = object.base_color.rgb;
  float metallic = object.surface.x;
  float r = clamp(object.surface.y, MIN_ROUGHNESS, 1.0);
  float a = r * r;
  float a2 = a * a;
  vec3 f0 = mix(vec3(DIELECTRIC_F0), base, metallic);
  vec3 diffuse = base * (1.0 - metallic);

  float nv = max(dot(n, v), MIN_N_DOT_V);
  float nl = max(dot(n, l), 0.0);
  float nh = max(dot(n, h), 0.0);
  float vh = max(dot(v, h), 0.0);
  float dd = nh * nh * (a2 - 1.0) + 1.0;
  float D = a2 / (PI * dd * dd);
  float V = 0.5 / max(nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2), MIN_VISIBILITY_DENOMINATOR);
  vec3 F = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
  vec2 lut = textureLod(u_envBrdf, vec2(nv, r), 0.0).rg;
  vec3 E = 1.0 + f0 * (1.0 / max(lut.x + lut.y, MIN_ENV_BRDF_SUM) - 1.0);

  vec3 direct = (diffuse / PI * (1.0 - F) + D * V * F * E) * frame.light_color.rgb * nl * shadowAt(v_world, n);
  vec3 reflected = reflect(-v, n);
  float horizon = clamp(1.0 + dot(reflected, n), 0.0, 1.0);
  vec3 prefiltered = textureLod(u_envCube, reflected, r * frame.params.w).rgb;
  float ao = ambientOcclusion();
  vec3 ambient = (diffuse * shIrradiance(n) + prefiltered * (f0 * lut.x + lut.y) * E * horizon * horizon) * ao;
  vec3 rim = RIM_COLOR * object.surface.z * pow(1.0 - nv, 3.0) * RIM_STRENGTH;
  o_color = vec4(frame.debug.x > 0.5 ? vec3(ao) : direct + ambient + rim, 1.0);
}
`,
  },
  wgsl:
    wgslHeader +
    wgslObjectBlock +
    wgslLightTerms(2, 2, 3) +
    /* wgsl */ `
@group(2) @binding(0) var envBrdf: texture_2d<f32>;
@group(2) @binding(1) var envBrdfSampler: sampler;
@group(2) @binding(2) var envCube: texture_cube<f32>;
@group(2) @binding(3) var envCubeSampler: sampler;

struct Varyings {
  @builtin(position) position: vec4f,
  @location(0) world: vec3f,
  @location(1) normal: vec3f,
}

@vertex fn vs_main(@location(0) position: vec3f, @location(1) normal: vec3f) -> Varyings {
  let world = obj.model * vec4f(position, 1.0);
  let nm = mat3x3f(obj.normal_matrix[0].xyz, obj.normal_matrix[1].xyz, obj.normal_matrix[2].xyz);
  return Varyings(frame.view_proj * world, world.xyz, nm * normal);
}

fn shIrradiance(n: vec3f) -> vec3f {
  let e = frame.sh[0].rgb * SH_BASIS[0]
    + frame.sh[1].rgb * (SH_BASIS[1] * n.y) + frame.sh[2].rgb * (SH_BASIS[1] * n.z) + frame.sh[3].rgb * (SH_BASIS[1] * n.x)
    + frame.sh[4].rgb * (SH_BASIS[2] * n.x * n.y) + frame.sh[5].rgb * (SH_BASIS[2] * n.y * n.z)
    + frame.sh[6].rgb * (SH_BASIS[3] * (3.0 * n.z * n.z - 1.0)) + frame.sh[7].rgb * (SH_BASIS[2] * n.x * n.z)
    + frame.sh[8].rgb * (SH_BASIS[4] * (n.x * n.x - n.y * n.y));
  return max(e, vec3f(0.0));
}

@fragment fn fs_main(vary: Varyings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  let ortho = frame.proj[3][3] == 1.0;
  let back = vec3f(frame.view[0][2], frame.view[1][2], frame.view[2][2]);
  let v = select(safeNormalize(frame.cam_pos.xyz - vary.world, back), back, ortho);
  var n = safeNormalize(vary.normal, v);
  if (!front) { n = -n; }
  let l = frame.light_dir.xyz;
  let h = safeNormalize(v + l, n);

  let base = obj.base_color.rgb;
  let metallic = obj.surface.x;
  let r = clamp(obj.surface.y, MIN_ROUGHNESS, 1.0);
  let a = r * r;
  let a2 = a * a;
  let f0 = mix(vec3f(DIELECTRIC_F0), base, metallic);
  let diffuse = base * (1.0 - metallic);

  let nv = max(dot(n, v), MIN_N_DOT_V);
  let nl = max(dot(n, l), 0.0);
  let nh = max(dot(n, h), 0.0);
  let vh = max(dot(v, h), 0.0);
  let dd = nh * nh * (a2 - 1.0) + 1.0;
  let D = a2 / (PI * dd * dd);
  let V = 0.5 / max(nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2), MIN_VISIBILITY_DENOMINATOR);
  let F = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
  let lut = textureSampleLevel(envBrdf, envBrdfSampler, vec2f(nv, r), 0.0).rg;
  let E = 1.0 + f0 * (1.0 / max(lut.x + lut.y, MIN_ENV_BRDF_SUM) - 1.0);

  let direct = (diffuse / PI * (1.0 - F) + D * V * F * E) * frame.light_color.rgb * nl * shadowAt(vary.world, n);
  let reflected = reflect(-v, n);
  let horizon = clamp(1.0 + dot(reflected, n), 0.0, 1.0);
  let prefiltered = textureSampleLevel(envCube, envCubeSampler, reflected, r * frame.params.w).rgb;
  let ao = ambientOcclusion(vary.position);
  let ambient = (diffuse * shIrradiance(n) + prefiltered * (f0 * lut.x + lut.y) * E * horizon * horizon) * ao;
  let rim = RIM_COLOR * obj.surface.z * pow(1.0 - nv, 3.0) * RIM_STRENGTH;
  return vec4f(select(direct + ambient + rim, vec3f(ao), frame.debug.x > 0.5), 1.0);
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Shadow map

/** Depth only, from the key light. */
export const shadowShader: ShaderSource = {
  label: 'shadow',
  uniformBlocks: ['Frame', 'Object'],
  textures: [],
  glsl: {
    vertex:
      glslHeader +
      glslObjectBlock +
      /* glsl */ `
layout(location = 0) in vec3 a_position;
void main() {
  gl_Position = glClip(frame.light_vp * object.model * vec4(a_position, 1.0));
}
`,
    fragment: glslHeader + 'void main() {}\n',
  },
  wgsl:
    wgslHeader +
    wgslObjectBlock +
    /* wgsl */ `
@vertex fn vs_main(@location(0) position: vec3f) -> @builtin(position) vec4f {
  return frame.light_vp * obj.model * vec4f(position, 1.0);
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Prepass: view-space normal (octahedral, red and green), linear view depth as a half-float high part
// (blue) and the remainder (alpha); 0 depth where nothing was drawn.

const glslPrepassOutput =
  octahedral.glsl +
  /* glsl */ `
in vec3 v_viewNormal;
in float v_viewDepth;
out vec4 o_normalDepth;
void main() {
  vec3 n = safeNormalize(v_viewNormal, vec3(0.0, 0.0, 1.0));
  if (!gl_FrontFacing) n = -n;
  float depth = v_viewDepth;
  // the high part is the nearest half float (the largest one at most), the remainder carries the rest
  float high = unpackHalf2x16(packHalf2x16(vec2(min(depth, 65504.0), 0.0))).x;
  o_normalDepth = vec4(octEncode(n), high, depth - high);
}
`;

const wgslPrepassOutput =
  octahedral.wgsl +
  /* wgsl */ `
struct PrepassVaryings {
  @builtin(position) position: vec4f,
  @location(0) viewNormal: vec3f,
  @location(1) viewDepth: f32,
}
@fragment fn fs_main(vary: PrepassVaryings, @builtin(front_facing) front: bool) -> @location(0) vec4f {
  var n = safeNormalize(vary.viewNormal, vec3f(0.0, 0.0, 1.0));
  if (!front) { n = -n; }
  let depth = vary.viewDepth;
  let high = unpack2x16float(pack2x16float(vec2f(min(depth, 65504.0), 0.0))).x;
  return vec4f(octEncode(n), high, depth - high);
}
`;

export const prepassShader: ShaderSource = {
  label: 'prepass',
  uniformBlocks: ['Frame', 'Object'],
  textures: [],
  glsl: {
    vertex:
      glslHeader +
      glslObjectBlock +
      /* glsl */ `
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
out vec3 v_viewNormal;
out float v_viewDepth;
void main() {
  vec4 world = object.model * vec4(a_position, 1.0);
  v_viewNormal = mat3(frame.view) * (mat3(object.normal_matrix) * a_normal);
  v_viewDepth = -(frame.view * world).z;
  gl_Position = glClip(frame.view_proj * world);
}
`,
    fragment: glslHeader + glslPrepassOutput,
  },
  wgsl:
    wgslHeader +
    wgslObjectBlock +
    wgslPrepassOutput +
    /* wgsl */ `
@vertex fn vs_main(@location(0) position: vec3f, @location(1) normal: vec3f) -> PrepassVaryings {
  let world = obj.model * vec4f(position, 1.0);
  let nm = mat3x3f(obj.normal_matrix[0].xyz, obj.normal_matrix[1].xyz, obj.normal_matrix[2].xyz);
  let view = mat3x3f(frame.view[0].xyz, frame.view[1].xyz, frame.view[2].xyz);
  return PrepassVaryings(frame.view_proj * world, view * (nm * normal), -(frame.view * world).z);
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Screen-space ambient occlusion at half resolution, and its 4 x 4 blur

const ssaoBody = {
  glsl: /* glsl */ `
// The two ends of the view-space ray through ndc (on the near and the far plane; parallel rays in
// orthographic projection).
void viewRay(vec2 ndc, out vec3 near, out vec3 far) {
  vec4 a = frame.inv_proj * vec4(ndc, 0.0, 1.0);
  vec4 b = frame.inv_proj * vec4(ndc, 1.0, 1.0);
  near = a.xyz / a.w;
  far = b.xyz / b.w;
}
vec2 pixelNdc(vec2 pixel, vec2 size) { return vec2(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0); }
// the view-space point at top-left pixel position pixel (a pixel centre) whose linear depth is depth
vec3 viewPosition(vec2 pixel, vec2 size, float depth) {
  vec3 near, far;
  viewRay(pixelNdc(pixel, size), near, far);
  return mix(near, far, (-depth - near.z) / (far.z - near.z));
}
// The ground plane, in view space: its upward normal and the linear depth where the ray through ndc
// meets it (0 when it does not, within the depth range). The ground is not in the prepass: it is read
// here exactly, so that a plane never shadows itself through the prepass's pixel steps at grazing views.
vec3 groundNormal() { return mat3(frame.view) * vec3(0.0, 0.0, 1.0); }
float groundDepth(vec2 ndc) {
  vec3 near, far;
  viewRay(ndc, near, far);
  vec3 up = groundNormal();
  vec3 onPlane = (frame.view * vec4(0.0, 0.0, frame.params2.z, 1.0)).xyz;
  float along = dot(far - near, up);
  if (abs(along) < 1e-20) return 0.0;
  float t = dot(onPlane - near, up) / along;
  return t >= 0.0 && t <= 1.0 ? -mix(near, far, t).z : 0.0;
}
`,
  wgsl: /* wgsl */ `
struct ViewRay {
  near: vec3f,
  far: vec3f,
}
fn viewRay(ndc: vec2f) -> ViewRay {
  let a = frame.inv_proj * vec4f(ndc, 0.0, 1.0);
  let b = frame.inv_proj * vec4f(ndc, 1.0, 1.0);
  return ViewRay(a.xyz / a.w, b.xyz / b.w);
}
fn pixelNdc(pixel: vec2f, size: vec2f) -> vec2f { return vec2f(pixel.x / size.x * 2.0 - 1.0, 1.0 - pixel.y / size.y * 2.0); }
fn viewPosition(pixel: vec2f, size: vec2f, depth: f32) -> vec3f {
  let r = viewRay(pixelNdc(pixel, size));
  return mix(r.near, r.far, (-depth - r.near.z) / (r.far.z - r.near.z));
}
fn groundNormal() -> vec3f { return mat3x3f(frame.view[0].xyz, frame.view[1].xyz, frame.view[2].xyz) * vec3f(0.0, 0.0, 1.0); }
fn groundDepth(ndc: vec2f) -> f32 {
  let r = viewRay(ndc);
  let up = groundNormal();
  let onPlane = (frame.view * vec4f(0.0, 0.0, frame.params2.z, 1.0)).xyz;
  let along = dot(r.far - r.near, up);
  if (abs(along) < 1e-20) { return 0.0; }
  let t = dot(onPlane - r.near, up) / along;
  return select(0.0, -mix(r.near, r.far, t).z, t >= 0.0 && t <= 1.0);
}
`,
};

export const ssaoShader: ShaderSource = {
  label: 'ssao',
  uniformBlocks: ['Frame'],
  textures: [{ name: 'u_preNormal', kind: 'texel' }],
  glsl: {
    vertex: glslFullScreenVertex,
    fragment:
      glslHeader +
      octahedral.glsl +
      glslTexel +
      ssaoBody.glsl +
      /* glsl */ `
uniform sampler2D u_preNormal;
out vec4 o_ao;
// the linear depth of the nearest surface at a sample's projection: the objects' from the prepass,
// else the ground's; 0 for none
float storedDepth(vec2 ndc, vec2 size) {
  vec4 h = texelTopLeft(u_preNormal, ivec2(floor(vec2(ndc.x + 1.0, 1.0 - ndc.y) * 0.5 * size)));
  float stored = h.z + h.w;
  return stored > 0.0 ? stored : groundDepth(ndc);
}
void main() {
  ivec2 full = textureSize(u_preNormal, 0);
  vec2 halfSize = vec2(max(full / 2, ivec2(1)));
  vec2 frag = vec2(gl_FragCoord.x, halfSize.y - gl_FragCoord.y);  // top-left, at the pixel's centre
  ivec2 p = ivec2(floor(frag)) * 2;
  vec2 size = vec2(full);
  vec4 g = texelTopLeft(u_preNormal, p);
  float depth = g.z + g.w;
  vec3 n = octDecode(g.xy);
  if (depth <= 0.0) {
    depth = groundDepth(pixelNdc(vec2(p) + 0.5, size));
    n = groundNormal();
  }
  if (depth <= 0.0) {
    o_ao = vec4(1.0);
    return;
  }
  vec3 position = viewPosition(vec2(p) + 0.5, size, depth);
  float radius = frame.params2.w;
  float rotation = 2.0 * PI * fract(sin(dot(frag, vec2(12.9898, 78.233))) * 43758.5453);
  vec3 t = normalize(abs(n.z) < 0.999 ? cross(vec3(0.0, 0.0, 1.0), n) : cross(vec3(1.0, 0.0, 0.0), n));
  vec3 b = cross(n, t);
  float occlusion = 0.0;
  for (int k = 0; k < SSAO_SAMPLES; k++) {
    float phi = float(k) * SSAO_GOLDEN_ANGLE + rotation;
    float cz = mix(SSAO_MIN_COSINE, 1.0, (float(k) + 0.5) / float(SSAO_SAMPLES));
    float sz = sqrt(1.0 - cz * cz);
    float f = float(k) / float(SSAO_SAMPLES);
    vec3 s = position + (t * (cos(phi) * sz) + b * (sin(phi) * sz) + n * cz) * (mix(SSAO_MIN_LENGTH, 1.0, f * f) * radius);
    vec4 clip = frame.proj * vec4(s, 1.0);
    if (clip.w <= 0.0) continue;
    vec2 ndc = clip.xy / clip.w;
    if (any(greaterThan(abs(ndc), vec2(1.0)))) continue;
    float stored = storedDepth(ndc, size);
    if (stored <= 0.0) continue;
    float difference = -s.z - stored;  // positive: the stored surface lies in front of the sample
    if (difference > SSAO_DEPTH_THRESHOLD * radius) occlusion += smoothstep(0.0, 1.0, radius / abs(difference));
  }
  o_ao = vec4(1.0 - occlusion / float(SSAO_SAMPLES));
}
`,
  },
  wgsl:
    wgslHeader +
    octahedral.wgsl +
    ssaoBody.wgsl +
    wgslFullScreenVertex +
    /* wgsl */ `
@group(1) @binding(0) var preNormal: texture_2d<f32>;

fn texelTopLeft(p: vec2i) -> vec4f {
  let size = vec2i(textureDimensions(preNormal));
  return textureLoad(preNormal, clamp(p, vec2i(0), size - 1), 0);
}

fn storedDepth(ndc: vec2f, size: vec2f) -> f32 {
  let h = texelTopLeft(vec2i(floor(vec2f(ndc.x + 1.0, 1.0 - ndc.y) * 0.5 * size)));
  let stored = h.z + h.w;
  return select(groundDepth(ndc), stored, stored > 0.0);
}

@fragment fn fs_main(@builtin(position) position: vec4f) -> @location(0) vec4f {
  let full = vec2i(textureDimensions(preNormal));
  let frag = position.xy;
  let p = vec2i(floor(frag)) * 2;
  let size = vec2f(full);
  let g = texelTopLeft(p);
  var depth = g.z + g.w;
  var n = octDecode(g.xy);
  if (depth <= 0.0) {
    depth = groundDepth(pixelNdc(vec2f(p) + 0.5, size));
    n = groundNormal();
  }
  if (depth <= 0.0) { return vec4f(1.0); }
  let center = viewPosition(vec2f(p) + 0.5, size, depth);
  let radius = frame.params2.w;
  let rotation = 2.0 * PI * fract(sin(dot(frag, vec2f(12.9898, 78.233))) * 43758.5453);
  let t = normalize(select(cross(vec3f(1.0, 0.0, 0.0), n), cross(vec3f(0.0, 0.0, 1.0), n), abs(n.z) < 0.999));
  let b = cross(n, t);
  var occlusion = 0.0;
  for (var k = 0; k < SSAO_SAMPLES; k++) {
    let phi = f32(k) * SSAO_GOLDEN_ANGLE + rotation;
    let cz = mix(SSAO_MIN_COSINE, 1.0, (f32(k) + 0.5) / f32(SSAO_SAMPLES));
    let sz = sqrt(1.0 - cz * cz);
    let f = f32(k) / f32(SSAO_SAMPLES);
    let s = center + (t * (cos(phi) * sz) + b * (sin(phi) * sz) + n * cz) * (mix(SSAO_MIN_LENGTH, 1.0, f * f) * radius);
    let clip = frame.proj * vec4f(s, 1.0);
    if (clip.w <= 0.0) { continue; }
    let ndc = clip.xy / clip.w;
    if (any(abs(ndc) > vec2f(1.0))) { continue; }
    let stored = storedDepth(ndc, size);
    if (stored <= 0.0) { continue; }
    let difference = -s.z - stored;
    if (difference > SSAO_DEPTH_THRESHOLD * radius) { occlusion += smoothstep(0.0, 1.0, radius / abs(difference)); }
  }
  return vec4f(1.0 - occlusion / f32(SSAO_SAMPLES));
}
`,
};

/** The mean of the 4 x 4 block of raw occlusion around each pixel (offsets -2 .. 1, top-left). */
export const blurShader: ShaderSource = {
  label: 'ssao blur',
  uniformBlocks: ['Frame'],
  textures: [{ name: 'u_ssaoRaw', kind: 'texel' }],
  glsl: {
    vertex: glslFullScreenVertex,
    fragment:
      glslHeader +
      glslTexel +
      /* glsl */ `
uniform sampler2D u_ssaoRaw;
out vec4 o_ao;
void main() {
  ivec2 size = textureSize(u_ssaoRaw, 0);
  ivec2 p = ivec2(floor(vec2(gl_FragCoord.x, float(size.y) - gl_FragCoord.y)));
  float sum = 0.0;
  for (int j = 0; j < SSAO_BLUR_SIZE; j++)
    for (int i = 0; i < SSAO_BLUR_SIZE; i++) sum += texelTopLeft(u_ssaoRaw, p + ivec2(i, j) - SSAO_BLUR_SIZE / 2).r;
  o_ao = vec4(sum / float(SSAO_BLUR_SIZE * SSAO_BLUR_SIZE));
}
`,
  },
  wgsl:
    wgslHeader +
    wgslFullScreenVertex +
    /* wgsl */ `
@group(1) @binding(0) var ssaoRaw: texture_2d<f32>;
@fragment fn fs_main(@builtin(position) position: vec4f) -> @location(0) vec4f {
  let size = vec2i(textureDimensions(ssaoRaw));
  let p = vec2i(floor(position.xy));
  var sum = 0.0;
  for (var j = 0; j < SSAO_BLUR_SIZE; j++) {
    for (var i = 0; i < SSAO_BLUR_SIZE; i++) {
      sum += textureLoad(ssaoRaw, clamp(p + vec2i(i, j) - SSAO_BLUR_SIZE / 2, vec2i(0), size - 1), 0).r;
    }
  }
  return vec4f(sum / f32(SSAO_BLUR_SIZE * SSAO_BLUR_SIZE));
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Ground shadow catcher

/** Black with the alpha of the shadow and the occlusion on the ground, so it only darkens. */
export const groundShader: ShaderSource = {
  label: 'ground',
  uniformBlocks: ['Frame'],
  textures: [
    { name: 'u_shadow', kind: 'shadow' },
    { name: 'u_ssao', kind: 'filtered' },
  ],
  glsl: {
    vertex:
      glslHeader +
      groundCorners +
      /* glsl */ `
out vec3 v_world;
void main() {
  v_world = groundCorner(gl_VertexID);
  gl_Position = glClip(frame.view_proj * vec4(v_world, 1.0));
}
`,
    fragment:
      glslHeader +
      glslLightTerms +
      /* glsl */ `
in vec3 v_world;
out vec4 o_color;
void main() {
  float shadow = shadowAt(v_world, vec3(0.0, 0.0, 1.0));
  float alpha = clamp((1.0 - shadow) * GROUND_SHADOW_WEIGHT + (1.0 - ambientOcclusion()) * GROUND_AO_WEIGHT, 0.0, GROUND_MAX_ALPHA);
  o_color = vec4(0.0, 0.0, 0.0, alpha);
}
`,
  },
  wgsl:
    wgslHeader +
    wgslGroundCorner +
    wgslLightTerms(1, 0, 1) +
    /* wgsl */ `
struct GroundVaryings {
  @builtin(position) position: vec4f,
  @location(0) world: vec3f,
}
@vertex fn vs_main(@builtin(vertex_index) i: u32) -> GroundVaryings {
  let world = groundCorner(i);
  return GroundVaryings(frame.view_proj * vec4f(world, 1.0), world);
}
@fragment fn fs_main(vary: GroundVaryings) -> @location(0) vec4f {
  let shadow = shadowAt(vary.world, vec3f(0.0, 0.0, 1.0));
  let alpha = clamp((1.0 - shadow) * GROUND_SHADOW_WEIGHT + (1.0 - ambientOcclusion(vary.position)) * GROUND_AO_WEIGHT, 0.0, GROUND_MAX_ALPHA);
  return vec4f(0.0, 0.0, 0.0, alpha);
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Grid lines

/** The grid's lines: unlit, premultiplied. */
export const lineShader: ShaderSource = {
  label: 'lines',
  uniformBlocks: ['Frame'],
  textures: [],
  glsl: {
    vertex:
      glslHeader +
      /* glsl */ `
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = glClip(frame.view_proj * vec4(a_position, 1.0));
}
`,
    fragment:
      glslHeader +
      /* glsl */ `
in vec4 v_color;
out vec4 o_color;
void main() { o_color = vec4(v_color.rgb * v_color.a, v_color.a); }
`,
  },
  wgsl:
    wgslHeader +
    /* wgsl */ `
struct LineVaryings {
  @builtin(position) position: vec4f,
  @location(0) color: vec4f,
}
@vertex fn vs_main(@location(0) position: vec3f, @location(1) color: vec4f) -> LineVaryings {
  return LineVaryings(frame.view_proj * vec4f(position, 1.0), color);
}
@fragment fn fs_main(vary: LineVaryings) -> @location(0) vec4f {
  return vec4f(vary.color.rgb * vary.color.a, vary.color.a);
}
`,
};

// ---------------------------------------------------------------------------------------------------
// Tone mapping

const toneMaps = {
  glsl: /* glsl */ `
// AgX base curve: inset matrix, log2 encoding over AGX_MIN_EV .. AGX_MAX_EV stops, the sixth-order
// polynomial fit, outset matrix, then a power back to linear so the output stage encodes once
vec3 agx(vec3 c) {
  c = AGX_INSET * c;
  c = clamp(log2(max(c, vec3(1e-10))), AGX_MIN_EV, AGX_MAX_EV);
  c = (c - AGX_MIN_EV) / (AGX_MAX_EV - AGX_MIN_EV);
  vec3 p = vec3(AGX_CURVE[0]);
  for (int k = 1; k < 7; k++) p = p * c + AGX_CURVE[k];
  return pow(max(AGX_OUTSET * p, vec3(0.0)), vec3(AGX_DISPLAY_GAMMA));
}
// the fitted ACES curve
vec3 aces(vec3 c) {
  return clamp((c * (ACES_CURVE[0] * c + ACES_CURVE[1])) / (c * (ACES_CURVE[2] * c + ACES_CURVE[3]) + ACES_CURVE[4]), 0.0, 1.0);
}
vec3 encodeSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec3 composite(vec4 s) {
  vec3 color = frame.background.rgb * (1.0 - s.a);
  if (s.a > 0.0001) {
    vec3 x = s.rgb / s.a * frame.params.x;
    int mode = int(frame.params2.x + 0.5);
    vec3 mapped = mode == 1 ? aces(x) : mode == 2 ? clamp(x, 0.0, 1.0) : agx(x);
    color += mapped * s.a;
  }
  return frame.params2.y > 0.5 ? encodeSrgb(color) : color;
}
`,
  wgsl: /* wgsl */ `
fn agx(color: vec3f) -> vec3f {
  var c = AGX_INSET * color;
  c = clamp(log2(max(c, vec3f(1e-10))), vec3f(AGX_MIN_EV), vec3f(AGX_MAX_EV));
  c = (c - AGX_MIN_EV) / (AGX_MAX_EV - AGX_MIN_EV);
  var curve = AGX_CURVE;
  var p = vec3f(curve[0]);
  for (var k = 1; k < 7; k++) { p = p * c + curve[k]; }
  return pow(max(AGX_OUTSET * p, vec3f(0.0)), vec3f(AGX_DISPLAY_GAMMA));
}
fn aces(c: vec3f) -> vec3f {
  return clamp((c * (ACES_CURVE[0] * c + ACES_CURVE[1])) / (c * (ACES_CURVE[2] * c + ACES_CURVE[3]) + ACES_CURVE[4]), vec3f(0.0), vec3f(1.0));
}
fn encodeSrgb(color: vec3f) -> vec3f {
  let c = clamp(color, vec3f(0.0), vec3f(1.0));
  return select(1.055 * pow(c, vec3f(1.0 / 2.4)) - 0.055, c * 12.92, c < vec3f(0.0031308));
}
fn composite(s: vec4f) -> vec3f {
  var color = frame.background.rgb * (1.0 - s.a);
  if (s.a > 0.0001) {
    let x = s.rgb / s.a * frame.params.x;
    let mode = i32(frame.params2.x + 0.5);
    var mapped = agx(x);
    if (mode == 1) { mapped = aces(x); } else if (mode == 2) { mapped = clamp(x, vec3f(0.0), vec3f(1.0)); }
    color += mapped * s.a;
  }
  return select(color, encodeSrgb(color), frame.params2.y > 0.5);
}
`,
};

/** The scene's premultiplied colour over the flat background, tone-mapped, sRGB-encoded when needed. */
export const toneMapShader: ShaderSource = {
  label: 'tone map',
  uniformBlocks: ['Frame'],
  textures: [{ name: 'u_hdr', kind: 'texel' }],
  glsl: {
    vertex: glslFullScreenVertex,
    fragment:
      glslHeader +
      toneMaps.glsl +
      /* glsl */ `
uniform sampler2D u_hdr;
out vec4 o_color;
void main() {
  o_color = vec4(composite(texelFetch(u_hdr, ivec2(gl_FragCoord.xy), 0)), 1.0);
}
`,
  },
  wgsl:
    wgslHeader +
    toneMaps.wgsl +
    wgslFullScreenVertex +
    /* wgsl */ `
@group(1) @binding(0) var hdr: texture_2d<f32>;
@fragment fn fs_main(@builtin(position) position: vec4f) -> @location(0) vec4f {
  return vec4f(composite(textureLoad(hdr, vec2i(position.xy), 0)), 1.0);
}
`,
};
