// The page's keys in headless Chromium: the type-ahead of 15 keys and the bell on the 16th, keys
// typed around a stay of the tab in the background (none lost, none doubled), and full screen on
// Alt+Enter and on a double click, with Esc locked for the drill where the browser offers it.
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { servePage, launch, openPage, record } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen as showsScreen, typeKeys } from "./screens.mjs";

let server, loaded, reference, shots;

before(async () => {
  server = await servePage();
  loaded = loadReference();
  ({ reference, shots } = loaded);
});

after(async () => {
  await server?.close();
  loaded?.remove();
});

const expectScreen = (page, name, timeout) => showsScreen(page, shots, name, timeout);
const pause = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));
const bells = async (page) => (await record(page)).bells;

test("while the title tune plays, 15 keys fill the type-ahead and the 16th rings the bell at " +
     "once and is refused", async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser, server.url, { beforeLoad: watchCanvas });
    await page.click("#start");
    // The tune has begun; the title's prompt takes keys only after it.
    await page.waitForFunction(() => LogicTrainerPage.record.chosen.length === 1);
    // Fifteen keys that the prompt refuses with a beep each, then the Space that would leave it.
    await typeKeys(page, "1".repeat(15) + " ");
    const pressed = await page.evaluate(() => performance.now());
    await page.waitForFunction(() => LogicTrainerPage.record.bells.length >= 16, { timeout: 5000 });
    await pause(500);
    const pageRecord = await record(page);
    const tuneEnd = pageRecord.returns.filter((entry) => entry.run === pageRecord.runs[0].run)
      .at(-1).time;
    assert.ok(pressed < tuneEnd, "the keys were typed after the tune: nothing tested");
    // The 16th key's bell comes while the tune still plays; the 15 beeps of the prompt after it.
    assert.equal(pageRecord.bells.length, 16);
    assert.ok(pageRecord.bells[0].time < tuneEnd,
              `the first bell came ${(pageRecord.bells[0].time - tuneEnd).toFixed(1)} ms after ` +
              "the tune: the full type-ahead did not refuse the 16th key");
    assert.ok(pageRecord.bells.slice(1).every((bell) => bell.time >= tuneEnd));
    // The refused Space never reached the drill: the title stays, until a Space typed now.
    await expectScreen(page, "title");
    await typeKeys(page, " ");
    await expectScreen(page, "exercise-01");
    assert.equal((await bells(page)).length, 16);
  } finally {
    await browser.close();
  }
});

// Hides the page behind another tab (its timers throttled, no frames painted), types `keys` into
// it there, stays away `milliseconds`, and brings it back.
async function awayFor(browser, page, keys, milliseconds) {
  const other = await browser.newPage();
  await other.bringToFront();
  assert.equal(await page.evaluate(() => document.visibilityState), "hidden");
  await typeKeys(page, keys);
  await pause(milliseconds);
  await page.bringToFront();
  await other.close();
  assert.equal(await page.evaluate(() => document.visibilityState), "visible");
}

// Keys typed around the stays away are of the kinds whose doubling shows: a second Enter beeps at
// the press-space prompt that follows a right answer, a second Tab moves the answer to the wrong
// cell, a second Space beeps at the continue prompt; a lost key stops the run.
test("keys typed before, while and after the tab is in the background are each taken once: " +
     "a run with every answer right reaches the results of no wrong answer, with no beep",
     async () => {
  const browser = await launch({ throttled: true });
  try {
    const page = await openPage(browser, server.url, { beforeLoad: watchCanvas });
    await page.click("#start");
    await expectScreen(page, "title");
    await typeKeys(page, " ");
    for (let exercise = 1; exercise <= 24; ++exercise) {
      await expectScreen(page, `exercise-${String(exercise).padStart(2, "0")}`);
      const right = reference.answers[exercise - 1];
      if (exercise === 1) {
        // The Enter typed while away; the praise tune plays there.
        await typeKeys(page, right);
        await awayFor(browser, page, "\r", 1500);
        await typeKeys(page, " ");
      } else if (exercise === 13) {
        // A chain's answer split: its first cell before, the Tab, the second cell and Enter away.
        assert.match(right, /^[01]\t[01]$/);
        await typeKeys(page, right[0]);
        await awayFor(browser, page, right.slice(1) + "\r", 1500);
        await typeKeys(page, " ");
      } else if (exercise === 19) {
        // Away with nothing typed, then the whole answer at once on the way back.
        await awayFor(browser, page, "", 1500);
        await typeKeys(page, right + "\r ");
      } else if (exercise === 20) {
        // Away straight after a Tab, nothing typed there.
        assert.match(right, /^[01]\t[01]\t[01]$/);
        await typeKeys(page, right.slice(0, 2));
        await awayFor(browser, page, "", 1500);
        await typeKeys(page, right.slice(2) + "\r ");
      } else {
        await typeKeys(page, right + "\r ");
      }
    }
    await expectScreen(page, "results", 15000);
    await awayFor(browser, page, " ", 1500);
    await expectScreen(page, "continue");
    await pause(300);
    assert.deepEqual(await bells(page), [], "a key was doubled: a prompt beeped");
    await typeKeys(page, "2");
    await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
  } finally {
    await browser.close();
  }
});

// Installed before the page loads: the calls of the Fullscreen API and of the keyboard lock.
function watchFullScreen() {
  window.fullScreenCalls = { requested: [], exited: 0, locked: [] };
  const request = Element.prototype.requestFullscreen;
  Element.prototype.requestFullscreen = function (...args) {
    window.fullScreenCalls.requested.push(this === document.documentElement ? "page" : this.id);
    return request.apply(this, args);
  };
  const exit = Document.prototype.exitFullscreen;
  Document.prototype.exitFullscreen = function (...args) {
    window.fullScreenCalls.exited++;
    return exit.apply(this, args);
  };
  if (window.Keyboard && Keyboard.prototype.lock) {
    const lock = Keyboard.prototype.lock;
    Keyboard.prototype.lock = function (keys) {
      window.fullScreenCalls.locked.push(keys);
      return lock.call(this, keys);
    };
  }
}

const fullScreenState = (page) => page.evaluate(() => ({
  element: document.fullscreenElement === document.documentElement ? "page"
    : document.fullscreenElement && document.fullscreenElement.id,
  ...window.fullScreenCalls,
  lockOffered: Boolean(navigator.keyboard && navigator.keyboard.lock),
}));

async function altEnter(page) {
  await page.keyboard.down("Alt");
  await page.keyboard.press("Enter");
  await page.keyboard.up("Alt");
}

test("Alt+Enter and a double click put the page in full screen (Esc locked for the drill where " +
     "the browser offers it), Alt+Enter leaves it, and neither reaches the drill", async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser, server.url,
                                { beforeLoad: `(${watchCanvas})(); (${watchFullScreen})();` });
    await page.click("#start");
    await expectScreen(page, "title");

    await altEnter(page);
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 });
    let state = await fullScreenState(page);
    assert.equal(state.element, "page");
    assert.deepEqual(state.requested, ["page"]);
    if (state.lockOffered) {
      await page.waitForFunction(() => window.fullScreenCalls.locked.length === 1);
      assert.deepEqual((await fullScreenState(page)).locked, [["Escape"]]);
    }

    await altEnter(page);
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 3000 });
    assert.equal((await fullScreenState(page)).exited, 1);

    const box = await (await page.$("#screen")).boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { count: 2 });
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 3000 });
    state = await fullScreenState(page);
    assert.deepEqual(state.requested, ["page", "page"]);
    if (state.lockOffered) assert.deepEqual(state.locked, [["Escape"], ["Escape"]]);

    // The title's prompt beeps at any key but Space and Esc: none of these reached it.
    assert.deepEqual(await bells(page), []);
    // In full screen Esc reaches the drill: the goodbye, and the program ends.
    await typeKeys(page, "\x1b");
    await expectScreen(page, "goodbye-colour-06");
    await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
  } finally {
    await browser.close();
  }
});
