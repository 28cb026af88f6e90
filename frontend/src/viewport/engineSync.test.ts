import { describe, expect, it } from 'vitest';
import { addedWithoutReload, changesAnything, drawnScene, planSync, type SyncPlan } from './engineSync';
import type { RenderListObject } from './Viewport';

const object = (id: string, changes: Partial<RenderListObject> = {}): RenderListObject => ({
  id,
  matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1],
  color: [0.9, 0.8, 0.7, 1],
  metallic: 0,
  roughness: 0.6,
  empty: false,
  active: false,
  selected: false,
  geometryRevision: 1,
  ...changes,
});
const list = (...objects: RenderListObject[]) => ({ objects, bounds: null });

/** The plan in ids: what each list of it names. */
const summary = (plan: SyncPlan) => ({
  reload: plan.reload,
  removed: plan.removed,
  added: plan.added.map((a) => `${a.object.id}@${a.index}`),
  moved: plan.moved.map((o) => o.id),
  recoloured: plan.recoloured.map((o) => o.id),
  remeshed: plan.remeshed.map((o) => o.id),
  reorder: plan.reorder,
});
const none = { reload: false, removed: [], added: [], moved: [], recoloured: [], remeshed: [], reorder: false };

describe('the engine synchronisation plan', () => {
  const drawn = drawnScene(list(object('A'), object('B'), object('C')));

  it.each([
    ['nothing changed (selection and activity do not show)', list(object('A', { selected: true, active: true }), object('B'), object('C')), none],
    ['an object added at the end', list(object('A'), object('B'), object('C'), object('D')), { ...none, added: ['D@3'] }],
    ['an object added in the middle (undo of a deletion)', list(object('A'), object('D'), object('B'), object('C')), { ...none, added: ['D@1'] }],
    ['an object removed (or hidden)', list(object('A'), object('C')), { ...none, removed: ['B'] }],
    ['an object moved', list(object('A'), object('B', { matrix: [2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 10, 1] }), object('C')), { ...none, moved: ['B'] }],
    ['an object recoloured', list(object('A'), object('B'), object('C', { color: [1, 0, 0, 1] })), { ...none, recoloured: ['C'] }],
    ['metallic changed', list(object('A', { metallic: 1 }), object('B'), object('C')), { ...none, recoloured: ['A'] }],
    ['roughness changed', list(object('A', { roughness: 0.1 }), object('B'), object('C')), { ...none, recoloured: ['A'] }],
    ['a new geometry revision', list(object('A'), object('B', { geometryRevision: 7 }), object('C')), { ...none, remeshed: ['B'] }],
    ['moved, recoloured and re-meshed at once', list(object('A', { geometryRevision: 2, metallic: 1, matrix: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1] }), object('B'), object('C')),
      { ...none, moved: ['A'], recoloured: ['A'], remeshed: ['A'] }],
    ['the order changed', list(object('C'), object('A'), object('B')), { ...none, reorder: true }],
    ['one removed and one added in its place keeps the order', list(object('A'), object('D'), object('C')), { ...none, removed: ['B'], added: ['D@1'] }],
    ['everything replaced by a few', list(object('X'), object('Y')), { ...none, removed: ['A', 'B', 'C'], added: ['X@0', 'Y@1'] }],
  ])('%s', (_, next, expected) => {
    const plan = planSync(drawn, next);
    expect(summary(plan)).toEqual(expected);
    expect(changesAnything(plan)).toBe(expected !== none);
  });

  it('reloads the whole scene when the engine holds nothing known, or when most of it is new', () => {
    expect(planSync(null, list()).reload).toBe(true);
    const many = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => object(`${prefix}${i}`));
    // a few new objects are added one by one even into an empty scene; many, being most of it, reload it
    expect(summary(planSync(drawnScene(list()), list(...many(addedWithoutReload, 'N')))).added).toHaveLength(addedWithoutReload);
    expect(planSync(drawnScene(list()), list(...many(addedWithoutReload + 1, 'N'))).reload).toBe(true);
    // as many new ones beside more that stay are still added one by one
    const staying = many(addedWithoutReload + 2, 'S');
    const plan = planSync(drawnScene(list(...staying)), list(...staying, ...many(addedWithoutReload + 1, 'N')));
    expect([plan.reload, plan.added.length]).toEqual([false, addedWithoutReload + 1]);
  });
});
