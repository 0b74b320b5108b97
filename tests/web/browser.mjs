// Shared helpers of the browser tests: a static server for the built page on localhost, the three
// engines (Debian's Chromium headless through puppeteer-core and CDP, Debian's Firefox ESR
// headless through puppeteer-core and WebDriver BiDi, WebKitGTK's MiniBrowser through
// WebKitWebDriver, webdriver.mjs), a private sound server for the engines that need one to run
// their audio, and reading the page's canvas and measurements.
//
// WEB_ENGINES (default: chromium,firefox,webkit) names the engines the tests run in.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync, mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { execFileSync, spawn } from "node:child_process";
import puppeteer from "puppeteer-core";
import { launchWebKit } from "./webdriver.mjs";

export const ENGINES = (process.env.WEB_ENGINES || "chromium,firefox,webkit").split(",")
  .filter((name) => name);

export const PAGE_DIRECTORY = resolve(process.env.WEB_PAGE_DIRECTORY || "../../build-web/page");
export const TICK_SECONDS = 2048 / 1193180;

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript",
                ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                ".png": "image/png" };

// Serves the page's folder on a free port of 127.0.0.1; resolves to { url, close, requests,
// silence, held }. `delays`: milliseconds by path, that the answer of such a file waits (a slow
// network). After silence() it takes every request and never answers, as a proxy that is down or
// a portal does; held() counts the requests it holds so.
// A page asked for with ?inject=N gets script N (given to `inject`) first in its head: the
// scripts that a test installs before the page's own where the engine's driver cannot.
export function servePage(directory = PAGE_DIRECTORY, { delays = {}, host = "127.0.0.1" } = {}) {
  const scripts = [];
  const requests = [];
  let silent = false;
  let held = 0;
  const server = createServer(async (request, response) => {
    const address = new URL(request.url, "http://localhost");
    const path = address.pathname;
    if (silent) {
      ++held;
      return;
    }
    requests.push(path);
    if (delays[path]) await new Promise((done) => setTimeout(done, delays[path]));
    const file = join(directory, path === "/" ? "index.html" : path);
    try {
      let body = await readFile(file);
      const injected = address.searchParams.get("inject");
      if (injected !== null && extname(file) === ".html") {
        body = body.toString("utf8").replace("<head>",
                                             `<head><script>${scripts[Number(injected)]}</script>`);
      }
      response.writeHead(200, { "Content-Type": TYPES[extname(file)] || "application/octet-stream",
                                "Cache-Control": "no-store" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((done) => server.listen(0, host, () => done({
    url: `http://${host}:${server.address().port}/`,
    requests,
    inject: (source) => scripts.push(source) - 1,
    silence: () => { silent = true; },
    held: () => held,
    close: () => new Promise((closed) => {
      server.close(closed);
      server.closeAllConnections();
    }),
  })));
}

// The sound server's rate: 44.1 kHz, PulseAudio's usual one, which the page's 48 kHz context is
// resampled to, or WEB_SOUND_RATE (48000: a device at the context's own rate).
export const SOUND_RATE = Number(process.env.WEB_SOUND_RATE || 44100);

// A PulseAudio server of its own, in a folder of its own, with a null sink at `rate` (SOUND_RATE
// unless given); null when PulseAudio is not installed. Firefox runs no audio context without a
// sound server.
export async function startSoundServer(rate = SOUND_RATE) {
  try {
    execFileSync("sh", ["-c", "command -v pulseaudio"]);
  } catch {
    return null;
  }
  const directory = mkdtempSync(join(tmpdir(), "logic-trainer-pulse-"));
  const socket = join(directory, "native");
  mkdirSync(join(directory, "home"));
  const env = { ...process.env, XDG_RUNTIME_DIR: directory, HOME: join(directory, "home") };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const server = spawn("pulseaudio", [
    "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
    "--log-target=stderr", `--load=module-null-sink rate=${rate}`,
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env, stdio: "ignore" });
  const end = Date.now() + 10000;
  while (!existsSync(socket) && Date.now() < end) {
    await new Promise((done) => setTimeout(done, 20));
  }
  return {
    env: { PULSE_SERVER: `unix:${socket}` },
    rate,
    stop: async () => {
      if (server.exitCode === null) {
        const gone = new Promise((done) => server.once("exit", done));
        server.kill("SIGTERM");
        await gone;
      }
      rmSync(directory, { recursive: true, force: true });
    },
  };
}

export function firefoxPath() {
  if (process.env.FIREFOX) return process.env.FIREFOX;
  for (const name of ["firefox-esr", "firefox"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`]).toString().trim();
    } catch { /* not on PATH */ }
  }
  throw new Error("no Firefox on PATH (set FIREFOX)");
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

// One of the engines, with a fresh profile: `engine` is chromium (the default), firefox or
// webkit; the browser's `engine` names it. Firefox and WebKit get a private sound server, and
// Chromium too when WEB_SOUND_RATE asks for a rate (else it renders to no device); `soundServer`:
// one that the caller started (startSoundServer) and stops, for any engine.
// Firefox: `javascript: false` turns the pages' scripts off. WebKit: `env`, more environment for
// the browser (GDK_SCALE: its device pixel ratio). `hostName` { name, port, proxy }: the host
// name `name` reaches the loopback, as a school's server is reached by its name, which makes no
// secure context as 127.0.0.1 and localhost do (Chromium: its host resolver's rules; Firefox: its
// local domains; WebKit, which has no such setting: an HTTP proxy on the loopback for every http
// address, `proxy` ("127.0.0.1:PORT") or else the server on `port` itself, so that the name goes
// there with the port left out; see hostNameAddress).
export async function launch(options = {}) {
  const engine = options.engine || "chromium";
  if (engine === "chromium" && !process.env.WEB_SOUND_RATE && !options.soundServer) {
    const browser = await launchChromium(options);
    browser.engine = engine;
    return browser;
  }
  const given = options.soundServer || null;
  const sound = given || options.sound === false ? null : await startSoundServer();
  const env = given ? given.env : sound ? sound.env : {};
  let browser;
  try {
    if (engine === "chromium") {
      browser = await launchChromium({ ...options, env });
    } else if (engine === "firefox") {
      const profile = mkdtempSync(join(tmpdir(), "logic-trainer-firefox-"));
      browser = await puppeteer.launch({
        browser: "firefox", executablePath: firefoxPath(), headless: true,
        userDataDir: profile, env: { ...process.env, ...env },
        args: ["--width=1300", "--height=1000"], defaultViewport: null,
        extraPrefsFirefox: {
          ...(options.hostName ? { "network.dns.localDomains": options.hostName.name,
                                   "network.dns.disableIPv6": true } : {}),
          "javascript.enabled": options.javascript !== false,
          "media.autoplay.default": 0,
          // Timers of a hidden tab throttled as in a real browser from the first second on.
          "dom.min_background_timeout_value": options.throttled ? 1000 : 4,
          "dom.timeout.enable_budget_timer_throttling": !!options.throttled,
        },
      });
      const close = browser.close.bind(browser);
      browser.close = async () => {
        await close();
        rmSync(profile, { recursive: true, force: true });
      };
    } else if (engine === "webkit") {
      browser = await launchWebKit({
        env: { ...env, ...options.env },
        proxy: options.hostName
          ? options.hostName.proxy || `127.0.0.1:${options.hostName.port}` : null });
    } else {
      throw new Error(`unknown engine ${engine}`);
    }
  } catch (error) {
    await sound?.stop();
    throw error;
  }
  browser.engine = engine;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    await sound?.stop();
  };
  return browser;
}

// The address of the page served on loopback port `port` as `engine` reaches it at host name
// `name` (launch's `hostName`).
export function hostNameAddress(engine, { name, port }) {
  return engine === "webkit" ? `http://${name}/` : `http://${name}:${port}/`;
}

// Headless Chromium with a fresh profile. `throttled`: the page's timers are throttled when it is
// hidden, as in a real browser (puppeteer's defaults turn that off).
async function launchChromium({ throttled = false, autoplay = false, env = null,
                                hostName = null } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "logic-trainer-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`, "--window-size=1300,1000"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  if (autoplay) args.push("--autoplay-policy=no-user-gesture-required");
  if (hostName) args.push(`--host-resolver-rules=MAP ${hostName.name} 127.0.0.1`);
  const ignoreDefaultArgs = throttled
    ? ["--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows",
       "--disable-renderer-backgrounding"]
    : [];
  // With a sound server of its own, its sound goes there instead of to no device (muted).
  if (env) ignoreDefaultArgs.push("--mute-audio");
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args,
                                           ignoreDefaultArgs, defaultViewport: null,
                                           env: { ...process.env, ...env } });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Opens the page and waits until its start control can be used. `beforeLoad` (a function or
// its source) runs before the page's scripts; in WebKit the test server `server` puts it in.
export async function openPage(browser, url, { beforeLoad, server } = {}) {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  if (beforeLoad && browser.engine === "webkit") {
    if (!server) throw new Error("WebKit gets a script before the page's only from servePage");
    const source = typeof beforeLoad === "function" ? `(${beforeLoad})();` : beforeLoad;
    url += (url.includes("?") ? "&" : "?") + `inject=${server.inject(source)}`;
  } else if (beforeLoad) {
    await page.evaluateOnNewDocument(beforeLoad);
  }
  await page.goto(url);
  await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady());
  return page;
}

// The page that `action` (a click in `page`) opens in a new tab or window, in the engine's driver
// (WebKit: switched to; `page.bringToFront()` goes back); null when none opens within `timeout`
// milliseconds.
export async function openedPage(browser, page, action, timeout = 5000) {
  if (browser.engine === "webkit") return browser.openedPage(page, action, timeout);
  const opened = new Promise((done) => page.once("popup", done));
  await action();
  return Promise.race([opened, new Promise((done) => setTimeout(() => done(null), timeout))]);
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
