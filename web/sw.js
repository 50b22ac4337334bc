// The page's service worker: keeps the whole site of one build in a cache named by that build,
// so the game starts without the network after its first visit, and a repeat visit reads
// nothing but this file from the server.
//
// A new build installs beside the running one and waits: the page says a new version is
// ready and asks for it (the message "take-update") only at a menu, never in a match. Then
// the new worker takes over and the old build's cache goes.
//
// tools/web/make_site.py fills in the build's name and its files.
'use strict';

const BUILD = '/*BUILD*/';
const FILES = [/*PRECACHE*/];
const CACHE = `fusebox-${BUILD}`;
// The page itself and the manifest have fixed names: fetched past the browser's cache, so that
// the new build's copy goes into the new build's cache. The other files carry their content's
// hash and may come from wherever the browser has them.
const FRESH = new Set(['./', 'manifest.webmanifest']);

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((f) => new Request(f, { cache: FRESH.has(f) ? 'no-cache' : 'default' })));
    // The first build a browser sees has nothing to wait for.
    if (!self.registration.active) await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('fusebox-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-update') self.skipWaiting();
  else if (event.data === 'build' && event.source) event.source.postMessage({ build: BUILD });
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  // Every address of the page (?seed=7&start=kid, #...) is the same page.
  const scope = new URL(self.registration.scope);
  const isPage = request.mode === 'navigate' && url.pathname === scope.pathname;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(isPage ? './' : request, { ignoreSearch: isPage });
    return hit || fetch(request);
  })());
});
