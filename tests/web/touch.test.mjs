// A touch screen with no keyboard: on a phone-sized screen whose pointer is a finger the page shows
// its row of on-screen keys under the picture held upright and beside it held across, never over
// it; a whole run, from the title to the results and the continue prompt, is done by tapping them,
// and the first real key takes them away.
//
// Chromium emulates the touch screen (a coarse pointer, taps). Firefox's and WebKit's drivers
// emulate none: there the keys are asked for by the page's setting (?keys=1) and pressed with the
// mouse (a named limitation, printed).
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { servePage, launch, openPage, ENGINES } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen } from "./screens.mjs";

let server, loaded;

before(async () => {
  server = await servePage();
  loaded = loadReference();
});

after(async () => {
  await server?.close();
  loaded?.remove();
});

const KEY_CODES = { " ": "Space", 0: "Digit0", 1: "Digit1", 2: "Digit2", "\t": "Tab",
                    "\r": "Enter", "\x1b": "Escape" };

// Where the keys are against the picture, in CSS pixels.
function keysPlace(page) {
  return page.evaluate(() => {
    const keys = document.getElementById("keys");
    const canvas = document.getElementById("screen").getBoundingClientRect();
    const placement = LogicTrainerPage.placement();
    const ratio = window.devicePixelRatio || 1;
    const rect = keys.getBoundingClientRect();
    return {
      shown: !keys.hidden,
      names: Array.from(keys.querySelectorAll("button"), (button) => button.textContent),
      keys: { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom },
      picture: { left: canvas.left + placement.x / ratio, top: canvas.top + placement.y / ratio,
                 right: canvas.left + (placement.x + placement.width) / ratio,
                 bottom: canvas.top + (placement.y + placement.height) / ratio },
      viewport: [innerWidth, innerHeight],
    };
  });
}

for (const engine of ENGINES) {
  test(`${engine}: a touch screen on a phone: the on-screen keys under the picture upright and ` +
       "beside it across, a whole run by tapping them, and gone at the first real key", async () => {
    const browser = await launch({ engine });
    try {
      const emulated = engine === "chromium";
      const page = await browser.newPage();
      if (emulated) {
        await page.emulate({ userAgent: await browser.userAgent(),
                             viewport: { width: 390, height: 844, deviceScaleFactor: 3,
                                         isMobile: true, hasTouch: true } });
      } else {
        console.log(`${engine}: its driver emulates no touch screen; the on-screen keys are ` +
                    "asked for with ?keys=1 and pressed with the mouse");
        await page.setViewport({ width: 390, height: 844 });
      }
      const source = `(${watchCanvas})();`;
      let url = server.url + (emulated ? "" : "?keys=1");
      if (engine === "webkit") {
        url += `&inject=${server.inject(source)}`;
      } else {
        await page.evaluateOnNewDocument(source);
      }
      await page.goto(url);
      await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady(),
                                 { timeout: 15000 });
      if (emulated) {
        assert.ok(await page.evaluate(() => matchMedia("(pointer: coarse)").matches));
      }
      let place = await keysPlace(page);
      assert.ok(place.shown, "no on-screen keys");
      assert.deepEqual(place.names, ["Пробел", "0", "1", "2", "Tab", "Enter", "Esc"]);
      assert.ok(place.keys.top >= place.picture.bottom - 0.5,
                `upright, the keys are not under the picture: ${JSON.stringify(place)}`);

      const tap = async (key) => {
        const selector = `#keys button[data-code="${KEY_CODES[key]}"]`;
        if (emulated) await page.tap(selector); else await page.click(selector);
      };
      const tapKeys = async (keys) => { for (const key of keys) await tap(key); };
      // Space starts the drill as a key would; then the whole run.
      await tap(" ");
      await expectScreen(page, loaded.shots, "title");
      await tapKeys(" ");
      for (let exercise = 1; exercise <= 24; ++exercise) {
        await expectScreen(page, loaded.shots, `exercise-${String(exercise).padStart(2, "0")}`);
        await tapKeys(loaded.reference.answers[exercise - 1] + "\r ");
      }
      await expectScreen(page, loaded.shots, "results", 15000);
      await tapKeys(" ");
      await expectScreen(page, loaded.shots, "continue");

      // Held across: the keys beside the picture.
      if (emulated) {
        await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
                                 hasTouch: true });
      } else {
        await page.setViewport({ width: 844, height: 390 });
      }
      await page.waitForFunction(() => innerWidth > innerHeight, { timeout: 5000 });
      place = await keysPlace(page);
      assert.ok(place.shown);
      assert.ok(place.keys.left >= place.picture.right - 0.5,
                `across, the keys are not beside the picture: ${JSON.stringify(place)}`);

      // A real key: the keys go, and the key reaches the drill (2 leaves it).
      await page.keyboard.press("2");
      await page.waitForFunction(() => document.getElementById("keys").hidden, { timeout: 5000 });
      await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
    } finally {
      await browser.close();
    }
  });
}
