// WebKitGTK for the browser tests: Debian's WebKitWebDriver (W3C WebDriver) driving its
// MiniBrowser on a private virtual X server, behind the few calls of puppeteer's pages that the
// tests make (goto, evaluate, waitForFunction, click, keyboard.press, mouse.click, screenshot), and
// the window that a click opens.
// WebDriver has no script that runs before the page's own: the test server puts such a script
// into the page it serves (browser.mjs).
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { writeFileSync } from "node:fs";

export const MINIBROWSER = process.env.MINIBROWSER ||
  "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// W3C key values of the keys the tests press by name.
const KEYS = { Space: " ", Enter: "\uE007", Tab: "\uE004", Escape: "\uE00C", Alt: "\uE00A",
               AltLeft: "\uE00A", Shift: "\uE008", Control: "\uE009" };

// WebKitWebDriver now and then loses the page's answer to the script it runs for a command: it
// answers "unknown error" with "Could not parse element info" or "Could not parse script result"
// (the browser's reply was not the JSON it expects). It came a few times in the suite's runs, each
// time in a browser started a moment before, and never in 67,000 commands to one page nor in 340
// fresh starts in a row. Finding an element and the tests' scripts (they read the page's state or
// set a watch that a second run sets the same way) are then asked once more.
function lostAnswer(path, value) {
  return /^\/(element|elements|execute\/(sync|async))$/.test(path) &&
    value?.error === "unknown error" && /^Could not (parse|retrieve) /.test(value?.message || "");
}

class WebDriverSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async call(method, path, body) {
    for (let attempt = 1; ; ++attempt) {
      const response = await fetch(`${this.base}/session/${this.id}${path}`, {
        method, headers: { "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const answer = await response.json();
      if (response.ok) return answer.value;
      const error = `WebDriver ${path}: ${JSON.stringify(answer.value)}`;
      if (attempt > 1 || !lostAnswer(path, answer.value)) throw new Error(error);
      console.error(`${error}; asked once more`);
      await new Promise((done) => setTimeout(done, 100));
    }
  }
}

class WebDriverPage {
  constructor(session) {
    this.session = session;
    this.keyboard = {
      press: async (name) => {
        const value = KEYS[name] || name;
        await this.actions([{ type: "key", id: "keyboard",
                              actions: [{ type: "keyDown", value }, { type: "keyUp", value }] }]);
      },
      down: (name) => this.actions([{ type: "key", id: "keyboard",
                                      actions: [{ type: "keyDown", value: KEYS[name] || name }] }]),
      up: (name) => this.actions([{ type: "key", id: "keyboard",
                                    actions: [{ type: "keyUp", value: KEYS[name] || name }] }]),
    };
    this.mouse = {
      click: async (x, y, { count = 1 } = {}) => {
        const actions = [{ type: "pointerMove", x: Math.round(x), y: Math.round(y),
                           origin: "viewport" }];
        for (let i = 0; i < count; ++i) {
          actions.push({ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
        }
        await this.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
                              actions }]);
      },
    };
  }

  on() { /* WebDriver reports no page errors or console messages */ }

  async actions(actions) {
    await this.session.call("POST", "/actions", { actions });
    await this.session.call("DELETE", "/actions");
  }

  async goto(url) {
    await this.session.call("POST", "/url", { url });
  }

  // Runs `fn` (a function or an expression's source) in the page with `args`; its value (awaited)
  // comes back as JSON.
  async evaluate(fn, ...args) {
    const body = typeof fn === "function" ? `(${fn}).apply(null, args)` : `(${fn})`;
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.from(arguments).slice(0, -1);
      Promise.resolve().then(() => ${body}).then(
        (value) => done({ value: value === undefined ? null : value }),
        (error) => done({ error: String(error && error.stack || error) }));`;
    const answer = await this.session.call("POST", "/execute/async", { script, args });
    if (answer.error) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  }

  async waitForFunction(fn, { timeout = 30000, polling = 50 } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out waiting for ${String(fn).slice(0, 80)}`);
      await new Promise((done) => setTimeout(done, polling));
    }
  }

  async $(selector) {
    const found = await this.session.call("POST", "/element",
                                          { using: "css selector", value: selector });
    const element = Object.values(found)[0];
    const page = this;
    return {
      click: () => page.session.call("POST", `/element/${element}/click`, {}),
      boundingBox: () => page.evaluate((s) => {
        const rect = document.querySelector(s).getBoundingClientRect();
        return { x: rect.x, y: rect.y, width: rect.width, height: rect.height };
      }, selector),
      screenshot: async ({ path }) => {
        const png = await page.session.call("GET", `/element/${element}/screenshot`);
        writeFileSync(path, Buffer.from(png, "base64"));
      },
    };
  }

  async click(selector) {
    await (await this.$(selector)).click();
  }

  async screenshot({ path }) {
    writeFileSync(path, Buffer.from(await this.screenshotBase64(), "base64"));
  }

  screenshotBase64() {
    return this.session.call("GET", "/screenshot");
  }

  async setViewport({ width, height }) {
    await this.session.call("POST", "/window/rect", { width, height });
  }

  async bringToFront() {
    await this.session.call("POST", "/window", { handle: this.handle });
  }
}

// Starts WebKitWebDriver on a virtual X server of its own and opens a session; resolves to an
// object with newPage() and close() like puppeteer's browser. `env`: more environment (the sound
// server; GDK_SCALE, a whole device pixel ratio, for which the X server's screen is made as much
// larger). `proxy`: an HTTP proxy on the loopback ("127.0.0.1:PORT") that every http address goes
// through.
export async function launchWebKit({ env = {}, proxy = null } = {}) {
  const port = await freePort();
  const scale = Number(env.GDK_SCALE || 1);
  const screen = `-screen 0 ${1400 * scale}x${1100 * scale}x24`;
  const driver = spawn("xvfb-run", ["-a", "-s", screen, "WebKitWebDriver",
                                    `--port=${port}`, "--host=127.0.0.1"],
                       { env: { ...process.env, ...env }, detached: true, stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  let session = null;
  const end = Date.now() + 20000;
  while (!session) {
    try {
      const response = await fetch(`${base}/session`, {
        method: "POST", headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ capabilities: { alwaysMatch: {
          "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
          ...(proxy ? { proxy: { proxyType: "manual", httpProxy: proxy } } : {}) } } }),
      });
      const answer = await response.json();
      if (!response.ok) throw new Error(JSON.stringify(answer.value));
      session = new WebDriverSession(base, answer.value.sessionId);
    } catch (error) {
      if (Date.now() > end) {
        try { process.kill(-driver.pid); } catch { /* gone */ }
        throw new Error(`WebKitWebDriver did not start: ${error.message}`);
      }
      await new Promise((done) => setTimeout(done, 200));
    }
  }
  await session.call("POST", "/window/rect", { width: 1300, height: 1000 });
  let pages = 0;
  return {
    engine: "webkit",
    // The virtual X server's wrapper: the browser's processes are its descendants.
    pid: driver.pid,
    async newPage() {
      const page = new WebDriverPage(session);
      if (pages++ > 0) {
        const opened = await session.call("POST", "/window/new", { type: "tab" });
        page.handle = opened.handle;
        await session.call("POST", "/window", { handle: opened.handle });
      } else {
        page.handle = await session.call("GET", "/window");
      }
      return page;
    },
    // The window that `action` (a click in `page`) opens, as a page, switched to; null when none
    // opens within `timeout` milliseconds.
    async openedPage(page, action, timeout) {
      await page.bringToFront();
      const before = await session.call("GET", "/window/handles");
      await action();
      const end = Date.now() + timeout;
      for (;;) {
        const handle = (await session.call("GET", "/window/handles"))
          .find((name) => !before.includes(name));
        if (handle) {
          const opened = new WebDriverPage(session);
          opened.handle = handle;
          await opened.bringToFront();
          return opened;
        }
        if (Date.now() > end) return null;
        await new Promise((done) => setTimeout(done, 50));
      }
    },
    async close() {
      try {
        await session.call("DELETE", "");
      } catch { /* the browser is gone already */ }
      try { process.kill(-driver.pid, "SIGTERM"); } catch { /* gone */ }
    },
  };
}
