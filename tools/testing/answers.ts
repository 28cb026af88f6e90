// Comparing the answers of call scripts. Floats may differ in the last bits between builds where
// transcendental functions are involved, and rounding noise (2.220446e-16 where 0 is meant) changes with
// the compiler and the maths library, so answers are compared as JSON: numbers within a tight tolerance
// (relative 1e-6, absolute 1e-6 below 1), everything else (strings, booleans, nulls, key names and their
// order, array lengths) exactly.

export function closeJSON(a: unknown, b: unknown): boolean {
  if (typeof a === 'number' && typeof b === 'number') {
    return a === b || Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(a), Math.abs(b));
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => closeJSON(x, b[i]));
  }
  if (a && b && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a);
    const kb = Object.keys(b);
    return JSON.stringify(ka) === JSON.stringify(kb) &&
      ka.every((k) => closeJSON((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
  }
  return a === b;
}

// Two answer lines: the same text, or the same JSON up to the tolerance of closeJSON.
export function sameAnswer(line: string, other: string): boolean {
  if (line === other) return true;
  try {
    return closeJSON(JSON.parse(line), JSON.parse(other));
  } catch {
    return false;
  }
}
