// The page's service worker: every file of the page is kept in a cache named for this
// build, filled on the first visit, so that the page (or the installed app) starts with no
// network. A new build's worker fills its own cache, takes over, and drops the older ones.
// The build writes the cache's name and the list of files in place of the two marks below.
'use strict';

const kCache = 'rugandor-@PAGE_VERSION@';
const kFiles = [@PAGE_FILES@];

self.addEventListener('install', (event) => {
  // Revalidated, not taken from the browser's cache unseen: the files must be this build's.
  const requests = kFiles.map((file) => new Request(file, { cache: 'no-cache' }));
  event.waitUntil(caches.open(kCache)
    .then((cache) => cache.addAll(requests))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('rugandor-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files come from the cache, anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((cached) => cached || fetch(request)));
});
