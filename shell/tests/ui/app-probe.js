// Test probe for the real front end inside the desktop program (test builds only, injected by the shell's
// test hooks): once the page has started it reports, on the test channel, the document after every
// refresh, every toast, every change of the title field's text, and where the title field sits, so the
// driver can click it. Lines: "ready <doc>", "doc <doc>", "toast <text>", "field <text>", "at title X Y PAGEHEIGHT".
(() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.glyptaneTest;
  if (!channel) return;
  const report = (text) => channel.postMessage(String(text));
  const started = () => {
    const app = window.glyptane;
    const describe = () =>
      `objects=${app.state.objects.length} kinds=${app.state.objects.map((o) => o.kind ?? 'mesh').join(',')} ` +
      `title=${app.title} dirty=${app.dirty}`;
    const refresh = app.refresh.bind(app);
    app.refresh = async () => {
      await refresh();
      report(`doc ${describe()}`);
    };
    const toast = document.getElementById('toast');
    new MutationObserver(() => {
      if (!toast.hidden) report(`toast ${toast.textContent}`);
    }).observe(toast, { attributes: true, childList: true, characterData: true, subtree: true });
    const field = document.getElementById('title');
    field.addEventListener('input', () => report(`field ${field.value}`));
    const box = field.getBoundingClientRect();
    // the page's height tells the driver how far below the window's top (under the menu bar) the page starts
    report(`at title ${Math.round(box.left + box.width / 2)} ${Math.round(box.top + box.height / 2)} ${window.innerHeight}`);
    report(`ready ${describe()}`);
  };
  const wait = setInterval(() => {
    if (document.documentElement.dataset.ready !== 'true' || !window.glyptane) return;
    clearInterval(wait);
    started();
  }, 50);
})();
