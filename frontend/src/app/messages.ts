// The user's words for the core's error keys. A text holds numbered placeholders "{0}" .. "{9}" that the
// error's arguments fill; element kinds among the arguments read as plurals ("Select some faces ...").

/** An error record as the core reports it: a dotted key and the texts for the placeholders. */
export interface CoreError {
  key: string;
  args?: readonly string[];
}

export const messageTable: Readonly<Record<string, string>> = {
  'command.objectNotFound': "That object isn't in the scene any more.",
  'command.invalidSelection': 'Select something first.',
  'command.cycle': "An object can't be parented to itself or to one of its own children.",
  'command.boolean.cannotCombine': "The shapes touch in a way that can't be combined. Move one of them slightly and try again.",
  'command.boolean.emptyResult': 'Nothing was left after that boolean. Try overlapping the shapes more.',
  'command.boolean.notClosed': '{0} has holes. Booleans need closed, watertight shapes.',
  'command.boolean.tooComplex': "That's too detailed for a boolean ({0} triangles). Try simpler shapes or fewer subdivisions.",
  'command.invalidParameter': '{0}',
  'project.notAProject': "This file isn't a Glyptane project, or it is damaged.",
  'project.newerVersion': 'This project was made with a newer version of Glyptane (format {0}). Update the app to open it.',
  'project.unsupportedVersion': "This project uses an old format ({0}) that can't be opened.",
  'edit.selectFirst': 'Click an object first, then switch to Edit.',
  'edit.locked': '{0} is locked. Unlock it in the outliner to edit.',
  'edit.linkedNeedsSelection': 'Select something first, then Select Linked grows it.',
  'tool.extrude.empty': 'Select some {0} to extrude.',
  'tool.delete.empty': 'Select some {0} to delete.',
  'tool.inset.noFaces': 'Inset needs faces. Switch to Face mode and click some.',
  'tool.bevel.noVertices': 'Select some vertices to bevel.',
  'tool.bevel.noEdges': 'Select some edges to bevel.',
  'tool.loopCut.tapEdge': 'Click an edge first. Loop Cut slices across it.',
  'tool.loopCut.needsEdge': 'Loop Cut needs an edge. Switch to Edge mode and click one.',
  'tool.merge.needTwo': 'Select two or more vertices to merge.',
  'tool.needsEdit': '{0} works in Edit mode. Pick Vertex, Edge or Face at the top.',
  'tool.selectObject': 'Click an object first.',
  'gizmo.locked': '{0} is locked. Unlock it in the outliner to move it.',
  'gizmo.lockedMany': 'Those objects are locked. Unlock them in the outliner to move them.',
  'gizmo.nothing': 'Nothing to move here.',
  'sculpt.nothing': 'Click an object to sculpt it.',
  'engine.changedMeanwhile': 'The model changed in the meantime. Please try again.',
  'engine.cancelled': 'Cancelled.',
  'import.unsupported': "{0} isn't an STL or OBJ file, so it can't be imported.",
  'import.unreadable': "{0} couldn't be read. It may be damaged or in an unsupported variant.",
  'import.empty': "{0} doesn't contain any shapes.",
  'import.fileTooLarge': '{0} is too large for Glyptane to open here. Reduce or simplify it in your 3D app or slicer first.',
  'import.tooManyTriangles': '{0} has {1} triangles, which is too many here (Glyptane can simplify models of up to {2} triangles).',
  'import.note.yUp': 'turned Y up to Z up',
  'import.note.simplified': 'simplified from {1} triangles',
  'import.note.metres': 'scaled from metres to millimetres',
  'plan.nothingRecognised': 'Nothing to build was found in that. Try "a red mug with a handle" or "three stacked cubes".',
  'plan.badAnswer': "That plan couldn't be read: {0}",
  'plan.unknownTarget': 'There is nothing called {0} to change.',
  'plan.missingShape': "Step {0} doesn't say which shape to add.",
  'plan.missingTool': 'That step needs a second object to work with.',
  'engine.badHandle': 'That request to the AI service is no longer open. Please try again.',
  'cloud.modelNotFound': "The model {1} isn't available. Pick another one in AI Models.",
  'cloud.badRequest': 'The AI service turned the request down: {1}',
  'cloud.server': 'The AI service had a problem (error {1}). Please try again later.',
  'cloud.network': "The AI service couldn't be reached: {1}",
  'cloud.badResponse': "The AI service's answer couldn't be used: {1}",
  'cloud.missingKey': 'Add an API key in AI Models to use this service.',
  'cloud.invalidKey': "The API key wasn't accepted. Check it in AI Models.",
  'cloud.permissionDenied': "This API key isn't allowed to use that model.",
  'cloud.rateLimited': 'Too many requests right now. Wait a moment and try again.',
  'cloud.quotaExceeded': 'The account has run out of credit or quota. Check its billing settings.',
  'cloud.overloaded': 'The AI service is busy right now. Please try again in a moment.',
  'cloud.offline': 'You seem to be offline. Connect to the internet and try again.',
  'cloud.timeout': 'The AI service took too long to answer. Please try again.',
  'cloud.cannotReachServer': "The AI service's server couldn't be reached.",
  'cloud.refused': 'The model declined to plan that. Try describing it differently.',
  'cloud.invalidBaseURL':
    "That server address can't be used. Use an https:// address (plain http:// only for this computer or a .local name).",
  'cloud.notFoundAtAddress': 'Nothing answered at that server address. Check it in AI Models (it often ends in /v1).',
  'cloud.fallback': "The AI service couldn't help this time, so the offline planner made this plan.",
  'cloud.fallback.missingKey': 'No API key is set, so the offline planner made this plan.',
  'cloud.fallback.other': "The AI service couldn't help this time, so another planner made this plan.",
};

const plurals: Readonly<Record<string, string>> = { vertex: 'vertices', edge: 'edges', face: 'faces' };

/** The text for a core error; "Something went wrong." without one. */
export function messageFor(error: CoreError | null | undefined): string {
  if (!error) return 'Something went wrong.';
  const args = (error.args ?? []).map((arg) => plurals[arg] ?? arg);
  const text = Object.hasOwn(messageTable, error.key) ? messageTable[error.key] : undefined;
  if (text === undefined) return `Something went wrong (${error.key}).`;
  // one pass over the text, so an argument that itself reads "{1}" is never filled in again
  return text.replace(/\{(\d)\}/g, (_, digit: string) => args[Number(digit)] ?? '');
}
