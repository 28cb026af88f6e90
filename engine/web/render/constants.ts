// The constants the renderer's two shader languages share, in one table. Both languages' constant
// blocks are generated from it (glslConstants, wgslConstants), so GLSL and WGSL can never disagree; the
// entries marked `native` are also defined by the engine module (C++), and a test compares the module's
// values with this table.

export type Constant =
  | { kind: 'float'; value: number; native?: boolean }
  | { kind: 'int'; value: number; native?: boolean }
  | { kind: 'vec3'; value: readonly [number, number, number] }
  | { kind: 'vec2[]'; value: ReadonlyArray<readonly [number, number]> }
  | { kind: 'float[]'; value: readonly number[]; native?: boolean }
  /** Column-major, as both languages' matrix constructors take them. */
  | { kind: 'mat3'; value: readonly number[] };

export const renderConstants = {
  PI: { kind: 'float', value: Math.PI },

  // records and lookup textures laid out by the engine module
  FRAME_RECORD_BYTES: { kind: 'int', value: 608, native: true },
  OBJECT_RECORD_BYTES: { kind: 'int', value: 160, native: true },
  ENV_BRDF_SIZE: { kind: 'int', value: 32, native: true },
  ENV_CUBE_SIZE: { kind: 'int', value: 64, native: true },
  ENV_MIP_LEVELS: { kind: 'int', value: 6, native: true },
  /** The real spherical-harmonic basis: band 0; band 1; band 2 (xy, yz, xz); 3z^2 - 1; x^2 - y^2. */
  SH_BASIS: { kind: 'float[]', value: [0.282095, 0.488603, 1.092548, 0.315392, 0.546274], native: true },

  // surfaces
  MIN_ROUGHNESS: { kind: 'float', value: 0.045 },
  MIN_N_DOT_V: { kind: 'float', value: 0.0001 },
  MIN_VISIBILITY_DENOMINATOR: { kind: 'float', value: 0.00001 },
  MIN_ENV_BRDF_SUM: { kind: 'float', value: 0.001 },
  DIELECTRIC_F0: { kind: 'float', value: 0.04 },
  RIM_COLOR: { kind: 'vec3', value: [1.0, 0.45, 0.1] },
  RIM_STRENGTH: { kind: 'float', value: 0.6 },

  // shadows
  SHADOW_TAPS: { kind: 'int', value: 12 },
  SHADOW_DISC: {
    kind: 'vec2[]',
    value: [
      [-0.326, -0.406],
      [-0.84, -0.074],
      [-0.696, 0.457],
      [-0.203, 0.621],
      [0.962, -0.195],
      [0.473, -0.48],
      [0.519, 0.767],
      [0.185, -0.893],
      [0.507, 0.064],
      [0.896, 0.412],
      [-0.322, -0.933],
      [-0.792, -0.598],
    ],
  },
  SHADOW_DISC_RADIUS_TEXELS: { kind: 'float', value: 2 },
  SHADOW_NORMAL_OFFSET_TEXELS: { kind: 'float', value: 1.5 },
  SHADOW_DEPTH_BIAS: { kind: 'float', value: 0.0015 },

  // screen-space ambient occlusion
  SSAO_SAMPLES: { kind: 'int', value: 12 },
  SSAO_GOLDEN_ANGLE: { kind: 'float', value: 2.399963 },
  SSAO_MIN_COSINE: { kind: 'float', value: 0.15 },
  SSAO_MIN_LENGTH: { kind: 'float', value: 0.15 },
  SSAO_DEPTH_THRESHOLD: { kind: 'float', value: 0.05 },
  SSAO_BLUR_SIZE: { kind: 'int', value: 4 },

  // ground shadow catcher
  GROUND_HALF_SIZE: { kind: 'float', value: 4000 },
  GROUND_SHADOW_WEIGHT: { kind: 'float', value: 0.45 },
  GROUND_AO_WEIGHT: { kind: 'float', value: 0.6 },
  GROUND_MAX_ALPHA: { kind: 'float', value: 0.8 },

  // tone maps
  AGX_MIN_EV: { kind: 'float', value: -12.47393 },
  AGX_MAX_EV: { kind: 'float', value: 4.026069 },
  AGX_INSET: {
    kind: 'mat3',
    value: [
      0.842479062253094, 0.0423282422610123, 0.0423756549057051, 0.0784335999999992, 0.878468636469772, 0.0784336,
      0.0792237451477643, 0.0791661274605434, 0.879142973793104,
    ],
  },
  AGX_OUTSET: {
    kind: 'mat3',
    value: [
      1.19687900512017, -0.0528968517574562, -0.0529716355144438, -0.0980208811401368, 1.15190312990417,
      -0.0980434501171241, -0.0990297440797205, -0.0989611768448433, 1.15107367264116,
    ],
  },
  /** The sixth-order polynomial fit of the AgX curve, coefficients of x^6 down to x^0. */
  AGX_CURVE: { kind: 'float[]', value: [15.5, -40.14, 31.96, -6.868, 0.4298, 0.1191, -0.00232] },
  AGX_DISPLAY_GAMMA: { kind: 'float', value: 2.2 },
  /** The fitted ACES curve x (a x + b) / (x (c x + d) + e). */
  ACES_CURVE: { kind: 'float[]', value: [2.51, 0.03, 2.43, 0.59, 0.14] },
} as const satisfies Record<string, Constant>;

export type ConstantName = keyof typeof renderConstants;

function float(value: number): string {
  const text = String(value);
  return /[.e]/.test(text) ? text : `${text}.0`;
}

function glslLine(name: string, c: Constant): string {
  switch (c.kind) {
    case 'float':
      return `const float ${name} = ${float(c.value)};`;
    case 'int':
      return `const int ${name} = ${c.value};`;
    case 'vec3':
      return `const vec3 ${name} = vec3(${c.value.map(float).join(', ')});`;
    case 'vec2[]':
      return `const vec2 ${name}[${c.value.length}] = vec2[${c.value.length}](${c.value.map(([x, y]) => `vec2(${float(x)}, ${float(y)})`).join(', ')});`;
    case 'float[]':
      return `const float ${name}[${c.value.length}] = float[${c.value.length}](${c.value.map(float).join(', ')});`;
    case 'mat3':
      return `const mat3 ${name} = mat3(${c.value.map(float).join(', ')});`;
  }
}

function wgslLine(name: string, c: Constant): string {
  switch (c.kind) {
    case 'float':
      return `const ${name}: f32 = ${float(c.value)};`;
    case 'int':
      return `const ${name}: i32 = ${c.value};`;
    case 'vec3':
      return `const ${name} = vec3f(${c.value.map(float).join(', ')});`;
    case 'vec2[]':
      return `const ${name} = array<vec2f, ${c.value.length}>(${c.value.map(([x, y]) => `vec2f(${float(x)}, ${float(y)})`).join(', ')});`;
    case 'float[]':
      return `const ${name} = array<f32, ${c.value.length}>(${c.value.map(float).join(', ')});`;
    case 'mat3':
      return `const ${name} = mat3x3f(${c.value.map(float).join(', ')});`;
  }
}

const entries = Object.entries(renderConstants) as Array<[string, Constant]>;

/** Every constant as GLSL ES 3.00 declarations. */
export const glslConstants = entries.map(([name, c]) => glslLine(name, c)).join('\n') + '\n';
/** Every constant as WGSL declarations. */
export const wgslConstants = entries.map(([name, c]) => wgslLine(name, c)).join('\n') + '\n';
