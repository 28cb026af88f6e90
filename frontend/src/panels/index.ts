// The panels around the viewport: made once at start-up on the page's containers and redrawn by every
// refresh cycle through the controller's redraws, the inspector (which draws the outliner first) before
// the tool shelf.
import type { AppController } from '../app/AppController';
import { AddMenu } from './addMenu';
import { Inspector } from './inspector';
import { Outliner } from './outliner';
import { ToolShelf } from './toolShelf';

export interface Panels {
  outliner: Outliner;
  inspector: Inspector;
  shelf: ToolShelf;
  addMenu: AddMenu;
}

export function attachPanels(app: AppController, doc: Document = document): Panels | null {
  const element = (id: string) => doc.getElementById(id);
  const [outlinerElement, inspectorElement, shelfElement, addMenuElement] = ['outliner', 'inspector', 'shelf', 'addMenu'].map(element);
  if (!outlinerElement || !inspectorElement || !shelfElement || !addMenuElement) return null;
  const outliner = new Outliner(app, outlinerElement);
  const panels: Panels = {
    outliner,
    inspector: new Inspector(app, inspectorElement, outliner),
    shelf: new ToolShelf(app, shelfElement),
    addMenu: new AddMenu(addMenuElement),
  };
  panels.addMenu.draw();
  app.redraws.push(
    () => panels.inspector.redraw(),
    () => panels.shelf.redraw(),
  );
  return panels;
}
