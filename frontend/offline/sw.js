// The web edition's service worker: on installation it caches every file of the build under a cache
// named after the build's version and takes over at once; on activation it drops the caches of other
// versions. Same-origin GET requests are answered from the cache first (query strings ignored), then from
// the network; a page navigation that the network cannot serve gets the cached page.
// The build writes the version and the file list into this file.
const version = '__GLYPTANE_VERSION__';
const files = __GLYPTANE_FILES__;
const cacheName = `glyptane-${version}`;

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(cacheName)
      .then((cache) => cache.addAll(files))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name.startsWith('glyptane-') && name !== cacheName).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    (async () => {
      const cache = await caches.open(cacheName);
      const cached = await cache.match(request, { ignoreSearch: true });
      if (cached) return cached;
      try {
        return await fetch(request);
      } catch (error) {
        if (request.mode === 'navigate') {
          const page = await cache.match('./');
          if (page) return page;
        }
        throw error;
      }
    })(),
  );
});
