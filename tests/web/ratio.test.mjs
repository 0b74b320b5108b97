// The picture at every device pixel ratio: the canvas is a whole number of device pixels, shown
// as they are, and what the browser shows (a screenshot in device pixels) is, in the whole-factor
// look, the title screen as reviewed (tests/golden/) enlarged by the whole factor, each of its
// pixels a block, centred, with not one pixel off (also on a phone held upright, 390x844 at ratio
// 3, and beside the on-screen keys, whose column leaves the picture a box of fractional CSS
// pixels: a phone held sideways, 844x390 at ratio 3 and 915x412 at 2.625, and a laptop, 1366x768
// at 2.25); in the filling look, the picture as large as the box allows, each device pixel the
// average of the picture pixels it covers, weighted by the part of each it covers, rounded to the
// nearest (halves up).
//
// Chromium and Firefox set the ratio through their drivers; WebKitWebDriver has no way to: WebKit
// is started at the whole ratios (GDK_SCALE) only, one browser for each (a named limitation,
// printed).
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { servePage, launch, openPage, ENGINES } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen, typeKeys } from "./screens.mjs";

let server, loaded;

before(async () => {
  server = await servePage();
  loaded = loadReference();
});

after(async () => {
  await server?.close();
  loaded?.remove();
});

const RATIOS = [1, 1.25, 1.5, 2, 2.25, 2.625, 3];
// CSS viewports: a laptop's window, and a phone upright.
// With the on-screen keys beside the picture (?keys=1), the picture's box takes what the keys
// leave, a width of fractional CSS pixels: a phone held sideways and a laptop's screen.
const KEYS_BESIDE = [{ width: 844, height: 390, name: "phone sideways, keys beside", ratios: [3], keys: true },
                     { width: 915, height: 412, name: "phone sideways, keys beside", ratios: [2.625],
                       keys: true },
                     { width: 1366, height: 768, name: "laptop, keys beside", ratios: [2.25], keys: true }];
const VIEWPORTS = [{ width: 1000, height: 760, name: "window" },
                   { width: 390, height: 844, name: "phone upright", ratios: [3] }, ...KEYS_BESIDE];
// The filling look: a window at a few ratios, one whose picture comes out at a whole factor (2),
// and a phone upright.
const FILLING = [{ width: 1000, height: 760, name: "window", ratios: [1, 1.5, 2.25] },
                 { width: 1280, height: 1000, name: "window of a whole factor", ratios: [1] },
                 { width: 390, height: 844, name: "phone upright", ratios: [3] }, ...KEYS_BESIDE];

// In the page: the screenshot (base64 PNG, device pixels) against the picture enlarged by the
// placement's factor at the canvas's place. Resolves to the count of differing pixels and sizes.
async function compareShot(base64) {
  const image = new Image();
  image.src = "data:image/png;base64," + base64;
  await image.decode();
  const scratch = document.createElement("canvas");
  scratch.width = image.naturalWidth;
  scratch.height = image.naturalHeight;
  const context = scratch.getContext("2d");
  context.drawImage(image, 0, 0);
  const shot = context.getImageData(0, 0, scratch.width, scratch.height).data;
  const picture = LogicTrainerPage.picture().getContext("2d").getImageData(0, 0, 640, 480).data;
  const canvas = document.getElementById("screen");
  const ratio = window.devicePixelRatio;
  const rect = canvas.getBoundingClientRect();
  const { x, y, factor, width, height } = LogicTrainerPage.placement();
  const left = Math.round(rect.left * ratio) + x, top = Math.round(rect.top * ratio) + y;
  // Device pixel d of `size` covers picture [d * n / size, (d + 1) * n / size): the picture
  // pixels it touches with their parts, in units of 1 / size of a picture pixel.
  const parts = (d, size, n) => {
    const list = [];
    for (let p = Math.floor(d * n / size); p < n && p * size < (d + 1) * n; ++p) {
      list.push([p, Math.min((d + 1) * n, (p + 1) * size) - Math.max(d * n, p * size)]);
    }
    return list;
  };
  const columns = Array.from({ length: width }, (_, d) => parts(d, width, 640));
  let differing = 0;
  for (let row = 0; row < height; ++row) {
    const rows = parts(row, height, 480);
    for (let column = 0; column < width; ++column) {
      const sum = [0, 0, 0];
      for (const [py, wy] of rows) {
        for (const [px, wx] of columns[column]) {
          for (let c = 0; c < 3; ++c) sum[c] += picture[(py * 640 + px) * 4 + c] * wx * wy;
        }
      }
      const s = ((top + row) * scratch.width + left + column) * 4;
      for (let c = 0; c < 3; ++c) {
        if (shot[s + c] !== Math.floor((sum[c] + 153600) / 307200)) {
          differing++;
          break;
        }
      }
    }
  }
  return { differing, factor, width, height, ratio, shot: [scratch.width, scratch.height],
           canvas: [canvas.width, canvas.height],
           box: [Math.round(rect.width * ratio), Math.round(rect.height * ratio)] };
}

// The page at `ratio` in `viewport`, once its canvas has followed, against its own picture
// (compareShot). Held (holdCanvas) while the screenshot is taken, when `held`: a screen whose
// frame flickers shows in the screenshot what the picture holds.
async function shotAt(page, engine, viewport, ratio, { held = false } = {}) {
  const layouts = await page.evaluate(() => LogicTrainerPage.record.layouts.length);
  if (engine === "webkit") {
    // As below, there and back, so that the page lays itself out anew.
    await page.setViewport({ width: viewport.width + 1, height: viewport.height });
    await page.setViewport({ width: viewport.width, height: viewport.height });
  } else {
    // Chromium's emulated ratio alone fires no resize, no size observer and no media
    // query change (a real zoom does): the CSS size changes too, there and back.
    await page.setViewport({ width: viewport.width + 1, height: viewport.height,
                             deviceScaleFactor: ratio });
    await page.setViewport({ width: viewport.width, height: viewport.height,
                             deviceScaleFactor: ratio });
  }
  // The canvas follows its box's new size in device pixels, laid out anew for it.
  await page.waitForFunction((r, n) => {
    const canvas = document.getElementById("screen");
    const rect = canvas.getBoundingClientRect();
    const done = LogicTrainerPage.record.layouts;
    const last = done[done.length - 1];
    return window.devicePixelRatio === r && Math.abs(canvas.width - rect.width * r) <= 1 &&
      Math.abs(canvas.height - rect.height * r) <= 1 && done.length > n && last &&
      last[0] === canvas.width && last[1] === canvas.height;
  }, { timeout: 5000 }, ratio, layouts).catch(async (error) => {
    const state = await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const rect = canvas.getBoundingClientRect();
      return { ratio: window.devicePixelRatio, canvas: [canvas.width, canvas.height],
               box: [rect.width, rect.height] };
    });
    throw new Error(`${error.message}: ${JSON.stringify(state)}`);
  });
  // Painted at its new size before anything is held.
  await page.evaluate(() => new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(done));
  }));
  // A screenshot of a busy browser can come out before the canvas is painted again: a few
  // tries, each held anew; one exact picture is what is asked for.
  let result = null;
  for (let attempt = 0; attempt < 3 && (!result || result.differing > 0); ++attempt) {
    if (held) {
      await page.evaluate(() => new Promise((done) => {
        window.canvasHeld = true;
        requestAnimationFrame(() => requestAnimationFrame(done));
      }));
    }
    try {
      const shot = engine === "webkit"
        ? await page.screenshotBase64()
        : await page.screenshot({ encoding: "base64", captureBeyondViewport: false });
      result = await page.evaluate(compareShot, shot);
    } finally {
      if (held) {
        // The page's picture went on while held: a flickering frame's next picture puts the
        // canvas and the picture in step again before anything else is looked at.
        const puts = await page.evaluate(() => {
          window.canvasHeld = false;
          return LogicTrainerPage.record.puts;
        });
        await page.waitForFunction((n) => LogicTrainerPage.record.puts > n + 1, { timeout: 500 },
                                   puts).catch(() => {});  // a screen that does not flicker
      }
    }
  }
  return result;
}

const LOOKS = [
  { look: "whole", viewports: VIEWPORTS,
    name: `the title at device pixel ratios ${RATIOS.join(", ")}, on a phone upright and beside ` +
          "the on-screen keys is the reviewed picture in whole blocks, not a pixel off" },
  { look: "fill", viewports: FILLING,
    name: "the title in the filling look, at ratios 1, 1.5, 2.25, at a whole factor, on a " +
          "phone upright and beside the on-screen keys, is the reviewed picture area-averaged to " +
          "the size, not a pixel off" },
];

for (const engine of ENGINES) {
  for (const { look, viewports, name } of LOOKS) {
  test(`${engine}: ${name}`, async () => {
    // The title on the page of a browser at `ratio` (WebKit: a browser of its own for each).
    const browsers = new Map();
    const titlePage = async (ratio, keys) => {
      const key = `${engine === "webkit" ? ratio : 0}${keys ? " keys" : ""}`;
      if (!browsers.has(key)) {
        const browser = await launch({ engine, env: { GDK_SCALE: String(ratio) } });
        browsers.set(key, browser);
        const page = await openPage(browser, `${server.url}?look=${look}${keys ? "&keys=1" : ""}`,
                                    { beforeLoad: watchCanvas, server });
        await page.click("#start");
        await expectScreen(page, loaded.shots, "title");
        browser.titlePage = page;
      }
      return browsers.get(key).titlePage;
    };
    try {
      const results = [], off = [];
      for (const viewport of viewports) {
        const ratios = viewport.ratios || RATIOS;
        for (const ratio of engine === "webkit" ? ratios.filter(Number.isInteger) : ratios) {
          const page = await titlePage(ratio, viewport.keys);
          const result = await shotAt(page, engine, viewport, ratio);
          if (viewport.keys) {
            assert.ok(await page.evaluate(() => !document.getElementById("keys").hidden),
                      `${viewport.name}: the on-screen keys are not shown`);
          }
          results.push(`${viewport.name} ${ratio}: factor ${result.factor}, ${result.differing} differ`);
          // Every case is looked at before the test fails, so that its message tells them all.
          if (result.differing !== 0) {
            off.push(`${engine}, ${viewport.name} at ratio ${ratio}: ${JSON.stringify(result)}`);
          }
          if (look === "whole") {
            assert.equal(result.factor, Math.floor(Math.min(result.canvas[0] / 640,
                                                            result.canvas[1] / 480)));
          }
          if (viewport.name === "window of a whole factor") assert.equal(result.factor, 2);
        }
      }
      if (engine === "webkit") {
        console.log("webkit: WebKitWebDriver sets no device pixel ratio; the browser is started " +
                    "at each whole one (GDK_SCALE), the others are not checked");
      }
      console.log(`${engine}, ${look}: ${results.join("; ")}`);
      assert.deepEqual(off, [], "pixels off");
    } finally {
      for (const browser of browsers.values()) await browser.close();
    }
  });
  }
}

// Installed before the page loads, after watchCanvas: while window.canvasHeld, nothing is put or
// drawn into the page's canvas or its picture, so that both stay as they are.
function holdCanvas() {
  window.canvasHeld = false;
  for (const name of ["putImageData", "drawImage"]) {
    const original = CanvasRenderingContext2D.prototype[name];
    CanvasRenderingContext2D.prototype[name] = function (...args) {
      const pages = window.canvasHeld && window.LogicTrainerPage &&
        (this.canvas === LogicTrainerPage.picture() || this.canvas.id === "screen");
      if (!pages) original.apply(this, args);
    };
  }
}

// A screen of every kind besides the title: an element, an inverted one, a chain, a tree (their
// flickering frames held still for the screenshot), the results and the continue prompt.
const KINDS = ["exercise-01", "exercise-07", "exercise-13", "exercise-19", "results", "continue"];

// WebKit is left out here (a named limitation): held still, its canvas is not always painted
// again after a new size, and its screenshots then come out black; its title is checked above.
if (ENGINES.includes("webkit")) {
  console.log("webkit: the screens besides the title are not checked at each ratio: held still, " +
              "its canvas is not always painted again after a new size");
}
for (const engine of ENGINES.filter((name) => name !== "webkit")) {
  for (const { look, viewports } of LOOKS) {
    test(`${engine}: in the ${look === "whole" ? "whole-factor" : "filling"} look, a screen of ` +
         `every kind (${KINDS.join(", ")}) at the same ratios as the title, not a pixel off`,
         async () => {
      const cases = viewports.filter((viewport) => !viewport.keys)
        .flatMap((viewport) => (viewport.ratios || RATIOS)
        .map((ratio) => ({ viewport, ratio })));
      const groups = [{ scale: 1, cases }];
      const results = [];
      for (const group of groups) {
        const browser = await launch({ engine, env: { GDK_SCALE: String(group.scale) } });
        try {
          const page = await openPage(browser, `${server.url}?look=${look}`,
                                      { beforeLoad: `(${watchCanvas})(); (${holdCanvas})();`, server });
          await page.click("#start");
          await expectScreen(page, loaded.shots, "title");
          const check = async (name) => {
            for (const { viewport, ratio } of group.cases) {
              const result = await shotAt(page, engine, viewport, ratio, { held: true });
              results.push(`${name} ${viewport.name} ${ratio}: ${result.differing}`);
              assert.equal(result.differing, 0,
                           `${name}, ${viewport.name} at ratio ${ratio}: ${JSON.stringify(result)}`);
            }
          };
          await typeKeys(page, " ");
          for (let exercise = 1; exercise <= 24; ++exercise) {
            const name = `exercise-${String(exercise).padStart(2, "0")}`;
            await expectScreen(page, loaded.shots, name);
            if (KINDS.includes(name)) await check(name);
            await typeKeys(page, loaded.reference.answers[exercise - 1] + "\r ");
          }
          await expectScreen(page, loaded.shots, "results", 15000);
          await check("results");
          await typeKeys(page, " ");
          await expectScreen(page, loaded.shots, "continue");
          await check("continue");
        } finally {
          await browser.close();
        }
      }
      console.log(`${engine}, ${look}, pixels off: ${results.join("; ")}`);
    });
  }
}
