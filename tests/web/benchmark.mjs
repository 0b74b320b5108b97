// Measures the web page in each engine (WEB_ENGINES, as the browser tests): the sizes of its files,
// the time from the start control to the title on the canvas (beside the floor page's click to its
// first picture; also both from the click event, the floor at the page's size), the time from a key
// to the sound it
// starts (the right answer's Enter to the praise tune's first frame in the audio rendering), and
// the processor time of the whole browser (every process it started, without the virtual X
// server) while a prompt waits, in the answer loop with its frame flickering, and on the floor
// page (floor.html: 56 pixels flipped 15 times a second from an audio worklet's clock), measured
// one after the other in the same browser, each with the wake-ups of the page's program and the
// pictures it put a second; in Chromium also its main thread's share, from CDP. The floor is
// measured twice: on its 640x480 canvas, and on a canvas as large as the page's with the 56
// pixels enlarged as the page enlarges its picture.
//
// Usage: node benchmark.mjs [SECONDS]   (WEB_PAGE_DIRECTORY: the built page; NATIVE_BUILD)
// BENCHMARK_VIEWPORT=WIDTHxHEIGHT: the page and the floor in a viewport of that size instead of
// the 1300x1000 window (660x520: the page's picture about as large as the floor's canvas).
import { readdirSync, statSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { servePage, launch, openPage, PAGE_DIRECTORY, ENGINES } from "./browser.mjs";
import { loadReference } from "./screens.mjs";

const seconds = Number(process.argv[2] || 5);
const pause = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));
const TICKS_PER_SECOND = 100;  // the kernel's clock ticks in /proc/PID/stat

for (const name of readdirSync(PAGE_DIRECTORY).sort()) {
  const bytes = statSync(join(PAGE_DIRECTORY, name)).size;
  const gzipped = gzipSync(readFileSync(join(PAGE_DIRECTORY, name))).length;
  console.log(`${name.padEnd(20)} ${(bytes / 1024).toFixed(1).padStart(7)} KB` +
              `  (${(gzipped / 1024).toFixed(1)} KB gzipped)`);
}

// The processor seconds of `root` and every process below it, the virtual X server left out.
function treeSeconds(root) {
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      processes.set(Number(entry), { name, parent: Number(fields[1]),
                                     ticks: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone meanwhile */ }
  }
  const below = (pid) => {
    for (let at = pid; at > 1; at = processes.get(at)?.parent ?? 0) if (at === root) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, process] of processes) {
    if (process.name !== "Xvfb" && below(pid)) ticks += process.ticks;
  }
  return ticks / TICKS_PER_SECOND;
}

const loaded = loadReference();
const server = await servePage();
const floorServer = await servePage(new URL(".", import.meta.url).pathname);
const figures = {};
try {
  for (const engine of ENGINES) {
    const browser = await launch({ engine });
    const root = browser.pid ?? browser.process().pid;
    const result = figures[engine] = {};
    try {
      const page = await openPage(browser, server.url, { server, beforeLoad: `
        addEventListener("click", () => { window.clickedAt = window.clickedAt || performance.now(); },
                         true);
        window.keyTimes = [];
        addEventListener("keydown",
                         (event) => window.keyTimes.push([event.code, event.key, performance.now()]),
                         true);` });
      if (process.env.BENCHMARK_VIEWPORT) {
        const [width, height] = process.env.BENCHMARK_VIEWPORT.split("x").map(Number);
        await page.setViewport({ width, height });
        await pause(500);
      }
      const session = engine === "chromium" ? await page.createCDPSession() : null;
      if (session) await session.send("Performance.enable");
      const mainSeconds = async () => session ? (await session.send("Performance.getMetrics"))
        .metrics.find((metric) => metric.name === "TaskDuration").value : 0;

      // Start: the click to the title's cyan line on the canvas (its rows 160..175 where the
      // picture is placed), read from the canvas itself, so that the page keeps no picture for
      // the tests while it is measured.
      await page.evaluate(() => {
        window.titleSeen = new Promise((done) => {
          const look = () => {
            const p = LogicTrainerPage.placement();
            const top = p.y + Math.floor(160 * p.height / 480);
            const data = document.getElementById("screen").getContext("2d")
              .getImageData(p.x, top, p.width, Math.ceil(16 * p.height / 480)).data;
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
      result.canvas = await page.evaluate(() => {
        const canvas = document.getElementById("screen");
        return [canvas.width, canvas.height];
      });
      await page.click("#start");
      [result.start, result.clickStart] = await page.evaluate(async () => {
        const seen = await window.titleSeen;
        return [seen - LogicTrainerPage.record.starts[0], seen - window.clickedAt];
      });
      // Placed by the drill's display once it has opened.
      result.placement = await page.evaluate(() => LogicTrainerPage.placement());

      const measure = async (what) => {
        // The page's wake-ups and pictures put; the floor's flips are both.
        const counts = () => page.evaluate(() => window.LogicTrainerPage
          ? [LogicTrainerPage.record.wakes, LogicTrainerPage.record.puts]
          : [window.floorFlips, window.floorFlips]);
        const before = { tree: treeSeconds(root), main: await mainSeconds(), counts: await counts() };
        const started = Date.now();
        await pause(seconds * 1000);
        const elapsed = (Date.now() - started) / 1000;
        const after = await counts();
        result[what] = { tree: 100 * (treeSeconds(root) - before.tree) / elapsed,
                         main: 100 * (await mainSeconds() - before.main) / elapsed,
                         wakes: (after[0] - before.counts[0]) / elapsed,
                         puts: (after[1] - before.counts[1]) / elapsed };
      };

      await pause(1500);  // the title tune ends; the press-space prompt waits
      await measure("prompt");
      await page.keyboard.press(" ");
      await pause(500);
      await measure("answer loop");

      // Key to sound: the right answer, and its Enter to the praise tune's first frame.
      for (const key of loaded.reference.answers[0]) await page.keyboard.press(key);
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => LogicTrainerPage.record.runs.length >= 2, { timeout: 5000 });
      result.keyToSound = await page.evaluate(() => {
        const run = LogicTrainerPage.record.runs[1];
        const enter = window.keyTimes.filter(([, key]) => key === "Enter").pop();
        return LogicTrainerPage.frameTime(run.frame) - enter[2];
      });
      result.lead = await page.evaluate(() => LogicTrainerAudioClock.LEAD_MILLISECONDS);

      // The floor, in the same browser.
      await page.goto(`${floorServer.url}floor.html`);
      await page.waitForFunction(() => typeof window.floorReady === "function");
      await page.click("#floor");
      await page.waitForFunction(() => window.floorFlips > 15, { timeout: 10000 });
      result.floorStart = await page.evaluate(() => window.floorFirstPicture - window.floorClicked);
      await measure("floor");
      // The floor again at the size the page showed its picture: its canvas as large, the 56
      // pixels as the blocks they are in the page's picture.
      const { x, y, width, height } = result.placement;
      await page.goto(`${floorServer.url}floor.html?canvas=${result.canvas.join("x")}` +
                      `&picture=${x},${y},${width},${height}`);
      await page.waitForFunction(() => typeof window.floorReady === "function");
      await page.click("#floor");
      await page.waitForFunction(() => window.floorFlips > 15, { timeout: 10000 });
      result.floorSizedStart = await page.evaluate(
        () => window.floorFirstPicture - window.floorClicked);
      await measure("floor at the page's size");
    } finally {
      await browser.close();
    }
    const share = (figure) => `${figure.tree.toFixed(1)} % of a core` +
      (engine === "chromium" ? ` (main thread ${figure.main.toFixed(2)} %)` : "") +
      `, ${figure.wakes.toFixed(1)} wake-ups and ${figure.puts.toFixed(1)} pictures a second`;
    console.log(`${engine}: the picture ${result.placement.width}x${result.placement.height}`);
    console.log(`${engine}: start control to the title ${result.start.toFixed(0)} ms, ` +
                `${(result.start / result.floorStart).toFixed(2)} times the floor page's click to ` +
                `its first picture (${result.floorStart.toFixed(0)} ms); from the click event, ` +
                `as the floor counts it, ${result.clickStart.toFixed(0)} ms, ` +
                `${(result.clickStart / result.floorSizedStart).toFixed(2)} times the floor's at ` +
                `the page's size (${result.floorSizedStart.toFixed(0)} ms); ` +
                `key to sound ${result.keyToSound.toFixed(1)} ms (lead ${result.lead.toFixed(1)} ms)`);
    console.log(`${engine}: a prompt waiting: ${share(result.prompt)}`);
    console.log(`${engine}: the answer loop: ${share(result["answer loop"])}; ` +
                `${(result["answer loop"].tree / result.floor.tree).toFixed(2)} times the floor`);
    console.log(`${engine}: the floor page: ${share(result.floor)}`);
    const sized = result["floor at the page's size"];
    console.log(`${engine}: the floor page at the page's size (canvas ` +
                `${result.canvas.join("x")}): ${share(sized)}; the answer loop ` +
                `${(result["answer loop"].tree / sized.tree).toFixed(2)} times it`);
  }
} finally {
  await server.close();
  await floorServer.close();
  loaded.remove();
}
