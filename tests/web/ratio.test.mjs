// The picture at every device pixel ratio: the canvas holds one pixel for each device pixel of its
// box, and what the browser shows (a screenshot in device pixels) is the native title screen
// enlarged by the whole factor, each of its pixels a block, centred, with not one pixel off.
// Also a phone held upright (390x844 at ratio 3).
//
// Chromium and Firefox set the ratio through their drivers; WebKitWebDriver has no way to, so
// WebKit is checked at its ratio of 1 (a named limitation, printed).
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

const RATIOS = [1, 1.25, 1.5, 2, 2.25, 2.625, 3];
// CSS viewports: a laptop's window, and a phone upright.
const VIEWPORTS = [{ width: 1000, height: 760, name: "window" },
                   { width: 390, height: 844, name: "phone upright", ratios: [3] }];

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
  const { x, y, factor } = LogicTrainerPage.placement();
  const left = Math.round(rect.left * ratio) + x, top = Math.round(rect.top * ratio) + y;
  let differing = 0;
  for (let row = 0; row < 480 * factor; ++row) {
    for (let column = 0; column < 640 * factor; ++column) {
      const s = ((top + row) * scratch.width + left + column) * 4;
      const p = (Math.floor(row / factor) * 640 + Math.floor(column / factor)) * 4;
      if (shot[s] !== picture[p] || shot[s + 1] !== picture[p + 1] || shot[s + 2] !== picture[p + 2]) {
        differing++;
      }
    }
  }
  return { differing, factor, ratio, shot: [scratch.width, scratch.height],
           canvas: [canvas.width, canvas.height],
           box: [Math.round(rect.width * ratio), Math.round(rect.height * ratio)] };
}

for (const engine of ENGINES) {
  test(`${engine}: the title at device pixel ratios ${RATIOS.join(", ")} and on a phone upright ` +
       "is the native picture in whole blocks, not a pixel off", async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, { beforeLoad: watchCanvas, server });
      await page.click("#start");
      await expectScreen(page, loaded.shots, "title");
      const results = [];
      for (const viewport of VIEWPORTS) {
        for (const ratio of engine === "webkit" ? [1] : viewport.ratios || RATIOS) {
          if (engine !== "webkit") {
            // Chromium's emulated ratio alone fires no resize, no size observer and no media
            // query change (a real zoom does): the CSS size changes too, there and back.
            await page.setViewport({ width: viewport.width + 1, height: viewport.height,
                                     deviceScaleFactor: ratio });
            await page.setViewport({ width: viewport.width, height: viewport.height,
                                     deviceScaleFactor: ratio });
          }
          // The canvas follows its box's new size in device pixels.
          await page.waitForFunction((r) => {
            const canvas = document.getElementById("screen");
            const rect = canvas.getBoundingClientRect();
            return window.devicePixelRatio === r && Math.abs(canvas.width - rect.width * r) <= 1 &&
              Math.abs(canvas.height - rect.height * r) <= 1;
          }, { timeout: 5000 }, engine === "webkit" ? 1 : ratio).catch(async (error) => {
            const state = await page.evaluate(() => {
              const canvas = document.getElementById("screen");
              const rect = canvas.getBoundingClientRect();
              return { ratio: window.devicePixelRatio, canvas: [canvas.width, canvas.height],
                       box: [rect.width, rect.height] };
            });
            throw new Error(`${error.message}: ${JSON.stringify(state)}`);
          });
          const shot = engine === "webkit"
            ? await page.screenshotBase64()
            : await page.screenshot({ encoding: "base64", captureBeyondViewport: false });
          const result = await page.evaluate(compareShot, shot);
          results.push(`${viewport.name} ${ratio}: factor ${result.factor}, ${result.differing} differ`);
          assert.equal(result.differing, 0,
                       `${engine}, ${viewport.name} at ratio ${ratio}: ${JSON.stringify(result)}`);
          if (viewport.name === "phone upright") assert.equal(result.factor, 1);
        }
        if (engine === "webkit") break;
      }
      if (engine === "webkit") {
        console.log("webkit: WebKitWebDriver sets no device pixel ratio; checked at ratio 1 only");
      }
      console.log(`${engine}: ${results.join("; ")}`);
    } finally {
      await browser.close();
    }
  });
}
