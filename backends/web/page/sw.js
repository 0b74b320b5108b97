// The page's service worker: it keeps the page's files of this version in a cache of its folder,
// so that the page loads and runs again with the network cut. A file comes from the network while
// the server answers (a newer page replaces the kept one) and from the cache when it does not.
const VERSION = "@PROJECT_VERSION@";
const CACHE = `logic-trainer-${VERSION} ${self.registration.scope}`;
const FILES = ["./", "index.html", "index.js", "index.wasm", "voice.wasm", "voice_worklet.js",
               "class_pupil.js", "manifest.webmanifest", "icon-32.png", "icon-256.png",
               "logic-trainer.html", "COPYRIGHT.txt"];
// How long a file waits for the network before its kept copy answers. A network that takes the
// connection and then never answers (a proxy that is down, a portal that holds what it does not
// let through) would hold the page for minutes, until the browser gives up. 3 s is far beyond the
// first bytes of a server that works (milliseconds on a school's network, well under a second
// across the internet), so that a working server still gives the newest page, and a short wait
// for the pupil. After one such wait the network counts as silent and the next files take their
// kept copies at once, until the network answers again.
const NETWORK_WAIT_MILLISECONDS = 3000;
let networkSilent = false;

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

// A class server's own requests (the pupils' class/..., the teacher's page teacher and
// teacher/...) always go to the network, never answered from the cache.
function classRequest(url) {
  const scope = self.registration.scope;
  return url.startsWith(scope + "class/") || url.startsWith(scope + "teacher/") ||
    url.split(/[?#]/)[0] === scope + "teacher";
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || classRequest(request.url)) return;
  let stored = null;
  const network = fetch(request).then((response) => {
    networkSilent = false;
    if (response.ok && new URL(request.url).origin === self.location.origin) {
      const copy = response.clone();
      stored = caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  });
  // The network's answer is kept even when it comes too late to be the page's.
  event.waitUntil(network.then(() => stored, () => null));
  const kept = () => caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }));
  event.respondWith(new Promise((answer) => {
    let answered = false;
    const give = (response) => {
      answered = true;
      answer(response);
    };
    network.then(give, () => kept().then((copy) => give(copy || Response.error())));
    setTimeout(() => {
      if (answered) return;
      kept().then((copy) => {
        if (answered || !copy) return;  // nothing kept: only the network can answer
        networkSilent = true;
        give(copy);
      });
    }, networkSilent ? 0 : NETWORK_WAIT_MILLISECONDS);
  }));
});
