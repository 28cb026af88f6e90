// Document edits the controller offers: adding primitives, undo and redo, deleting and duplicating the
// selection. Each ends with the refresh cycle, so the screen shows the core's new state.
import type { AppController } from './AppController';
import { CommandBuilder, type PrimitiveKind } from './commands';

/** How far a duplicate lands from its original, in millimetres. */
export const duplicateOffset: [number, number, number] = [10, 10, 0];

export async function add(app: AppController, kind: PrimitiveKind): Promise<void> {
  if (app.mode !== 'object') await app.engine.json('setEditMode', { mode: 'object' });
  const result = await app.run(CommandBuilder.addPrimitive(kind));
  const created = result?.ok ? (result.created ?? []) : [];
  if (created.length === 0) return;
  await app.engine.json('setSelection', { ids: created, active: created[0] });
  await app.refresh();
}

export async function step(app: AppController, direction: 'undo' | 'redo'): Promise<void> {
  const result = await app.engine.json<{ ok?: boolean } | null>(direction);
  if (result?.ok) app.changed();
  await app.refresh();
}

export async function deleteSelected(app: AppController): Promise<void> {
  if (app.mode !== 'object') {
    await app.call('runTool', { tool: 'delete', options: JSON.stringify(app.toolOptions) });
    return;
  }
  const ids = app.selectedIds();
  if (ids.length > 0) await app.run(CommandBuilder.deleteObjects(ids));
}

export async function duplicateSelected(app: AppController): Promise<void> {
  const ids = app.selectedIds();
  if (app.mode !== 'object' || ids.length === 0) return;
  const result = await app.run(CommandBuilder.duplicateObjects(ids, duplicateOffset));
  const created = result?.ok ? (result.created ?? []) : [];
  if (created.length === 0) return;
  await app.engine.json('setSelection', { ids: created });
  await app.refresh();
}
