// The answer loop as the pupil sees it on the page, in each engine: over a second of painted
// frames the active cell's frame shows blue (colour 1) and light red (colour 12) each in at
// least a third of them, and once the answer is complete the Enter word flickers the same way.
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { servePage, launch, openPage, ENGINES } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen as showsScreen, typeKeys } from "./screens.mjs";

let server, loaded, shots;

before(async () => {
  server = await servePage();
  loaded = loadReference();
  ({ shots } = loaded);
});

after(async () => {
  await server?.close();
  loaded?.remove();
});

// Counts, frame by frame over a second, which of colours 1 and 12 each area shows. The single
// layout's frame: its top edge, x 341..353 at y 167. The Enter word: row 26, columns 28..32.
function sampleColours(page) {
  return page.evaluate(() => new Promise((done) => {
    const context = LogicTrainerPage.picture().getContext("2d");
    const areas = { frame: [341, 167, 13, 1], enter: [216, 400, 40, 16] };
    const counts = { frames: 0 };
    for (const name of Object.keys(areas)) counts[name] = { blue: 0, red: 0 };
    const end = performance.now() + 1000;
    const look = () => {
      counts.frames++;
      for (const [name, [x, y, w, h]] of Object.entries(areas)) {
        const data = context.getImageData(x, y, w, h).data;
        let blue = false, red = false;
        for (let i = 0; i < data.length; i += 4) {
          blue ||= data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 170;
          red ||= data[i] === 255 && data[i + 1] === 85 && data[i + 2] === 85;
        }
        if (blue) counts[name].blue++;
        if (red) counts[name].red++;
      }
      if (performance.now() < end) requestAnimationFrame(look); else done(counts);
    };
    requestAnimationFrame(look);
  }));
}

for (const engine of ENGINES) {
  test(`${engine}: the answer frame flickers before the answer is complete, the frame and the ` +
       "Enter word after", async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, { beforeLoad: watchCanvas, server });
      await page.click("#start");
      await showsScreen(page, shots, "title");
      await typeKeys(page, " ");
      await showsScreen(page, shots, "exercise-01");

      const incomplete = await sampleColours(page);
      const third = incomplete.frames / 3;
      assert.ok(incomplete.frame.blue >= third && incomplete.frame.red >= third,
                `incomplete answer, frame: ${JSON.stringify(incomplete)}`);
      assert.equal(incomplete.enter.blue + incomplete.enter.red, 0, "no Enter word yet");

      await typeKeys(page, "0");
      await new Promise((resolve) => setTimeout(resolve, 200));
      const complete = await sampleColours(page);
      const thirdOfComplete = complete.frames / 3;
      for (const area of ["frame", "enter"]) {
        assert.ok(complete[area].blue >= thirdOfComplete && complete[area].red >= thirdOfComplete,
                  `complete answer, ${area}: ${JSON.stringify(complete)}`);
      }
      console.log(`${engine}: incomplete ${JSON.stringify(incomplete)}; complete ` +
                  JSON.stringify(complete));
    } finally {
      await browser.close();
    }
  });
}
