// Measures the web page in headless Chromium: the sizes of its files, the time from the start
// control to the title on the canvas, the main thread's share of a core and its wake-ups while a
// prompt waits and while the answer loop flickers, and the colours of the flickering frame.
//
// Usage: node benchmark.mjs [SECONDS]   (WEB_PAGE_DIRECTORY: the built page)
import { readdirSync, statSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { servePage, launch, openPage, PAGE_DIRECTORY } from "./browser.mjs";

const seconds = Number(process.argv[2] || 5);
const pause = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));

for (const name of readdirSync(PAGE_DIRECTORY).sort()) {
  const bytes = statSync(join(PAGE_DIRECTORY, name)).size;
  const gzipped = gzipSync(readFileSync(join(PAGE_DIRECTORY, name))).length;
  console.log(`${name.padEnd(18)} ${(bytes / 1024).toFixed(1).padStart(7)} KB` +
              `  (${(gzipped / 1024).toFixed(1)} KB gzipped)`);
}

const server = await servePage();
const browser = await launch();
try {
  const page = await openPage(browser, server.url);
  const session = await page.createCDPSession();
  await session.send("Performance.enable");
  const taskSeconds = async () => (await session.send("Performance.getMetrics")).metrics
    .find((metric) => metric.name === "TaskDuration").value;

  // Start: the click to the title's cyan line on the canvas.
  await page.evaluate(() => {
    window.titleSeen = new Promise((done) => {
      const look = () => {
        const data = LogicTrainerPage.picture().getContext("2d")
          .getImageData(0, 160, 640, 16).data;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i] === 85 && data[i + 1] === 255 && data[i + 2] === 255) {
            done(performance.now());
            return;
          }
        }
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
  });
  await page.click("#start");
  const startMs = await page.evaluate(async () =>
    (await window.titleSeen) - LogicTrainerPage.record.starts[0]);
  console.log(`start control to the title on the canvas: ${startMs.toFixed(1)} ms`);

  async function measure(what) {
    const before = { task: await taskSeconds(), wakes: await page.evaluate(() => LogicTrainerPage.record.wakes) };
    const started = Date.now();
    await pause(seconds * 1000);
    const elapsed = (Date.now() - started) / 1000;
    const task = await taskSeconds() - before.task;
    const wakes = await page.evaluate(() => LogicTrainerPage.record.wakes) - before.wakes;
    console.log(`${what}: main thread ${(100 * task / elapsed).toFixed(2)} % of a core, ` +
                `${(wakes / elapsed).toFixed(1)} wake-ups a second`);
  }

  await pause(1500);  // the title tune ends; the press-space prompt waits
  await measure("a prompt waiting (title)");
  await page.keyboard.press("Space");
  await pause(500);
  await measure("the answer loop waiting (exercise 1, the frame flickering)");

  // The frame's colours, frame by frame, over a second.
  const colours = await page.evaluate(() => new Promise((done) => {
    const context = LogicTrainerPage.picture().getContext("2d");
    let blue = 0, frames = 0;
    const end = performance.now() + 1000;
    const look = () => {
      const data = context.getImageData(0, 0, 640, 480).data;
      let found = false;
      for (let i = 0; i < data.length && !found; i += 4) {
        found = data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 170;
      }
      frames++;
      if (found) blue++;
      if (performance.now() < end) requestAnimationFrame(look); else done({ blue, frames });
    };
    requestAnimationFrame(look);
  }));
  console.log(`the answer frame over ${colours.frames} painted frames: colour 1 in ` +
              `${colours.blue}, colour 12 in ${colours.frames - colours.blue}`);
} finally {
  await browser.close();
  await server.close();
}
