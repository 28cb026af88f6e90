// The panels' fixed tables and arithmetic: the material palette, the modifier kinds with their defaults,
// the edit-tool options, how numbers are shown and read back, and Euler angles to a quaternion.
import type { MaterialValue, ModifierValue } from '../app/commands';

export interface PaletteEntry extends MaterialValue {
  /** #RRGGBB */
  hex: string;
}

const entry = (name: string, hex: string, metallic: number, roughness: number): PaletteEntry => ({
  name,
  hex,
  color: hexToColor(hex),
  metallic,
  roughness,
});

/** The colours offered by the inspector's swatches, in order. */
export const MaterialPalette: readonly PaletteEntry[] = [
  entry('Clay', '#E9C9A8', 0, 0.6),
  entry('Coral', '#FF6B60', 0, 0.6),
  entry('Tomato', '#E63946', 0, 0.6),
  entry('Tangerine', '#F4A261', 0, 0.6),
  entry('Butter', '#F6D55C', 0, 0.6),
  entry('Lime', '#A7C957', 0, 0.6),
  entry('Mint', '#6BCB77', 0, 0.6),
  entry('Teal', '#2A9D8F', 0, 0.6),
  entry('Sky', '#4D96FF', 0, 0.6),
  entry('Navy', '#1D3557', 0, 0.5),
  entry('Lavender', '#B8A1E3', 0, 0.6),
  entry('Plum', '#7B2D8E', 0, 0.5),
  entry('Blush', '#F8B4C4', 0, 0.6),
  entry('Snow', '#F5F5F5', 0, 0.7),
  entry('Steel', '#A8ADB4', 1, 0.3),
  entry('Gold', '#E8B64C', 1, 0.25),
];

/** "#RRGGBB" as the components R/255, G/255, B/255 and alpha 1. */
export function hexToColor(hex: string): [number, number, number, number] {
  const value = Number.parseInt(hex.replace('#', ''), 16);
  return [((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1];
}

/** Colour components 0 to 1 as "#rrggbb" (what a colour picker shows). */
export function colorToHex(color: readonly number[]): string {
  const byte = (v: number | undefined) =>
    Math.round(Math.min(1, Math.max(0, v ?? 0)) * 255)
      .toString(16)
      .padStart(2, '0');
  return `#${byte(color[0])}${byte(color[1])}${byte(color[2])}`;
}

export type ModifierKind = 'mirror' | 'subdivision' | 'array' | 'solidify';

export const modifierKinds: readonly ModifierKind[] = ['mirror', 'subdivision', 'array', 'solidify'];

export const modifierTitles: Readonly<Record<ModifierKind, string>> = {
  mirror: 'Mirror',
  subdivision: 'Smooth',
  array: 'Array',
  solidify: 'Solidify',
};

const modifierDefaultValues: Readonly<Record<ModifierKind, Record<string, unknown>>> = {
  mirror: { axis: 0, merge: true, mergeDistance: 0.01 },
  subdivision: { levels: 2 },
  array: { count: 2, relativeOffset: [1.1, 0, 0], constantOffset: [0, 0, 0], useRelative: true },
  solidify: { thickness: 2, offset: -1 },
};

/** A fresh copy of a kind's defaults in the core's form, {"mirror":{"_0":{...}}}. */
export function defaultModifier(kind: ModifierKind): ModifierValue {
  return { [kind]: { _0: structuredClone(modifierDefaultValues[kind]) } };
}

/** The kind of a modifier value and its settings record, or null for a form the panels do not know. */
export function modifierParts(modifier: ModifierValue): { kind: ModifierKind; values: Record<string, unknown> } | null {
  const [kind] = Object.keys(modifier);
  if (!kind || !(modifierKinds as readonly string[]).includes(kind)) return null;
  const payload = (modifier[kind] as { _0?: Record<string, unknown> } | undefined)?._0;
  return payload && typeof payload === 'object' ? { kind: kind as ModifierKind, values: payload } : null;
}

/** A copy of the modifier with one value of its settings replaced. */
export function withModifierValue(modifier: ModifierValue, key: string, value: unknown): ModifierValue {
  const copy = structuredClone(modifier);
  const parts = modifierParts(copy);
  if (parts) parts.values[key] = value;
  return copy;
}

export interface ToolOption {
  key: string;
  label: string;
  /** shown while the user has not set the option */
  fallback: number;
  step: number;
}

/** The edit-tool options of the inspector; only edited ones are stored in the controller's toolOptions. */
export const toolOptionFields: readonly ToolOption[] = [
  { key: 'extrudeDistanceMm', label: 'Extrude mm', fallback: 10, step: 1 },
  { key: 'insetThicknessMm', label: 'Inset mm', fallback: 2, step: 0.5 },
  { key: 'bevelWidthMm', label: 'Bevel mm', fallback: 1, step: 0.5 },
  { key: 'bevelSegments', label: 'Bevel segs', fallback: 1, step: 1 },
  { key: 'loopCuts', label: 'Loop cuts', fallback: 1, step: 1 },
  { key: 'mergeDistanceMm', label: 'Merge mm', fallback: 0.1, step: 0.1 },
];

/** A number rounded to `decimals` places, written without trailing zeros (2.50 as 2.5, 3.00 as 3, -0 as 0). */
export function formatNumber(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return '0';
  // halves round away from zero as typed in decimal: 7.255 (stored as 7.25499…) shows as 7.26
  const scale = 10 ** decimals;
  const rounded = (Math.sign(value) * Math.round(Math.abs(value) * scale * (1 + Number.EPSILON))) / scale;
  const text = rounded.toFixed(decimals);
  const trimmed = text.includes('.') ? text.replace(/\.?0+$/, '') : text;
  return trimmed === '-0' ? '0' : trimmed;
}

/** A typed number: optional sign, digits with one decimal point (or comma), optional exponent; else null. */
export function parseNumber(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isFinite(value) ? value : null;
}

/** value + steps × step, without the binary fraction noise of repeated additions. */
export function stepValue(value: number, step: number, steps: number): number {
  return Math.round((value + step * steps) * 1e6) / 1e6;
}

/**
 * The quaternion [x, y, z, w] of Euler angles in degrees, rotation = Rx · Ry · Rz: q = qX · qY · qZ
 * (Hamilton product), normalised. The inverse of the angles the core's state reports.
 */
export function eulerToQuaternion(degrees: readonly [number, number, number]): [number, number, number, number] {
  const half = degrees.map((d) => (d * Math.PI) / 360);
  const axis = (i: number): [number, number, number, number] => {
    const q: [number, number, number, number] = [0, 0, 0, Math.cos(half[i]!)];
    q[i] = Math.sin(half[i]!);
    return q;
  };
  const q = multiply(multiply(axis(0), axis(1)), axis(2));
  const length = Math.hypot(...q) || 1;
  return q.map((v) => v / length) as [number, number, number, number];
}

function multiply(a: readonly number[], b: readonly number[]): [number, number, number, number] {
  const [ax, ay, az, aw] = a as [number, number, number, number];
  const [bx, by, bz, bw] = b as [number, number, number, number];
  return [
    aw * bx + ax * bw + ay * bz - az * by,
    aw * by - ax * bz + ay * bw + az * bx,
    aw * bz + ax * by - ay * bx + az * bw,
    aw * bw - ax * bx - ay * by - az * bz,
  ];
}
