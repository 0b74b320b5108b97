// The served page's download: its scripts and WebAssembly modules, gzipped as a web server sends
// them (zlib's default level, that of the usual servers' compression), together at most 64 KB. A
// script or module added to the page counts too: every .js and .wasm file of the built folder is
// one of those named here.
//
// Environment: WEB_PAGE_DIRECTORY (the built page).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { PAGE_DIRECTORY } from "./browser.mjs";

const BOUND = 64 * 1024;
// The program with page.js, its module, the voice's module and its worklet, the service worker.
const FILES = ["index.js", "index.wasm", "voice.wasm", "voice_worklet.js", "sw.js"];
// Loaded only by a page that a class server served: no part of the page's download elsewhere.
const CLASS_FILES = ["class_pupil.js"];

test("the page's scripts and WebAssembly together are at most 64 KB gzipped", () => {
  const built = readdirSync(PAGE_DIRECTORY).filter((name) => /\.(js|wasm)$/.test(name)).sort();
  assert.deepEqual(built, [...FILES, ...CLASS_FILES].sort(),
                   "the page's scripts and modules are not those counted");
  const sizes = Object.fromEntries(FILES.map(
    (name) => [name, gzipSync(readFileSync(join(PAGE_DIRECTORY, name))).length]));
  const total = Object.values(sizes).reduce((sum, size) => sum + size, 0);
  const list = FILES.map((name) => `${name} ${sizes[name]}`).join(", ");
  const classSizes = CLASS_FILES.map(
    (name) => `${name} ${gzipSync(readFileSync(join(PAGE_DIRECTORY, name))).length}`).join(", ");
  console.log(`gzipped: ${list}; together ${total} bytes (${(total / 1024).toFixed(1)} KB); ` +
              `from a class server also ${classSizes}`);
  assert.ok(total <= BOUND, `together ${total} bytes gzipped, above ${BOUND}: ${list}`);
});
