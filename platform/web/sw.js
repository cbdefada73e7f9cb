// The page's service worker: once the page has been opened over HTTP it
// keeps the app's files (the page, its manifest and icons) for offline use.
// The build writes the files' hash into VERSION, so that a new page served
// is a new worker: it fetches the new files, takes over, and drops the old
// ones; the next visit opens the new page.
'use strict';

const VERSION = '@VORAN_APP_VERSION@';
const CACHE = `voran-${VERSION}`;
const FILES = ['./', 'manifest.webmanifest', @VORAN_APP_ICONS@];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's own cache, which may still hold the old files.
    await cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('voran-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The app is one page: every page of its directory, with any ?seed= or
    // ?input=, is that page.
    const kept = await cache.match(request.mode === 'navigate' ? './' : request);
    return kept || fetch(request);
  })());
});
