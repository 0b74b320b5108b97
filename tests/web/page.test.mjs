// The page as a teacher or a pupil meets it, in each engine: opened from the disk (index.html of
// the built folder, which goes on to the one-file page with its query) it runs with sound; served,
// it reloads and runs with the server gone or silent (its service worker); the one-file page,
// copied alone, shows the notices from its link; and each missing part is named in the line
// under the picture while the drill, where it can, runs on.
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { pathToFileURL } from "node:url";
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { servePage, launch, openPage, openedPage, hostNameAddress, ENGINES, PAGE_DIRECTORY }
  from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen } from "./screens.mjs";
import { recordSound, recording, compareRun, TIMED } from "./sound.mjs";

let loaded;

before(() => {
  loaded = loadReference();
});

after(() => {
  loaded?.remove();
});

// The notice under the picture, its place against the picture's, and the control's state.
function pageState(page) {
  return page.evaluate(() => {
    const notice = document.getElementById("notice");
    const canvas = document.getElementById("screen").getBoundingClientRect();
    const placement = LogicTrainerPage.placement();
    const ratio = window.devicePixelRatio || 1;
    const start = document.getElementById("start");
    return {
      notice: notice.hidden ? "" : notice.textContent,
      noticeTop: notice.getBoundingClientRect().top,
      pictureBottom: canvas.top + (placement.y + placement.height) / ratio,
      control: start.hidden ? "hidden" : start.dataset.state,
      controlText: start.textContent,
    };
  });
}

// The addresses of index.html opened from the disk: plain, and with the settings the one-file page
// it goes on to must still read (the whole-factor look, the on-screen keys on a screen without
// touch).
const DISK_QUERIES = [
  { query: "", look: "fill", keys: false },
  { query: "?look=whole&keys=1", look: "whole", keys: true },
];

// How the network is lost once the served page's worker has kept it: the server gone (every
// connection refused), or a server that takes each request and then never answers (a proxy that
// is down, a portal that holds what it does not let through).
const CUTS = [
  { name: "with the server gone", silent: false },
  { name: "behind a network that takes requests and never answers", silent: true },
];

for (const engine of ENGINES) {
  for (const { query, look, keys } of DISK_QUERIES) {
    test(`${engine}: index.html${query} opened from the disk goes to the one-file page` +
         `${query ? " with the same query" : ""}, which starts with sound and shows the title ` +
         "pixel for pixel", async () => {
      const browser = await launch({ engine });
      try {
        const page = await browser.newPage();
        await page.goto(pathToFileURL(join(PAGE_DIRECTORY, "index.html")).href + query);
        await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady(),
                                   { timeout: 15000 });
        const address = await page.evaluate(() => location.href);
        assert.ok(address.endsWith(`/logic-trainer.html${query}`), address);
        // The picture is read back from the first put on: installed before the start.
        await page.evaluate(watchCanvas);
        assert.equal((await pageState(page)).controlText, "\u25B6 Начать");
        await page.click("#start");
        await expectScreen(page, loaded.shots, "title");
        await page.waitForFunction(() => LogicTrainerPage.record.runs.length >= 1, { timeout: 8000 });
        const state = await pageState(page);
        assert.equal(state.notice, "", "the page named something missing");
        assert.ok(await page.evaluate(() => LogicTrainerPage.audioContext()?.state === "running"),
                  "no sound");
        // The settings of the address, as the page took them.
        assert.deepEqual(await page.evaluate(() => ({
          look: LogicTrainerPage.placement().look,
          keys: !document.getElementById("keys").hidden,
        })), { look, keys });
      } finally {
        await browser.close();
      }
    });
  }

  for (const { name, silent } of CUTS) {
    test(`${engine}: served, the page reloads and runs ${name}, its notices kept`, async () => {
      const server = await servePage();
      const browser = await launch({ engine });
      try {
        const page = await openPage(browser, server.url);
        const controlled = await page.evaluate(async () => {
          if (!navigator.serviceWorker) return "no service workers";
          await navigator.serviceWorker.ready;
          // The first load is not controlled by the worker it installed until the worker claims
          // it.
          for (let i = 0; i < 100 && !navigator.serviceWorker.controller; ++i) {
            await new Promise((done) => setTimeout(done, 50));
          }
          return navigator.serviceWorker.controller ? "controlled" : "not controlled";
        });
        assert.equal(controlled, "controlled");
        assert.ok(server.requests.includes("/manifest.webmanifest"),
                  "the manifest was not asked for");
        assert.ok(!server.requests.includes("/favicon.ico"), "the browser looked for /favicon.ico");
        if (silent) server.silence(); else await server.close();
        const reloaded = Date.now();
        await page.goto(server.url);
        await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady(),
                                   { timeout: 15000 });
        const seconds = (Date.now() - reloaded) / 1000;
        // The silent network was really asked, and held what it was asked.
        if (silent) assert.ok(server.held() > 0, "the page never asked the network");
        await page.evaluate(watchCanvas);
        // The notices its link names are kept too, never opened while the server was there.
        const notices = await page.evaluate(async () => {
          const answer = await fetch("COPYRIGHT.txt");
          return answer.ok ? await answer.text() : `status ${answer.status}`;
        });
        assert.ok(notices.includes("FullCyrSlav-VGA16"),
                  `the notices offline: ${notices.slice(0, 200)}`);
        await page.click("#start");
        await expectScreen(page, loaded.shots, "title");
        await page.waitForFunction(() => LogicTrainerPage.record.runs.length >= 1,
                                   { timeout: 8000 });
        console.log(`${engine} ${name}: ready ${seconds.toFixed(1)} s after the reload`);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
}

// The one-file page copied alone into an empty folder, as a teacher copies it to a USB stick,
// opened from there and served from there: its link, clicked or followed by Enter, opens the
// page's notices in full (the text of the built COPYRIGHT.txt, which the served page links to) in
// a page of their own, and starts no drill behind them.
const ALONE = [
  { name: "opened from the disk",
    open: async (folder) => ({ url: pathToFileURL(join(folder, "logic-trainer.html")).href }) },
  { name: "served",
    open: async (folder) => {
      const server = await servePage(folder);
      return { url: `${server.url}logic-trainer.html`, server };
    } },
];
const FOLLOW = [
  { name: "a click", act: (page) => page.click("#notices") },
  { name: "Enter", act: async (page) => {
    await page.evaluate(() => document.getElementById("notices").focus());
    await page.keyboard.press("Enter");
  } },
];

for (const engine of ENGINES) {
  test(`${engine}: logic-trainer.html copied alone shows the notices from its link, opened from ` +
       "the disk and served", async () => {
    // The built notices, shown without their byte-order mark: the program's with the font's and
    // the web runtime's.
    const notices = readFileSync(join(PAGE_DIRECTORY, "COPYRIGHT.txt"), "utf8")
      .replace(/^\uFEFF/, "");
    assert.match(notices, /^License: X11~/m);
    assert.match(notices, /^Files: index\.js$/m);
    const folder = mkdtempSync(join(tmpdir(), "logic-trainer-alone-"));
    copyFileSync(join(PAGE_DIRECTORY, "logic-trainer.html"), join(folder, "logic-trainer.html"));
    const browser = await launch({ engine });
    try {
      // One tab for every case: WebKit opens no window from a tab of its window that it hides.
      const page = await browser.newPage();
      for (const [alone, follow] of ALONE.flatMap((a) => FOLLOW.map((f) => [a, f]))) {
        const how = `${alone.name}, ${follow.name}`;
        const { url, server } = await alone.open(folder);
        try {
          await page.goto(url);
          await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady(),
                                     { timeout: 15000 });
          const opened = await openedPage(browser, page, () => follow.act(page));
          assert.ok(opened, `${how}: the link opened no page of its own`);
          await opened.waitForFunction(() => document.readyState === "complete" && document.body,
                                       { timeout: 5000 });
          const shown = await opened.evaluate(() => ({
            type: document.contentType, characters: document.characterSet,
            text: document.body.textContent }));
          assert.deepEqual([shown.type, shown.characters], ["text/plain", "UTF-8"], how);
          assert.ok(shown.text === notices, `${how}: the page shows other notices:\n` +
                    shown.text.slice(0, 400));
          await page.bringToFront();
          assert.deepEqual(await page.evaluate(() => [LogicTrainerPage.record.starts.length,
                                                      document.getElementById("start").hidden]),
                           [0, false], `${how}: following the link started the drill`);
        } finally {
          await server?.close();
        }
      }
    } finally {
      await browser.close();
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

// What goes missing, made so before the page's scripts run, and what the page then says.
const MISSING = [
  { name: "no WebAssembly", before: "delete window.WebAssembly;",
    notice: "Этот браузер не умеет WebAssembly: тренажёр в нём не работает.", runs: false },
  { name: "no Web Audio", before: "delete window.AudioContext; delete window.webkitAudioContext;",
    notice: "Нет звука: браузер не умеет Web Audio.", runs: true },
  { name: "a sound device that never starts",
    before: "AudioContext.prototype.resume = function () { return new Promise(() => {}); };" +
      "Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' });",
    notice: "Нет звука: звуковое устройство не включилось.", runs: true },
];

for (const engine of ENGINES) {
  for (const missing of MISSING) {
    test(`${engine}: ${missing.name} is named under the picture` +
         (missing.runs ? " and the drill runs on silent" : ""), async () => {
      const server = await servePage();
      const browser = await launch({ engine });
      try {
        const page = await browser.newPage();
        const source = `(${watchCanvas})(); ${missing.before}`;
        let url = server.url;
        if (engine === "webkit") {
          url += `?inject=${server.inject(source)}`;
        } else {
          await page.evaluateOnNewDocument(source);
        }
        await page.goto(url);
        if (missing.runs) {
          await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady(),
                                     { timeout: 15000 });
          await page.click("#start");
          await expectScreen(page, loaded.shots, "title", 12000);
        } else {
          await page.waitForFunction(() => document.getElementById("start").dataset.state === "broken",
                                     { timeout: 15000 });
        }
        // A sound device that never starts is given up when the first tune has waited for it.
        await page.waitForFunction((notice) => document.getElementById("notice").textContent === notice,
                                   { timeout: 8000 }, missing.notice).catch(() => {});
        const state = await pageState(page);
        assert.equal(state.notice, missing.notice);
        assert.ok(state.noticeTop >= state.pictureBottom - 0.5,
                  `the notice (top ${state.noticeTop}) covers the picture (bottom ${state.pictureBottom})`);
        if (!missing.runs) assert.equal(state.controlText, "Не запускается");
        if (missing.runs) await goesOnSilently(page);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
}

// Without sound the drill goes on silently within 1.5 s of the click: the title tune's run starts
// silent by then.
async function goesOnSilently(page) {
  const { chosen, starts } = await page.evaluate(() => LogicTrainerPage.record);
  assert.ok(chosen.length > 0, "the title tune never started");
  assert.equal(chosen[0].frame, -1, "the title tune sounded");
  const after = chosen[0].time - starts[0];
  assert.ok(after <= 1500, `the drill went on silently ${after.toFixed(0)} ms after the click`);
  console.log(`the drill went on silently ${after.toFixed(0)} ms after the click`);
}

// Where the page has no audio worklet, it plays its voice as buffers: served over plain http at a
// host name (a school's server on its network: no secure context, so no audio worklet in any
// engine; launch's hostName says how each engine reaches the loopback server by a name), and a
// browser without the worklet. The title tune sounds sample for sample as the native voice in the
// buffers played (a buffer whose frame had passed is not played), its wait on its tick, and
// nothing is said to be missing. A named limitation: in WebKit under Xvfb some 70-165 buffers of
// the first seconds come too late to play (its rendering renders a tenth of a second, stands still
// and catches up as it starts, and its main thread paints in software), so that the title tune
// has gaps there (its timing kept); WebKit is left out here until it plays them whole.
const NO_WORKLET = [
  { name: "served over plain http at a host name", hostName: "logic-trainer.test", before: "" },
  { name: "in a browser without the audio worklet", before: "delete window.AudioWorkletNode;" },
];
for (const engine of ENGINES.filter((name) => name !== "webkit")) {
  for (const { name, hostName, before } of NO_WORKLET) {
    test(`${engine}: ${name}, the page plays its voice as buffers: the title tune as the native ` +
         "voice, its wait on its tick, nothing missing", TIMED, async () => {
      const server = await servePage();
      const port = new URL(server.url).port;
      const names = hostName ? { name: hostName, port } : null;
      const browser = await launch({ engine, hostName: names });
      try {
        const url = names ? hostNameAddress(engine, names) : server.url;
        const page = await openPage(browser, url, {
          beforeLoad: `(${watchCanvas})(); (${recordSound})(); ${before}`, server });
        if (hostName) assert.equal(await page.evaluate(() => window.isSecureContext), false);
        await page.click("#start");
        await expectScreen(page, loaded.shots, "title", 12000);
        await page.waitForFunction(() => LogicTrainerPage.record.returns.length >= 1,
                                   { timeout: 8000 });
        await new Promise((done) => setTimeout(done, 500));  // the tune's last notes
        const { pageRecord, notice, paths } = await page.evaluate(() => ({
          pageRecord: LogicTrainerPage.record, notice: LogicTrainerPage.notice(),
          paths: [...new Set(window.soundChunks.map((chunk) => !!chunk.buffer))] }));
        assert.equal(notice, "");
        assert.deepEqual(paths, [true], "the voice did not play as buffers");
        if (pageRecord.droppedBuffers > 0) {
          console.log(`${engine}: ${pageRecord.droppedBuffers} buffers came too late to play`);
        }
        const started = pageRecord.runs[0];
        assert.ok(started, "the title tune did not sound: " + JSON.stringify(
          [pageRecord.chosen, pageRecord.starts, pageRecord.soundRunning]));
        // The tune from its chosen frame as the native voice in the buffers played, its wait on
        // its tick.
        compareRun(loaded.reference, "title", started.run, await recording(page), pageRecord);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
}

// JavaScript off: Chromium turns it off for the page, Firefox in its profile. WebKitWebDriver
// drives the page through scripts, so WebKit is left out here (a named limitation).
for (const engine of ENGINES.filter((name) => name !== "webkit")) {
  test(`${engine}: with JavaScript off the page says that the drill needs it, and no control ` +
       "says it loads", async () => {
    const server = await servePage();
    const browser = await launch({ engine, javascript: false });
    try {
      const page = await browser.newPage();
      if (engine === "chromium") await page.setJavaScriptEnabled(false);
      await page.goto(server.url);
      const text = await page.$eval("body noscript", (element) => element.textContent);
      assert.match(text, /Тренажёру нужен JavaScript/);
      // Shown: the noscript's paragraph is laid out on the page.
      const box = await (await page.$("noscript p")).boundingBox();
      assert.ok(box && box.height > 0, "the noscript line is not shown");
      // And no control beside it that waits for a load that never comes: the start control
      // takes no room, and nothing on the page reads «Загрузка…».
      assert.equal(await (await page.$("#start")).boundingBox(), null, "the start control is shown");
      const shown = await page.$eval("body", (body) => body.innerText);
      assert.doesNotMatch(shown, /Загрузка/);
    } finally {
      await browser.close();
      await server.close();
    }
  });
}

test("firefox: a browser without a sound server names the missing sound and the drill runs on",
     { skip: !ENGINES.includes("firefox") && "Firefox is not among WEB_ENGINES" }, async () => {
  const server = await servePage();
  const browser = await launch({ engine: "firefox", sound: false });
  try {
    const page = await openPage(browser, server.url, { beforeLoad: watchCanvas, server });
    await page.click("#start");
    await expectScreen(page, loaded.shots, "title", 12000);
    const state = await pageState(page);
    assert.equal(state.notice, "Нет звука: звуковое устройство не включилось.");
    await goesOnSilently(page);
  } finally {
    await browser.close();
    await server.close();
  }
});

// A click on the control or a key while the page still loads (its module comes 1.5 s late) is
// kept: the drill starts as soon as it can.
const EARLY = [
  { name: "a click on the control", act: (page) => page.click("#start") },
  { name: "a key", act: (page) => page.keyboard.press("Enter") },
];

for (const engine of ENGINES) {
  for (const early of EARLY) {
    test(`${engine}: ${early.name} while the page loads starts the drill once it can`, async () => {
      const server = await servePage(PAGE_DIRECTORY, { delays: { "/index.wasm": 1500 } });
      const browser = await launch({ engine });
      try {
        const page = await browser.newPage();
        const source = `(${watchCanvas})();`;
        let url = server.url;
        if (engine === "webkit") {
          url += `?inject=${server.inject(source)}`;
        } else {
          await page.evaluateOnNewDocument(source);
        }
        await page.goto(url);
        const state = await pageState(page);
        assert.deepEqual([state.control, state.controlText], ["loading", "Загрузка…"]);
        await early.act(page);
        await expectScreen(page, loaded.shots, "title", 10000);
        assert.equal(await page.evaluate(() => LogicTrainerPage.record.starts.length), 1);
      } finally {
        await browser.close();
        await server.close();
      }
    });
  }
}

// In full screen without Keyboard Lock the line under the picture says that the first Esc leaves
// full screen: Firefox and WebKit have none; Chromium's is taken away here.
for (const engine of ENGINES) {
  test(`${engine}: full screen without Keyboard Lock names what the first Esc does`, async () => {
    const server = await servePage();
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, { server, beforeLoad: `(${watchCanvas})();` +
        (engine === "chromium"
          ? "Object.defineProperty(Navigator.prototype, 'keyboard', { get: () => undefined });" : "") });
      await page.click("#start");
      await expectScreen(page, loaded.shots, "title");
      const box = await (await page.$("#screen")).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { count: 2 });
      await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 });
      await page.waitForFunction(() => !document.getElementById("notice").hidden, { timeout: 3000 });
      // The picture makes room for the line at its next layout.
      await page.waitForFunction(() => {
        const placement = LogicTrainerPage.placement();
        const canvas = document.getElementById("screen").getBoundingClientRect();
        return document.getElementById("notice").getBoundingClientRect().top + 0.5 >=
          canvas.top + (placement.y + placement.height) / devicePixelRatio;
      }, { timeout: 3000 }).catch(() => {});
      const state = await pageState(page);
      assert.equal(state.notice, "Первое нажатие Esc выходит из полноэкранного режима.");
      assert.ok(state.noticeTop >= state.pictureBottom - 0.5,
                `the hint covers the picture: ${JSON.stringify(state)}`);
    } finally {
      await browser.close();
      await server.close();
    }
  });
}
