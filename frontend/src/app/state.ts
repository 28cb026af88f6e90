// The core's state snapshot as the front end reads it.
export type EditMode = 'object' | 'vertex' | 'edge' | 'face';

export interface ObjectEntry {
  id: string;
  name: string;
  kind: string | null;
  parent: string | null;
  visible: boolean;
  locked: boolean;
  smooth: boolean;
  geometryRevision: number;
  position: [number, number, number];
  rotation: [number, number, number];
  scale: [number, number, number];
  material: { name: string; color: [number, number, number, number]; metallic: number; roughness: number };
  modifiers: { id: string; modifier: Record<string, unknown>; isEnabled?: boolean; enabled?: boolean }[];
}

export interface StateSnapshot {
  objects: ObjectEntry[];
  revision: number;
  canUndo: boolean;
  canRedo: boolean;
  undoLabel: string | null;
  redoLabel: string | null;
  selection: string[];
  active: string | null;
  editMode: EditMode;
  pivot: [number, number, number] | null;
  activeInfo?: { dimensions: [number, number, number]; triangles: number };
  elements?: { vertices: number; edges: number; faces: number; totalVertices: number; totalEdges: number; totalFaces: number };
}

/** What the page shows before the first snapshot arrives (and while the core cannot answer "state"). */
export const emptyState: StateSnapshot = {
  objects: [],
  revision: 0,
  canUndo: false,
  canRedo: false,
  undoLabel: null,
  redoLabel: null,
  selection: [],
  active: null,
  editMode: 'object',
  pivot: null,
};

export const isEditMode = (mode: EditMode) => mode !== 'object';

/** A core result: {"ok":true, ...} or {"ok":false,"error":{...}}; some calls answer other JSON or null. */
export interface CoreResult {
  ok?: boolean;
  error?: { key: string; args?: string[] };
  created?: string[];
  [key: string]: unknown;
}
