// The page's service worker: the page's own files come from the network first, so that the
// first load after a new build runs the new build, and each answer is kept in a cache; with
// no network the cache answers, so that the page (or the installed app) starts offline
// after one visit. The cache is named for this build and filled with every file at once;
// a new build's worker takes over at once and drops the older caches. The build writes the
// cache's name and the list of files in place of the two marks below.
'use strict';

const kCache = 'rugandor-@PAGE_VERSION@';
const kFiles = [@PAGE_FILES@];

// Revalidated with the server, never taken from the browser's cache unseen: a server that
// gives the files no cache headers lets a browser keep them a while without asking.
const fresh = (url) => fetch(new Request(url, { cache: 'no-cache', credentials: 'same-origin' }));

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
    .then((cache) => Promise.all(kFiles.map((file) => fresh(file).then((response) => {
      if (!response.ok) throw new Error(`${file}: ${response.status}`);
      return cache.put(file, response);
    }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('rugandor-') && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the network, kept as they come; the cache when the network
// fails or the server has not the file (a server's error answer is passed on where the
// cache has nothing either, so that the page can name it). Anything else goes its own way.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const own = new URL(self.registration.scope);
  const file = url.pathname.startsWith(own.pathname) ? url.pathname.slice(own.pathname.length) : null;
  if (file === null || !(file === '' || kFiles.includes(file))) return;
  const name = file === '' ? './' : file;
  const kept = () => caches.open(kCache).then((cache) => cache.match(name));
  event.respondWith(fresh(url.href).then((response) => {
    if (!response.ok) return kept().then((cached) => cached || response);
    const copy = response.clone();
    event.waitUntil(caches.open(kCache).then((cache) => cache.put(name, copy)));
    return response;
  }, (error) => kept().then((cached) => cached || Promise.reject(error))));
});
