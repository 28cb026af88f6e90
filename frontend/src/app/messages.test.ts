import { describe, expect, it } from 'vitest';
import { messageFor } from './messages';

describe('messageFor', () => {
  it.each([
    ['no record', undefined, 'Something went wrong.'],
    ['null record', null, 'Something went wrong.'],
    ['a text without placeholders', { key: 'gizmo.nothing', args: [] }, 'Nothing to move here.'],
    [
      'a boolean that cannot be made sound',
      { key: 'command.boolean.cannotCombine' },
      "The shapes touch in a way that can't be combined. Move one of them slightly and try again.",
    ],
    ['absent args', { key: 'edit.selectFirst' }, 'Click an object first, then switch to Edit.'],
    ['one placeholder', { key: 'edit.locked', args: ['Cube 2'] }, 'Cube 2 is locked. Unlock it in the outliner to edit.'],
    ['an element kind turns plural', { key: 'tool.extrude.empty', args: ['face'] }, 'Select some faces to extrude.'],
    ['vertex becomes vertices', { key: 'tool.delete.empty', args: ['vertex'] }, 'Select some vertices to delete.'],
    ['edge becomes edges', { key: 'tool.delete.empty', args: ['edge'] }, 'Select some edges to delete.'],
    // only an argument that is exactly the word changes
    ['a name containing a kind stays', { key: 'edit.locked', args: ['face 2'] }, 'face 2 is locked. Unlock it in the outliner to edit.'],
    [
      'three placeholders in order',
      { key: 'import.tooManyTriangles', args: ['a.stl', '9000000', '2000000'] },
      'a.stl has 9000000 triangles, which is too many here (Glyptane can simplify models of up to 2000000 triangles).',
    ],
    ['a missing argument is empty', { key: 'import.tooManyTriangles', args: ['a.stl'] }, 'a.stl has  triangles, which is too many here (Glyptane can simplify models of up to  triangles).'],
    ['a placeholder past the first argument', { key: 'import.note.simplified', args: ['x', '120'] }, 'simplified from 120 triangles'],
    ['an argument holding a placeholder is not filled again', { key: 'command.invalidParameter', args: ['{0}'] }, '{0}'],
    ['an unknown key', { key: 'engine.fooBar', args: ['x'] }, 'Something went wrong (engine.fooBar).'],
    ['a key from the object prototype is unknown', { key: 'toString' }, 'Something went wrong (toString).'],
  ])('%s', (_, error, text) => {
    expect(messageFor(error)).toBe(text);
  });
});
