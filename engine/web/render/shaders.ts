// Every shader of the renderer and the layouts they share, in one place. The lighting values themselves
// (light, background, exposure, SSAO radius) come from the engine module through the frame record, so
// no constant of the look is repeated here.
//
// The frame record's projection maps depth to 0 .. 1 (as WebGPU does); the GLSL versions turn it into
// GL's -w .. w in the vertex stage (glClip), so both backends read the same record.
import type { ShaderSource, VertexLayout } from '../gpu/Gpu';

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
export const FRAME_RECORD_BYTES = 608;
export const OBJECT_RECORD_BYTES = 160;
/** Multisampling of the main pass. */
export const MAIN_PASS_SAMPLES = 4;
/** Side of the split-sum lookup table. */
export const ENV_BRDF_SIZE = 32;

const header = /* glsl */ `#version 300 es
precision highp float;
precision highp int;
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
  vec4 viewport;
  vec4 params;   // exposure, ssao on, shadows on, highest prefiltered mip
  vec4 params2;  // tone map (0 agx, 1 aces, 2 linear), encode sRGB, ground height, ssao radius
  vec4 jitter;
  vec4 sh[9];
  vec4 debug;
} frame;
vec4 glClip(vec4 c) { return vec4(c.xy, 2.0 * c.z - c.w, c.w); }
`;

const objectBlock = /* glsl */ `
layout(std140) uniform Object {
  mat4 model;
  mat4 normal_matrix;
  vec4 base_color;  // linear RGBA
  vec4 surface;     // metallic, roughness, highlight, 0
} object;
`;

/** Physically based shading of the objects under the key light. */
export const objectShader: ShaderSource = {
  label: 'object',
  uniformBlocks: ['Frame', 'Object'],
  textures: ['u_envBrdf'],
  glsl: {
    vertex:
      header +
      objectBlock +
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
`,
    fragment:
      header +
      objectBlock +
      /* glsl */ `
uniform sampler2D u_envBrdf;
in vec3 v_world;
in vec3 v_normal;
out vec4 o_color;
const float PI = 3.14159265358979;

vec3 safeNormalize(vec3 v, vec3 fallback) {
  float l = length(v);
  return l > 1e-12 ? v / l : fallback;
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
  float r = clamp(object.surface.y, 0.045, 1.0);
  float a = r * r;
  float a2 = a * a;
  vec3 f0 = mix(vec3(0.04), base, metallic);
  vec3 diffuse = base * (1.0 - metallic);

  float nv = max(dot(n, v), 0.0001);
  float nl = max(dot(n, l), 0.0);
  float nh = max(dot(n, h), 0.0);
  float vh = max(dot(v, h), 0.0);
  float dd = nh * nh * (a2 - 1.0) + 1.0;
  float D = a2 / (PI * dd * dd);
  float V = 0.5 / max(nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2), 0.00001);
  vec3 F = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
  vec2 lut = texture(u_envBrdf, vec2(nv, r)).rg;
  vec3 E = 1.0 + f0 * (1.0 / max(lut.x + lut.y, 0.001) - 1.0);

  float shadow = 1.0;  // the shadow map pass will provide this
  vec3 direct = (diffuse / PI * (1.0 - F) + D * V * F * E) * frame.light_color.rgb * nl * shadow;
  // image-based ambient light (spherical harmonics, prefiltered environment, SSAO) adds here
  vec3 ambient = vec3(0.0);
  vec3 rim = vec3(1.0, 0.45, 0.1) * object.surface.z * pow(1.0 - nv, 3.0) * 0.6;
  o_color = vec4(direct + ambient + rim, 1.0);
}
`,
  },
};

/** The grid's lines: unlit, premultiplied. */
export const lineShader: ShaderSource = {
  label: 'lines',
  uniformBlocks: ['Frame'],
  textures: [],
  glsl: {
    vertex:
      header +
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
      header +
      /* glsl */ `
in vec4 v_color;
out vec4 o_color;
void main() { o_color = vec4(v_color.rgb * v_color.a, v_color.a); }
`,
  },
};

const fullScreenVertex =
  header +
  /* glsl */ `
void main() {
  vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(corner, 0.0, 1.0);
}
`;

/** The scene's premultiplied colour over the flat background, tone-mapped, sRGB-encoded when needed. */
export const toneMapShader: ShaderSource = {
  label: 'tone map',
  uniformBlocks: ['Frame'],
  textures: ['u_hdr'],
  glsl: {
    vertex: fullScreenVertex,
    fragment:
      header +
      /* glsl */ `
uniform sampler2D u_hdr;
out vec4 o_color;

// AgX base curve: inset matrix, log2 encoding over -12.47393 .. 4.026069 stops, the sixth-order
// polynomial fit, outset matrix, then a 2.2 power back to linear so the output stage encodes once
vec3 agx(vec3 c) {
  const mat3 inset = mat3(0.842479062253094, 0.0423282422610123, 0.0423756549057051,
                          0.0784335999999992, 0.878468636469772, 0.0784336,
                          0.0792237451477643, 0.0791661274605434, 0.879142973793104);
  const mat3 outset = mat3(1.19687900512017, -0.0528968517574562, -0.0529716355144438,
                           -0.0980208811401368, 1.15190312990417, -0.0980434501171241,
                           -0.0990297440797205, -0.0989611768448433, 1.15107367264116);
  const float minEv = -12.47393;
  const float maxEv = 4.026069;
  c = inset * c;
  c = clamp(log2(max(c, vec3(1e-10))), minEv, maxEv);
  c = (c - minEv) / (maxEv - minEv);
  vec3 x2 = c * c;
  vec3 x4 = x2 * x2;
  c = 15.5 * x4 * x2 - 40.14 * x4 * c + 31.96 * x4 - 6.868 * x2 * c + 0.4298 * x2 + 0.1191 * c - 0.00232;
  c = outset * c;
  return pow(max(c, vec3(0.0)), vec3(2.2));
}

// the fitted ACES approximation
vec3 aces(vec3 c) {
  return clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
}

vec3 encodeSrgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
  vec4 s = texelFetch(u_hdr, ivec2(gl_FragCoord.xy), 0);
  vec3 color = frame.background.rgb * (1.0 - s.a);
  if (s.a > 0.0001) {
    vec3 x = s.rgb / s.a * frame.params.x;
    int mode = int(frame.params2.x + 0.5);
    vec3 mapped = mode == 1 ? aces(x) : mode == 2 ? clamp(x, 0.0, 1.0) : agx(x);
    color += mapped * s.a;
  }
  if (frame.params2.y > 0.5) color = encodeSrgb(color);
  o_color = vec4(color, 1.0);
}
`,
  },
};
