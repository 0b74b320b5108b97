// Shared helpers of the browser tests: a static server for the built page on localhost, Debian's
// Chromium headless through puppeteer-core, and reading the page's canvas and measurements.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { execFileSync } from "node:child_process";
import puppeteer from "puppeteer-core";

export const PAGE_DIRECTORY = resolve(process.env.WEB_PAGE_DIRECTORY || "../../build-web/page");
export const TICK_SECONDS = 2048 / 1193180;

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript",
                ".wasm": "application/wasm" };

// Serves the page's folder on a free port of 127.0.0.1; resolves to { url, close }.
export function servePage(directory = PAGE_DIRECTORY) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, "http://localhost").pathname;
    const file = join(directory, path === "/" ? "index.html" : path);
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": TYPES[extname(file)] || "application/octet-stream",
                                "Cache-Control": "no-store" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((closed) => server.close(closed)),
  })));
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch { /* not on PATH */ }
  }
  throw new Error("no Chromium on PATH (set CHROMIUM)");
}

// Headless Chromium with a fresh profile. `throttled`: the page's timers are throttled when it is
// hidden, as in a real browser (puppeteer's defaults turn that off).
export async function launch({ throttled = false, autoplay = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "logic-trainer-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`, "--window-size=1300,1000"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  if (autoplay) args.push("--autoplay-policy=no-user-gesture-required");
  const ignoreDefaultArgs = throttled
    ? ["--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
       "--disable-renderer-backgrounding"]
    : [];
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
                                           ignoreDefaultArgs, defaultViewport: null });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Opens the page and waits until its start control can be used.
export async function openPage(browser, url, { beforeLoad } = {}) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url);
  await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady());
  return page;
}

// The canvas's colour numbers, 640x480, as a Uint8Array (255 for a colour off the palette).
export async function canvasColours(page) {
  const rgba = Buffer.from(await page.evaluate(() => {
    const canvas = LogicTrainerPage.picture();
    const data = canvas.getContext("2d").getImageData(0, 0, 640, 480).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }), "base64");
  return toColours(rgba);
}

export const PALETTE = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0],
  [170, 170, 170], [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85],
  [255, 85, 255], [255, 255, 85], [255, 255, 255]];

export function toColours(rgba, channels = 4) {
  const lookup = new Map(PALETTE.map(([r, g, b], index) => [(r << 16) | (g << 8) | b, index]));
  const colours = new Uint8Array(rgba.length / channels);
  for (let i = 0; i < colours.length; ++i) {
    const key = (rgba[i * channels] << 16) | (rgba[i * channels + 1] << 8) | rgba[i * channels + 2];
    colours[i] = lookup.has(key) ? lookup.get(key) : 255;
  }
  return colours;
}

// Presses a key in the page as the pupil would: `code` names the key, `key` what it types.
export async function press(page, key) {
  await page.keyboard.press(key);
}

export async function record(page) {
  return page.evaluate(() => JSON.parse(JSON.stringify(LogicTrainerPage.record)));
}

export async function waitUntil(condition, timeout = 10000, interval = 20) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const value = await condition();
    if (value) return value;
    await new Promise((done) => setTimeout(done, interval));
  }
  throw new Error("timed out");
}
