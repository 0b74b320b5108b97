// What the browser tests compare the page with: the screens' reviewed pictures (tests/golden/,
// the same the native program's screens are checked against), the right answers and the native
// voice's samples (web-reference of the native build writes them), and reading the canvas back at
// every picture the page puts into it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const NATIVE_BUILD = resolve(process.env.NATIVE_BUILD || "../../build");
const GOLDEN = fileURLToPath(new URL("../golden/", import.meta.url));

// Runs web-reference of the native build into a fresh folder and reads the reviewed pictures:
// resolves to { reference, shots (PNGs as base64 by name), remove() }.
export function loadReference() {
  const work = mkdtempSync(join(tmpdir(), "logic-trainer-web-"));
  execFileSync(join(NATIVE_BUILD, "web-reference"), [join(work, "reference.json")]);
  const reference = JSON.parse(readFileSync(join(work, "reference.json"), "utf8"));
  const shots = Object.fromEntries(readdirSync(GOLDEN).filter((name) => name.endsWith(".png"))
    .map((name) => [name.slice(0, -4), readFileSync(join(GOLDEN, name)).toString("base64")]));
  return { reference, shots, remove: () => rmSync(work, { recursive: true, force: true }) };
}

// Installed before the page loads: every picture put into the canvas is read back from the canvas
// and compared with the expected screen that the test names; matches are counted by name.
export function watchCanvas() {
  window.canvasWatch = { expected: null, name: null, matched: {}, colours: null };
  window.canvasWatchDecode = async (name, base64) => {
    const image = new Image();
    image.src = "data:image/png;base64," + base64;
    await image.decode();
    const scratch = document.createElement("canvas");
    scratch.width = 640;
    scratch.height = 480;
    const context = scratch.getContext("2d");
    context.drawImage(image, 0, 0);
    window.canvasWatch.expected = context.getImageData(0, 0, 640, 480).data;
    window.canvasWatch.name = name;
    window.canvasWatch.matched[name] = 0;
    window.canvasWatchCheck();
  };
  window.canvasWatchCheck = () => {
    const watch = window.canvasWatch;
    if (!watch.expected) return;
    const canvas = LogicTrainerPage.picture();
    const shown = canvas.getContext("2d").getImageData(0, 0, 640, 480).data;
    // The answer loop frames the active cell in colour 1 or 12 from its first pass on: on an
    // exercise screen the only pixels allowed to differ are those of one such frame, the outline
    // of one rectangle in one of the two colours where the screen has black.
    let differing = 0, frameOnly = /(^|-)exercise-\d\d$/.test(watch.name);
    let colour = null, left = 640, right = -1, top = 480, bottom = -1;
    const points = [];
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] === watch.expected[i] && shown[i + 1] === watch.expected[i + 1] &&
          shown[i + 2] === watch.expected[i + 2]) continue;
      differing++;
      const rgb = `${shown[i]},${shown[i + 1]},${shown[i + 2]}`;
      const black = watch.expected[i] + watch.expected[i + 1] + watch.expected[i + 2] === 0;
      if (!black || (rgb !== "0,0,170" && rgb !== "255,85,85") || (colour && rgb !== colour)) {
        frameOnly = false;
      }
      colour = rgb;
      const x = (i / 4) % 640, y = Math.floor(i / 4 / 640);
      points.push([x, y]);
      left = Math.min(left, x); right = Math.max(right, x);
      top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
    if (differing > 0 && frameOnly) {
      const outline = 2 * (right - left + 1) + 2 * (bottom - top + 1) - 4;
      frameOnly = right > left && bottom > top && differing === outline &&
        points.every(([x, y]) => x === left || x === right || y === top || y === bottom);
    }
    watch.lastDiffering = differing;
    if (differing === 0 || frameOnly) {
      // Found: the reading back (a few milliseconds a picture) stops until the next screen.
      watch.matched[watch.name] = (watch.matched[watch.name] || 0) + 1;
      watch.expected = null;
    }
  };
  const original = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    original.apply(this, args);
    if (window.LogicTrainerPage && this.canvas === LogicTrainerPage.picture()) {
      window.canvasWatchCheck();
    }
  };
}

// Waits until the screen `name` of `shots` is on the page's canvas (installed by watchCanvas).
export async function expectScreen(page, shots, name, timeout = 8000) {
  assert.ok(shots[name], `no expected screen ${name}`);
  await page.evaluate((n, b) => window.canvasWatchDecode(n, b), name, shots[name]);
  try {
    await page.waitForFunction((n) => window.canvasWatch.matched[n] > 0, { timeout }, name);
  } catch {
    const differing = await page.evaluate(() => window.canvasWatch.lastDiffering);
    const shot = join(tmpdir(), `logic-trainer-web-${name}.png`);
    await (await page.$("#screen")).screenshot({ path: shot });
    assert.fail(`${name}: never on the canvas (${differing} pixels differed last; the page: ${shot})`);
  }
}

// Types the characters of `keys` as key presses (Tab, Enter and Esc by name).
export async function typeKeys(page, keys) {
  for (const key of keys) {
    const name = { "\t": "Tab", "\r": "Enter", "\x1b": "Escape" }[key];
    await page.keyboard.press(name || key);
  }
}
