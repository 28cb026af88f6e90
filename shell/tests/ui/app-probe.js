// Test probe for the real front end inside the desktop program (test builds only, injected by the shell's
// test hooks): once the page has started it reports, on the test channel, the document after every
// refresh, every toast, every change of the title field's text, every move of the keyboard focus, every
// sheet that opens or closes, and where the title field sits, so the driver can click it.
// Once the first object is in the scene (and the viewports have been tried) it also reports whether the
// render engine (engine.wasm) runs in this web view and holds the object: the view is framed on everything
// and the object under the middle of the viewport is picked by the engine.
// Lines: "ready <doc>", "viewport engine|fallback <backend>", "edit viewport <backend>", "doc <doc>",
// "toast <text>", "field <text>", "focus <element>", "sheet <label>", "sheet closed", "at title X Y PAGEHEIGHT",
// "engine picks <name>" (or "engine picks nothing", "engine off" when the page draws with the fallback
// viewport).
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.glyptaneTest;
  if (!channel) return;
  const report = (text) => channel.postMessage(String(text));
  // an element as the driver names it: "title" for an element with an id, "button Save…" for a button
  const nameOf = (element) => {
    if (!element || element === document.body) return 'page';
    if (element.id) return element.id;
    return `${element.localName} ${(element.textContent ?? '').trim()}`;
  };
  const started = async () => {
    const app = window.glyptane;
    const describe = () =>
      `objects=${app.state.objects.length} kinds=${app.state.objects.map((o) => o.kind ?? 'mesh').join(',')} ` +
      `title=${app.title} dirty=${app.dirty}`;
    const refresh = app.refresh.bind(app);
    let sawObject = () => {};
    const objectSeen = new Promise((resolve) => (sawObject = resolve));
    app.refresh = async () => {
      await refresh();
      report(`doc ${describe()}`);
      if (app.state.objects.length > 0) sawObject();
    };
    if (app.state.objects.length > 0) sawObject();
    const toast = document.getElementById('toast');
    new MutationObserver(() => {
      if (!toast.hidden) report(`toast ${toast.textContent}`);
    }).observe(toast, { attributes: true, childList: true, characterData: true, subtree: true });
    const field = document.getElementById('title');
    field.addEventListener('input', () => report(`field ${field.value}`));
    // a move of the focus, once: the window getting the keyboard back (after a menu or a native dialog)
    // focuses the same element again, which is no move
    let focused = null;
    document.addEventListener(
      'focusin',
      (event) => {
        if (event.target === focused) return;
        focused = event.target;
        report(`focus ${nameOf(focused)}`);
      },
      true,
    );
    document.addEventListener(
      'focusout',
      () =>
        setTimeout(() => {
          if (document.activeElement !== focused) focused = null;
        }),
      true,
    );
    // the sheets (welcome, About, Export) are one modal dialog; the welcome sheet may be open already
    const sheet = document.getElementById('sheet');
    const sheetState = () => (sheet.open ? `sheet ${sheet.getAttribute('aria-label')}` : 'sheet closed');
    let shown = sheetState();
    new MutationObserver(() => {
      const now = sheetState();
      if (now !== shown) report((shown = now));
    }).observe(sheet, { attributes: true, attributeFilter: ['open', 'aria-label'] });
    const box = field.getBoundingClientRect();
    // the page's height tells the driver how far below the window's top (under the menu bar) the page starts
    report(`at title ${Math.round(box.left + box.width / 2)} ${Math.round(box.top + box.height / 2)} ${window.innerHeight}`);
    report(`ready ${describe()}`);
    // which viewport draws: "webgl2" when the render engine started in the web view, else the fallback's
    report(`viewport ${app.viewport === app.engineView ? 'engine' : 'fallback'} ${document.documentElement.dataset.backend}`);
    if (sheet.open) report(shown);
    // the edit modes' viewport (a module of its own, loaded when first needed), shown once and back
    let edit = 'none';
    try {
      await app.useRenderer(true);
      edit = app.fallbackView ? app.fallbackView.backend : 'none';
      await app.useRenderer(false);
    } catch (error) {
      edit = `failed: ${error && error.message}`;
    }
    report(`edit viewport ${edit}`);
    await objectSeen;
    const view = app.engineView;
    if (!view) {
      report('engine off');
      return;
    }
    await app.frame(false);
    const id = view.pickObject(view.canvas.clientWidth / 2, view.canvas.clientHeight / 2);
    const picked = app.state.objects.find((o) => o.id === id);
    report(`engine picks ${picked ? picked.name : 'nothing'}`);
  };
  const wait = setInterval(() => {
    if (document.documentElement.dataset.ready !== 'true' || !window.glyptane) return;
    clearInterval(wait);
    void started();
  }, 50);
})();
