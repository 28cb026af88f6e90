// What the engine viewport sends the engine to bring its drawing copy up to date with the core's
// "renderList": only what changed since the last synchronisation, object by object. An object that came
// is added with its mesh, one that went is removed, a new matrix only places it, a new colour, metallic
// or roughness only recolours it, and a new geometry revision replaces its mesh; neither a placement nor
// a recolouring makes the engine read a mesh again. The whole scene is reloaded from "renderProject" only
// when the engine's copy is unknown (the first synchronisation, or one that failed half-way) or when
// most of the scene is new (opening a project), where one project is cheaper than many meshes.
import type { RenderList, RenderListObject } from './Viewport';

/** What the engine holds of one object, as of the last synchronisation. */
export interface DrawnObject {
  matrix: string;
  look: string;
  geometryRevision: number;
}

/** The engine's drawing copy as the viewport remembers it: the objects by id, and their order. */
export interface DrawnScene {
  objects: Map<string, DrawnObject>;
  order: string[];
}

export interface SyncPlan {
  /** reload the whole scene from "renderProject" (the lists below are then empty) */
  reload: boolean;
  /** ids to take out, in the order they were drawn */
  removed: string[];
  /** objects to add, with their index in the list */
  added: { object: RenderListObject; index: number }[];
  /** objects whose matrix changed */
  moved: RenderListObject[];
  /** objects whose colour, metallic or roughness changed */
  recoloured: RenderListObject[];
  /** objects whose geometry revision changed */
  remeshed: RenderListObject[];
  /** the objects that stay are drawn in another order than listed: the engine is given the list's */
  reorder: boolean;
}

/** A scene with at most this many new objects is never reloaded whole for them. */
export const addedWithoutReload = 8;

export const matrixKey = (object: RenderListObject) => object.matrix.join(',');
export const lookKey = (object: RenderListObject) => `${object.color.join(',')};${object.metallic};${object.roughness}`;

export function drawnScene(list: RenderList): DrawnScene {
  return {
    objects: new Map(list.objects.map((o) => [o.id, { matrix: matrixKey(o), look: lookKey(o), geometryRevision: o.geometryRevision }])),
    order: list.objects.map((o) => o.id),
  };
}

export function planSync(drawn: DrawnScene | null, list: RenderList): SyncPlan {
  const plan: SyncPlan = { reload: false, removed: [], added: [], moved: [], recoloured: [], remeshed: [], reorder: false };
  if (!drawn) return { ...plan, reload: true };
  const listed = new Set(list.objects.map((o) => o.id));
  plan.removed = drawn.order.filter((id) => !listed.has(id));
  const staying: string[] = [];
  list.objects.forEach((object, index) => {
    const before = drawn.objects.get(object.id);
    if (!before) {
      plan.added.push({ object, index });
      return;
    }
    staying.push(object.id);
    if (before.matrix !== matrixKey(object)) plan.moved.push(object);
    if (before.look !== lookKey(object)) plan.recoloured.push(object);
    if (before.geometryRevision !== object.geometryRevision) plan.remeshed.push(object);
  });
  if (plan.added.length > addedWithoutReload && plan.added.length * 2 > list.objects.length) {
    return { reload: true, removed: [], added: [], moved: [], recoloured: [], remeshed: [], reorder: false };
  }
  const before = drawn.order.filter((id) => listed.has(id));
  plan.reorder = before.some((id, i) => staying[i] !== id);
  return plan;
}

/** Whether the plan changes anything the engine draws. */
export const changesAnything = (plan: SyncPlan) =>
  plan.reload || plan.removed.length + plan.added.length + plan.moved.length + plan.recoloured.length + plan.remeshed.length > 0 || plan.reorder;
