// CommandBuilder: the scene commands the front end sends, as the JSON objects the core decodes. A command
// is an object with the command's name as its only key; an object id travels as {"rawValue": id}; values
// without a name sit under "_0", "_1", "_2".

export type Vec3 = [number, number, number];
export type PrimitiveKind = 'cube' | 'sphere' | 'cylinder' | 'cone' | 'torus' | 'plane' | 'blob';
export type BooleanOperation = 'union' | 'difference' | 'intersect';
export type SceneCommand = Record<string, Record<string, unknown>>;

export interface Transform {
  position: Vec3;
  /** unit quaternion x, y, z, w */
  rotation: [number, number, number, number];
  scale: Vec3;
}

export interface MaterialValue {
  name: string;
  /** r, g, b and an optional a, each 0 to 1 */
  color: readonly number[];
  metallic: number;
  roughness: number;
}

/** A modifier in the core's form, for example {"mirror":{"_0":{"axis":0,"merge":true,"mergeDistance":0.001}}}. */
export type ModifierValue = Record<string, unknown>;

/** The values the Add menu sends for each primitive kind. */
export const primitiveDefaults: Readonly<Record<PrimitiveKind, { size: Vec3; segments: number; rings: number }>> = {
  cube: { size: [20, 20, 20], segments: 1, rings: 1 },
  sphere: { size: [20, 20, 20], segments: 32, rings: 16 },
  cylinder: { size: [20, 20, 20], segments: 32, rings: 1 },
  cone: { size: [20, 20, 20], segments: 32, rings: 1 },
  torus: { size: [32, 32, 8], segments: 32, rings: 16 },
  plane: { size: [20, 20, 0], segments: 1, rings: 1 },
  blob: { size: [20, 20, 20], segments: 1, rings: 1 },
};

const ref = (id: string) => ({ rawValue: id });
const refs = (ids: readonly string[]) => ids.map(ref);
const command = (name: string, value: Record<string, unknown>): SceneCommand => ({ [name]: value });

export const CommandBuilder = {
  addPrimitive(kind: PrimitiveKind, position?: Vec3): SceneCommand {
    const d = primitiveDefaults[kind];
    const value: Record<string, unknown> = { _0: { kind, size: [...d.size], segments: d.segments, rings: d.rings } };
    if (position) value.position = [...position];
    return command('addPrimitive', value);
  },
  deleteObjects: (ids: readonly string[]) => command('deleteObjects', { _0: refs(ids) }),
  duplicateObjects: (ids: readonly string[], offset: Vec3) => command('duplicateObjects', { _0: refs(ids), offset: [...offset] }),
  renameObject: (id: string, name: string) => command('renameObject', { _0: ref(id), _1: name }),
  setVisibility: (ids: readonly string[], flag: boolean) => command('setVisibility', { _0: refs(ids), _1: flag }),
  setLocked: (ids: readonly string[], flag: boolean) => command('setLocked', { _0: refs(ids), _1: flag }),
  setSmoothShading: (ids: readonly string[], flag: boolean) => command('setSmoothShading', { _0: refs(ids), _1: flag }),
  joinObjects: (ids: readonly string[]) => command('joinObjects', { _0: refs(ids) }),
  setTransform: (id: string, t: Transform) =>
    command('setTransform', { _0: ref(id), _1: { position: [...t.position], rotation: [...t.rotation], scale: [...t.scale] } }),
  setDimensions: (id: string, size: Vec3) => command('setDimensions', { _0: ref(id), _1: [...size] }),
  applyTransform: (id: string) => command('applyTransform', { _0: ref(id) }),
  setMaterial(ids: readonly string[], material: MaterialValue): SceneCommand {
    const [r = 0, g = 0, b = 0, a = 1] = material.color;
    return command('setMaterial', {
      _0: refs(ids),
      _1: { name: material.name, baseColor: { r, g, b, a }, metallic: material.metallic, roughness: material.roughness },
    });
  },
  addModifier: (id: string, modifier: ModifierValue) => command('addModifier', { _0: ref(id), _1: modifier }),
  updateModifier: (id: string, entryID: string, modifier: ModifierValue) =>
    command('updateModifier', { _0: ref(id), entryID, _2: modifier }),
  setModifierEnabled: (id: string, entryID: string, flag: boolean) =>
    command('setModifierEnabled', { _0: ref(id), entryID, _2: flag }),
  removeModifier: (id: string, entryID: string) => command('removeModifier', { _0: ref(id), entryID }),
  moveModifier: (id: string, entryID: string, toIndex: number) => command('moveModifier', { _0: ref(id), entryID, toIndex }),
  applyModifiers: (id: string) => command('applyModifiers', { _0: ref(id) }),
  boolean: (operation: BooleanOperation, target: string, tool: string, deleteTool = false) =>
    command('boolean', { _0: operation, target: ref(target), tool: ref(tool), deleteTool }),
};
