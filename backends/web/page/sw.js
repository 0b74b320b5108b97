// The page's service worker: it keeps the page's files of this version in a cache of its folder,
// so that the page loads and runs again with the network cut. A file comes from the network while
// the server answers (a newer page replaces the kept one) and from the cache when it does not.
const VERSION = "@PROJECT_VERSION@";
const CACHE = `logic-trainer-${VERSION} ${self.registration.scope}`;
const FILES = ["./", "index.html", "index.js", "index.wasm", "voice.wasm", "voice_worklet.js",
               "manifest.webmanifest", "icon-32.png", "icon-256.png", "logic-trainer.html",
               "COPYRIGHT.txt"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES))
    .then(() => self.skipWaiting()));
});

// The caches of other versions in this folder go.
self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name.startsWith("logic-trainer-") && name !== CACHE &&
                      name.endsWith(` ${self.registration.scope}`))
    .map((name) => caches.delete(name)))).then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok && new URL(event.request.url).origin === self.location.origin) {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(event.request, copy)));
    }
    return response;
  }).catch(() => caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || Response.error())));
});
