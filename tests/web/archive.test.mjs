// The web archive as a teacher uses it: unpacked into an empty folder, served there by Python's
// plain static file server on a free port of localhost, the page opened in headless Chromium; it
// starts and shows the title screen pixel for pixel. The same folder's one-file page opened from
// the disk does the same.
//
// Environment: WEB_ARCHIVE (the .zip; by default the one of the web build's version), NATIVE_BUILD.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launch, openPage } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen } from "./screens.mjs";

const WEB_BUILD = resolve("../../build-web");

function archivePath() {
  if (process.env.WEB_ARCHIVE) return resolve(process.env.WEB_ARCHIVE);
  const cache = readFileSync(join(WEB_BUILD, "CMakeCache.txt"), "utf8");
  const version = cache.match(/^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m)[1];
  return join(WEB_BUILD, `logic-trainer-web-${version}.zip`);
}

// `python3 -m http.server` on port 0 of 127.0.0.1; resolves to { url, stop } once it listens.
function pythonServer(directory) {
  const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                   "--directory", directory], { stdio: ["ignore", "pipe", "pipe"] });
  return new Promise((done, fail) => {
    let output = "";
    server.stdout.on("data", (data) => {
      output += data;
      const port = output.match(/port (\d+)/);
      if (port) {
        done({ url: `http://127.0.0.1:${port[1]}/`,
               stop: () => new Promise((stopped) => { server.once("exit", stopped); server.kill(); }) });
      }
    });
    server.once("exit", (code) => fail(new Error(`http.server ended (${code}): ${output}`)));
  });
}

let loaded, folder;

before(() => {
  loaded = loadReference();
  folder = mkdtempSync(join(tmpdir(), "logic-trainer-web-archive-"));
});

after(() => {
  loaded?.remove();
  rmSync(folder, { recursive: true, force: true });
});

test("the web archive unpacks into one folder of the page's files, which any static server " +
     "serves: the page starts and shows the title pixel for pixel", async () => {
  const archive = archivePath();
  const name = archive.split("/").pop().replace(/\.zip$/, "");
  execFileSync("python3", ["-m", "zipfile", "-e", archive, folder]);
  assert.deepEqual(readdirSync(folder), [name]);
  const page = join(folder, name);
  assert.deepEqual(readdirSync(page).sort(),
                   ["COPYRIGHT.txt", "README.txt", "class_pupil.js", "icon-256.png", "icon-32.png",
                    "index.html", "index.js", "index.wasm", "logic-trainer.html",
                    "manifest.webmanifest", "sw.js", "voice.wasm", "voice_worklet.js"]);
  const version = name.replace("logic-trainer-web-", "");
  assert.match(readFileSync(join(page, "index.html"), "utf8"),
               new RegExp(`<title>[^<]* ${version.replace(/\./g, "\\.")}</title>`));

  const server = await pythonServer(page);
  const browser = await launch();
  try {
    const tab = await openPage(browser, server.url, { beforeLoad: watchCanvas });
    const errors = [];
    tab.on("console", (message) => { if (message.type() === "warning") errors.push(message.text()); });
    await tab.click("#start");
    await expectScreen(tab, loaded.shots, "title");
    // The sound came up too: the voice's files were served with types the browser accepts.
    assert.ok(await tab.evaluate(() => LogicTrainerPage.record.runs.length >= 1),
              `the title tune never started: ${errors.join("; ")}`);
    // The one-file page from the disk, with nothing beside it.
    const alone = mkdtempSync(join(tmpdir(), "logic-trainer-web-one-file-"));
    try {
      copyFileSync(join(page, "logic-trainer.html"), join(alone, "logic-trainer.html"));
      const disk = await browser.newPage();
      await disk.goto(pathToFileURL(join(alone, "logic-trainer.html")).href);
      await disk.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady());
      await disk.evaluate(watchCanvas);
      await disk.click("#start");
      await expectScreen(disk, loaded.shots, "title");
      await disk.waitForFunction(() => LogicTrainerPage.record.runs.length >= 1);
    } finally {
      rmSync(alone, { recursive: true, force: true });
    }
  } finally {
    await browser.close();
    await server.stop();
  }
});
