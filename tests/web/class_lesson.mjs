// A lesson in real browsers: the class server (the native build's logic-trainer-class) on the
// loopback, and pupils in Chromium, Firefox and WebKit who open its page at a host name, which
// makes no secure context (as the school's network address does not): each is asked for a name
// first (bad names refused on the page, nothing sent), then plays a scripted run with wrong
// answers in it, and every answer reaches the export once; the teacher's page in Chromium shows
// their rows and cells. A server killed with SIGKILL and started again mid-run, answers whose
// confirmation is lost on the way back, and a page closed while the server was away lose
// nothing and count nothing twice, and the drill's screens keep coming meanwhile. A pupil's page
// cannot reach the teacher's side, another session, or a record out of range. A page reloaded
// goes on in its session, a copied tab does not. The one-file page joins as the page does; the page from any other server asks nothing and sends nothing; the
// service worker (at 127.0.0.1, a secure context, where it runs) never answers the class's
// requests from its cache. The drill's sound on the class server's page, after the pupil has
// joined and while the records are sent (their confirmations lost too), matches the native voice
// and its waits return on their ticks, at the host name (the voice in buffers) and at 127.0.0.1
// (the audio worklet).
//
// The browsers reach the server only through the loopback: their host name is mapped to
// 127.0.0.1 (browser.mjs), where a gateway of this test passes each request on to the server
// (for WebKit as its HTTP proxy), can lose an answer on the way back, and puts a test's script
// first in a page asked for with ?inject=N.
//
// Environment: NATIVE_BUILD (the native build with logic-trainer-class and the reference
// screens), WEB_PAGE_DIRECTORY (the built page), WEB_ENGINES. Run alone (scripts/test.sh does):
// node --test class_lesson.mjs
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createServer, request as forwardRequest } from "node:http";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ENGINES, launch, openPage, servePage, waitUntil, PAGE_DIRECTORY } from "./browser.mjs";
import { NATIVE_BUILD, loadReference, watchCanvas, expectScreen, typeKeys } from "./screens.mjs";
import { recordSound, checkSoundOfRun, pictureSizedForWebKit, WAIT_BOUND, TIMED } from "./sound.mjs";

const HOST = "lesson.school.test";
// The right outputs of the exercises, cell by cell, worked out from their circuits.
const RIGHT = ["0", "0", "1", "1", "0", "1", "0", "1", "0", "0", "1", "1",
               "11", "01", "01", "01", "10", "10", "100", "101", "101", "001", "001", "110"];
// The scripted run: these exercises answered wrong (the last cell flipped), the rest right.
const WRONG = new Set([3, 14, 20]);
// Three wrong of 24: 87 percent (rounded down), the mark 4.
const RUN_PERCENT = "87", RUN_MARK = "4";
const PUPILS = { chromium: "Маша Иванова-Петрова", firefox: "Пётр Л. Смирнов", webkit: "Li Wei 2" };

let data, classServer, gateway, loaded;

// --- The class server, started again on the same port and data after a kill ---
async function startServer(port = 0) {
  const child = spawn(join(NATIVE_BUILD, "logic-trainer-class"),
                      ["--port", String(port), "--listen", "127.0.0.1", "--data", data,
                       "--page", PAGE_DIRECTORY],
                      { stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  child.stdout.on("data", (chunk) => { output += chunk; });
  await waitUntil(() => /^teacher: /m.test(output), 10000);
  return { child, port: Number(output.match(/^pupils: http:\/\/127\.0\.0\.1:(\d+)\//m)[1]),
           teacherUrl: output.match(/^teacher: (\S+)/m)[1] };
}

function killServer(signal = "SIGKILL") {
  const gone = new Promise((done) => classServer.child.once("exit", done));
  classServer.child.kill(signal);
  return gone;
}

// --- The gateway: every request passed on to the class server as it came (in absolute form too,
// as a proxy gets it), its answer passed back. While `lose` is above 0, the answer to a record
// that the server confirmed is dropped and the connection cut, as a network that fails at the
// wrong moment does. A server that is down: the connection cut. ---
function startGateway() {
  const state = { lose: 0, lost: 0, requests: [] };
  const scripts = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://gateway");
    state.requests.push(`${request.method} ${url.pathname}`);
    const injected = url.searchParams.get("inject");
    url.searchParams.delete("inject");
    const headers = { ...request.headers };
    // A page to be changed comes as it is, not compressed.
    if (injected !== null) delete headers["accept-encoding"];
    const forward = forwardRequest({ host: "127.0.0.1", port: classServer.port,
                                     method: request.method, path: url.pathname + url.search,
                                     headers }, (answer) => {
      if (url.pathname === "/class/record" && answer.statusCode === 200 && state.lose > 0) {
        --state.lose;
        ++state.lost;
        answer.resume();
        answer.on("end", () => response.socket.destroy());
        return;
      }
      if (injected !== null && /^text\/html/.test(answer.headers["content-type"] || "")) {
        const chunks = [];
        answer.on("data", (chunk) => chunks.push(chunk));
        answer.on("end", () => {
          const body = Buffer.from(Buffer.concat(chunks).toString("utf8").replace(
            "<head>", `<head><script>${scripts[Number(injected)]}</script>`));
          response.writeHead(answer.statusCode,
                             { ...answer.headers, "content-length": body.length });
          response.end(body);
        });
        return;
      }
      response.writeHead(answer.statusCode, answer.headers);
      answer.pipe(response);
    });
    forward.on("error", () => response.socket.destroy());
    request.pipe(forward);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done({
    state, port: server.address().port,
    // As servePage's: a page asked for with ?inject=N gets script N first in its head (the
    // scripts that a test installs before the page's own where the engine's driver cannot).
    inject: (source) => scripts.push(source) - 1,
    joins: () => state.requests.filter((line) => line === "POST /class/join").length,
    close: () => new Promise((closed) => {
      server.close(closed);
      server.closeAllConnections();
    }),
  })));
}

before(async () => {
  data = mkdtempSync(join(tmpdir(), "logic-trainer-lesson-"));
  classServer = await startServer();
  gateway = await startGateway();
  loaded = loadReference();
  // The reference's answers are the circuits' outputs.
  assert.deepEqual(loaded.reference.answers.map((keys) => keys.replace(/\t/g, "")), RIGHT);
});

after(async () => {
  const child = classServer?.child;
  if (child && child.exitCode === null && child.signalCode === null) await killServer("SIGTERM");
  await gateway?.close();
  loaded?.remove();
  if (data) rmSync(data, { recursive: true, force: true });
});

const pupilsUrl = () => `http://${HOST}:${gateway.port}/`;

function launchPupil(engine) {
  return launch({ engine, hostName: { name: HOST, proxy: `127.0.0.1:${gateway.port}` } });
}

// Types `text` into the focused element as the pupil would, letter by letter.
async function typeText(page, text) {
  if (page.keyboard.type) {
    await page.keyboard.type(text);
  } else {
    for (const character of text) await page.keyboard.press(character);
  }
}

// Opens the pupils' address (or a file of it): resolves to the page once its name field has the
// focus.
async function openPupilPage(browser, file = "") {
  const page = await browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.goto(pupilsUrl() + file);
  await page.waitForFunction(() => document.activeElement &&
    document.activeElement.id === "pupil-name", { timeout: 15000 });
  return page;
}

const nameForm = (page) => page.evaluate(() => ({
  shown: !!document.getElementById("pupil"),
  value: document.getElementById("pupil-name")?.value,
  hint: document.getElementById("pupil-hint")?.className,
  startHidden: document.getElementById("start").hidden,
  focused: document.activeElement && document.activeElement.id,
}));

async function giveName(page, name) {
  await page.evaluate(() => { document.getElementById("pupil-name").value = ""; });
  await typeText(page, name);
  await page.keyboard.press("Enter");
}

// The keys of an exercise's answer: right, or with its last cell flipped.
function answerKeys(exercise) {
  const right = loaded.reference.answers[exercise - 1];
  if (!WRONG.has(exercise)) return right;
  return right.slice(0, -1) + (right.endsWith("0") ? "1" : "0");
}

async function playExercises(page, first, last) {
  for (let exercise = first; exercise <= last; ++exercise) {
    await expectScreen(page, loaded.shots, `exercise-${String(exercise).padStart(2, "0")}`);
    await typeKeys(page, answerKeys(exercise) + "\r ");
  }
}

// Starts the drill from the start control, which has the focus, to the first exercise.
async function startDrill(page) {
  await page.waitForFunction(() => LogicTrainerPage.isReady() &&
    document.activeElement && document.activeElement.id === "start", { timeout: 15000 });
  await page.evaluate(watchCanvas);
  await typeKeys(page, " ");
  await expectScreen(page, loaded.shots, "title");
  await typeKeys(page, " ");
}

const waiting = (page) => page.evaluate(() => LogicTrainerClass.waiting());

// The export's answers of one pupil: { exercise: [rows] }, every lesson's.
async function exported(name) {
  const url = new URL(classServer.teacherUrl);
  const response = await fetch(`http://127.0.0.1:${classServer.port}/teacher/export.csv` +
                               `?key=${url.searchParams.get("key")}`);
  assert.equal(response.status, 200);
  const lines = (await response.text()).replace(/^\uFEFF/, "").trim().split("\r\n");
  const columns = lines[0].split(",");
  const byExercise = {};
  for (const line of lines.slice(1)) {
    const cells = line.match(/("[^"]*"|[^,]*)(,|$)/g).map((cell) => cell.replace(/,$/, ""));
    const row = Object.fromEntries(columns.map((column, i) => [column, cells[i]]));
    if (row.pupil !== `"${name}"`) continue;
    (byExercise[row.exercise] ||= []).push(row);
  }
  return byExercise;
}

// Each exercise of `exercises` once in the export, as it was typed.
async function expectExported(name, exercises) {
  const rows = await exported(name);
  assert.deepEqual(Object.keys(rows).map(Number).sort((a, b) => a - b), exercises, name);
  for (const exercise of exercises) {
    assert.equal(rows[exercise].length, 1, `${name}: exercise ${exercise} counted more than once`);
    const [row] = rows[exercise];
    assert.equal(row.expected, RIGHT[exercise - 1]);
    assert.equal(row.answer, answerKeys(exercise).replace(/\t/g, ""));
    assert.equal(row.right, WRONG.has(exercise) ? "0" : "1", `${name}: exercise ${exercise}`);
    assert.equal(row.stage, String(Math.floor((exercise - 1) / 6) + 1));
    assert.ok(Number(row.seconds) > 0, `${name}: exercise ${exercise} took ${row.seconds} s`);
  }
}

for (const engine of ENGINES) {
  test(`a pupil in ${engine} at a host name gives a name (bad ones refused on the page), plays ` +
       "a run with wrong answers, and every answer reaches the class once", async () => {
    const browser = await launchPupil(engine);
    try {
      const page = await openPupilPage(browser);
      assert.equal(await page.evaluate(() => window.isSecureContext), false,
                   "the page at a host name should be no secure context");
      const joinsBefore = gateway.joins();
      assert.deepEqual(await nameForm(page), { shown: true, value: "", hint: "",
                                               startHidden: true, focused: "pupil-name" });
      // Refused on the page: nothing goes to the server, the drill cannot start.
      for (const bad of ["<b>x</b>", "   ", "Маша!", "a".repeat(41), "<img src=x onerror=1>"]) {
        await giveName(page, bad);
        assert.deepEqual(await nameForm(page), { shown: true, value: bad, hint: "wrong",
                                                 startHidden: true, focused: "pupil-name" }, bad);
      }
      await page.keyboard.press(" ");
      assert.equal(await page.evaluate(() => LogicTrainerPage.isRunning()), false);
      assert.equal(gateway.joins(), joinsBefore);

      await giveName(page, PUPILS[engine]);
      await startDrill(page);
      await waitUntil(() => gateway.joins() === joinsBefore + 1, 5000);
      await playExercises(page, 1, 24);
      // The results screen (not the reference's, which has no wrong answer): its record is sent.
      await page.waitForFunction(() => LogicTrainerClass.state.confirmed === 25,
                                 { timeout: 15000 });
      await typeKeys(page, " ");
      await expectScreen(page, loaded.shots, "continue");
      await typeKeys(page, "2");
      await page.waitForFunction(() => !LogicTrainerPage.isRunning(), { timeout: 8000 });
      // 24 answers, the results and the leaving.
      await page.waitForFunction(() => LogicTrainerClass.waiting() === 0 &&
        LogicTrainerClass.state.confirmed === 26, { timeout: 10000 });
      assert.equal((await page.evaluate(() => LogicTrainerClass.state)).refused, 0);
      await expectExported(PUPILS[engine], [...Array(24).keys()].map((i) => i + 1));
      assert.equal(await page.evaluate(() => localStorage.getItem("logic-trainer-pupil")),
                   JSON.stringify(PUPILS[engine]));
    } finally {
      await browser.close();
    }
  });
}

test("the teacher's page in Chromium shows the pupils' rows: each name as text, the cells of " +
     "their answers, the percent and the mark", async () => {
  const browser = await launch({ engine: "chromium" });
  try {
    const page = await browser.newPage();
    await page.goto(classServer.teacherUrl);
    const rows = () => page.evaluate(() => [...document.querySelectorAll("#pupils tbody tr")]
      .map((row) => ({
        name: row.cells[0].textContent,
        device: row.cells[1].textContent,
        cells: [...row.cells[3].children].map((cell) => cell.className[0]).join(""),
        percent: row.cells[4].textContent,
        mark: row.cells[5].textContent,
      })));
    await waitUntil(async () => (await rows()).length === ENGINES.length, 5000);
    const cells = [...Array(24).keys()].map((i) => (WRONG.has(i + 1) ? "w" : "r")).join("");
    assert.deepEqual((await rows()).sort((a, b) => a.name.localeCompare(b.name)),
                     ENGINES.map((engine) => ({ name: PUPILS[engine], device: "компьютер", cells,
                                                percent: RUN_PERCENT, mark: RUN_MARK }))
                       .sort((a, b) => a.name.localeCompare(b.name)));
  } finally {
    await browser.close();
  }
});

test("the one-file page that a class server serves asks for the name too, and its records " +
     "arrive", async () => {
  const browser = await launchPupil("chromium");
  try {
    const scriptFetches = () => gateway.state.requests
      .filter((line) => line === "GET /class_pupil.js").length;
    const fetchedBefore = scriptFetches();
    const page = await openPupilPage(browser, "logic-trainer.html");
    assert.equal(await page.evaluate(() => typeof LogicTrainerEmbedded), "object");
    assert.equal(scriptFetches(), fetchedBefore, "the one-file page fetched class_pupil.js");
    await giveName(page, "Один Файл");
    await startDrill(page);
    await playExercises(page, 1, 2);
    await waitUntil(async () => (await waiting(page)) === 0 &&
      (await page.evaluate(() => LogicTrainerClass.state.confirmed)) === 2, 10000);
    await expectExported("Один Файл", [1, 2]);
  } finally {
    await browser.close();
  }
});

test("the page from any other server asks for no name, loads no script of the class and sends " +
     "nothing", async () => {
  const server = await servePage();
  const browser = await launch({ engine: "chromium" });
  try {
    const page = await browser.newPage();
    // The page's own requests (the service worker fetches every file of the page for its cache,
    // class_pupil.js among them).
    const requests = [];
    page.on("request", (request) => {
      if (!request.url().startsWith("data:")) requests.push(`${request.method()} ${request.url()}`);
    });
    await page.goto(server.url);
    await page.waitForFunction(() => LogicTrainerPage.isReady() &&
      document.activeElement && document.activeElement.id === "start", { timeout: 15000 });
    assert.equal(await page.evaluate(() => !!document.getElementById("pupil") ||
      typeof LogicTrainerClass !== "undefined"), false);
    await page.evaluate(watchCanvas);
    await typeKeys(page, " ");
    await expectScreen(page, loaded.shots, "title");
    await typeKeys(page, " ");
    await playExercises(page, 1, 2);
    await expectScreen(page, loaded.shots, "exercise-03");
    assert.deepEqual(requests.filter((line) => !line.startsWith(`GET ${server.url}`) ||
                                     line.endsWith("/class_pupil.js")), []);
    assert.deepEqual(server.requests.filter((path) => /^\/(class|teacher)(\/|$)/.test(path)), []);
    assert.deepEqual(await page.evaluate(() => Object.keys(localStorage)), []);
  } finally {
    await browser.close();
    await server.close();
  }
});

test("a page reloaded in its tab goes on in its session, its runs counted on, one row on the " +
     "teacher's page; a tab copied from it starts a session of its own", async () => {
  const browser = await launchPupil("chromium");
  const name = "Вера Орлова";
  try {
    const page = await openPupilPage(browser);
    await giveName(page, name);
    await startDrill(page);
    await playExercises(page, 1, 2);
    await waitUntil(async () => (await waiting(page)) === 0, 5000);
    const session = await page.evaluate(() => LogicTrainerClass.session());

    await page.reload();
    await page.waitForFunction(() => document.activeElement &&
      document.activeElement.id === "pupil-name" && LogicTrainerClass.settled(),
                               { timeout: 15000 });
    assert.equal((await nameForm(page)).value, name);
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => LogicTrainerClass.session()), session);
    await startDrill(page);
    await playExercises(page, 1, 1);
    await waitUntil(async () => (await waiting(page)) === 0, 5000);
    const rows = await exported(name);
    assert.deepEqual(Object.fromEntries(Object.entries(rows).map(
      ([exercise, list]) => [exercise, list.map((row) => row.run)])), { 1: ["1", "2"], 2: ["1"] });
    const key = new URL(classServer.teacherUrl).searchParams.get("key");
    const state = await (await fetch(`http://127.0.0.1:${classServer.port}/teacher/state` +
                                     `?key=${key}`)).json();
    assert.deepEqual(state.pupils.filter((pupil) => pupil.name === name)
      .map((pupil) => [pupil.run, pupil.cells.slice(0, 3)]), [[2, "r--"]]);

    // A copy of the tab carries its session storage: the page that holds the session says so.
    const tabId = await page.evaluate(() => sessionStorage.getItem("logic-trainer-class-tab"));
    const copy = await browser.newPage();
    await copy.evaluateOnNewDocument((id) => {
      if (!sessionStorage.getItem("logic-trainer-class-tab")) {
        sessionStorage.setItem("logic-trainer-class-tab", id);
      }
    }, tabId);
    await copy.goto(pupilsUrl());
    await copy.waitForFunction(() => document.activeElement &&
      document.activeElement.id === "pupil-name" && LogicTrainerClass.settled(),
                               { timeout: 15000 });
    await new Promise((done) => setTimeout(done, 500));
    await copy.keyboard.press("Enter");
    await copy.waitForFunction(() => !!LogicTrainerClass.session(), { timeout: 5000 });
    assert.notEqual(await copy.evaluate(() => LogicTrainerClass.session()), session);
    assert.equal(await page.evaluate(() => LogicTrainerClass.session()), session);
  } finally {
    await browser.close();
  }
});

test("the service worker keeps the page for use offline but never answers the class's or the " +
     "teacher's requests from its cache", async () => {
  const browser = await launch({ engine: "chromium" });
  try {
    const page = await browser.newPage();
    const origin = `http://127.0.0.1:${classServer.port}`;
    const key = new URL(classServer.teacherUrl).searchParams.get("key");
    await page.goto(origin + "/");
    await page.waitForFunction(() => navigator.serviceWorker.ready.then(() => true),
                               { timeout: 15000 });
    await page.reload();
    await page.waitForFunction(() => !!navigator.serviceWorker.controller, { timeout: 15000 });
    const paths = ["/class/hello", `/teacher/state?key=${key}`, `/teacher?key=${key}`];
    const statuses = (list) => page.evaluate((each) => Promise.all(each.map(
      (path) => fetch(path).then((response) => response.status, () => "failed"))), list);
    assert.deepEqual(await statuses(paths), [200, 200, 200]);
    await killServer();
    try {
      assert.deepEqual(await statuses(paths), ["failed", "failed", "failed"]);
      // The page itself comes from the cache.
      await page.reload();
      await page.waitForFunction(() => window.LogicTrainerPage && LogicTrainerPage.isReady(),
                                 { timeout: 15000 });
    } finally {
      classServer = await startServer(classServer.port);
    }
  } finally {
    await browser.close();
  }
});

test("a pupil's page cannot read the teacher's side, write for another session or out of " +
     "range: each refused, nothing changed", async () => {
  const browser = await launchPupil("chromium");
  try {
    const page = await openPupilPage(browser);
    const name = "Ира Котова";
    await giveName(page, name);
    await page.waitForFunction(() => LogicTrainerClass.session(), { timeout: 10000 });
    const before = await exported(name);
    const statuses = await page.evaluate(async (session) => {
      const post = (path, body) => fetch(path, { method: "POST", body,
        headers: { "Content-Type": "application/x-www-form-urlencoded" } }).then((r) => r.status);
      const get = (path) => fetch(path).then((r) => r.status);
      const answer = "&run=1&kind=answer&exercise=1&stage=1&answer=0&expected=0&right=1" +
        "&seconds=1.5&early=0";
      return {
        state: await get("/teacher/state"),
        exportWithoutKey: await get("/teacher/export.csv"),
        teacherWrongKey: await get("/teacher?key=" + "0".repeat(32)),
        events: await get("/teacher/events"),
        database: await get("/../class.sqlite"),
        otherSession: await post("/class/record", `session=${"a".repeat(32)}&sequence=1` + answer),
        exercise25: await post("/class/record", `session=${session}&sequence=1` +
                               answer.replace("exercise=1&", "exercise=25&")),
        wrongVerdict: await post("/class/record", `session=${session}&sequence=1` +
                                 answer.replace("right=1", "right=0")),
        tooLong: await post("/class/record", `session=${session}&sequence=1` + answer +
                            "&x=" + "0".repeat(5000)),
        badName: await post("/class/join", "name=" + encodeURIComponent("<b>x</b>")),
      };
    }, await page.evaluate(() => LogicTrainerClass.session()));
    assert.deepEqual(statuses, { state: 401, exportWithoutKey: 401, teacherWrongKey: 403,
                                 events: 401, database: 404, otherSession: 403, exercise25: 400,
                                 wrongVerdict: 400, tooLong: 413, badName: 400 });
    assert.deepEqual(await exported(name), before);
  } finally {
    await browser.close();
  }
});

test("a server killed and started again mid-run, confirmations lost on the way back and a page " +
     "closed while the server was away: every answer reaches the class once, and the drill " +
     "never waits", async () => {
  const browser = await launchPupil("chromium");
  const name = "Ника Соколова";
  try {
    let page = await openPupilPage(browser);
    await giveName(page, name);
    await startDrill(page);
    await playExercises(page, 1, 4);
    await waitUntil(async () => (await waiting(page)) === 0, 5000);

    // The server writes these two and its confirmations are lost: the page sends them again.
    gateway.state.lose = 2;
    await playExercises(page, 5, 6);
    await waitUntil(async () => (await waiting(page)) === 0, 10000);
    assert.equal(gateway.state.lost, 2);

    // Killed: the drill goes on, screen after screen, and the page keeps its records.
    await killServer();
    await playExercises(page, 7, 12);
    assert.equal(await waiting(page), 6);
    const stored = await page.evaluate(() => Object.keys(localStorage)
      .filter((key) => key.startsWith("logic-trainer-class-outbox "))
      .map((key) => JSON.parse(localStorage.getItem(key)).queue.length));
    assert.deepEqual(stored, [6]);
    classServer = await startServer(classServer.port);
    await waitUntil(async () => (await waiting(page)) === 0, 15000);

    // Killed again, two answers, and the page closed before the server is back.
    await killServer();
    await playExercises(page, 13, 14);
    await expectScreen(page, loaded.shots, "exercise-15");
    assert.equal(await waiting(page), 2);
    await page.close();
    classServer = await startServer(classServer.port);
    // Opened again: the name is remembered, and what the closed page left is sent at once.
    page = await openPupilPage(browser);
    assert.equal((await nameForm(page)).value, name);
    await waitUntil(async () => Object.keys(await exported(name)).length === 14, 15000);
    await waitUntil(async () => (await waiting(page)) === 0, 5000);
    await expectExported(name, [...Array(14).keys()].map((i) => i + 1));
  } finally {
    await browser.close();
  }
});

// The sound check of the drill's own page, on the page the class server serves once the pupil has
// joined, with the records sent (and their confirmations lost, `lose` of them) while the tunes
// play: at the host name (no secure context: the page plays its voice as buffers) and at
// 127.0.0.1 (a secure context: the audio worklet), in every engine.
const SOUND_CASES = [
  { engine: "chromium", at: "host name" },
  { engine: "firefox", at: "host name" },
  { engine: "webkit", at: "host name" },
  { engine: "chromium", at: "127.0.0.1" },
  { engine: "firefox", at: "127.0.0.1" },
  { engine: "webkit", at: "127.0.0.1" },
  { engine: "chromium", at: "host name", lose: 2 },
  { engine: "firefox", at: "host name", lose: 2 },
  { engine: "webkit", at: "127.0.0.1", lose: 2 },
].filter(({ engine }) => ENGINES.includes(engine));

for (const [index, { engine, at, lose = 0 }] of SOUND_CASES.entries()) {
  test(`a pupil in ${engine} at ${at} who has joined hears the drill's sound as the native voice ` +
       `and every wait returns within ${WAIT_BOUND} ms of its tick, while the records are sent` +
       (lose ? ` and ${lose} confirmations are lost on the way back` : ""), TIMED, async () => {
    const secure = at === "127.0.0.1";
    const browser = secure ? await launch({ engine }) : await launchPupil(engine);
    const name = `Звук ${index + 1}`;
    try {
      const url = secure ? `http://127.0.0.1:${gateway.port}/` : pupilsUrl();
      const page = await openPage(browser, url, {
        beforeLoad: `(${watchCanvas})(); (${recordSound})();`, server: gateway });
      assert.equal(await page.evaluate(() => window.isSecureContext), secure);
      await pictureSizedForWebKit(page, browser);
      await page.waitForFunction(() => document.activeElement &&
        document.activeElement.id === "pupil-name", { timeout: 15000 });
      await giveName(page, name);
      await page.waitForFunction(() => LogicTrainerClass.session() &&
        document.activeElement && document.activeElement.id === "start", { timeout: 15000 });
      const lostBefore = gateway.state.lost;
      gateway.state.lose = lose;
      await typeKeys(page, " ");
      await expectScreen(page, loaded.shots, "title");
      const lateness = await checkSoundOfRun(page, loaded);
      console.log(`${engine} at ${at}${lose ? `, ${lose} confirmations lost` : ""}: return ` +
                  `moments past their ticks: ${lateness.map((ms) => ms.toFixed(2)).join(" ")} ms`);
      // The voice took the path of its context: the worklet, else buffers.
      const paths = await page.evaluate(() => [...new Set(window.soundChunks
        .map((chunk) => (chunk.buffer ? "buffers" : "worklet")))]);
      assert.deepEqual(paths, [secure ? "worklet" : "buffers"]);
      await page.waitForFunction(() => LogicTrainerClass.waiting() === 0, { timeout: 15000 });
      assert.equal(gateway.state.lost - lostBefore, lose);
      assert.equal((await page.evaluate(() => LogicTrainerClass.state)).refused, 0);
      // Exercise 1 answered right, exercise 2 wrong, each once.
      const rows = await exported(name);
      assert.deepEqual(Object.fromEntries(Object.entries(rows).map(
        ([exercise, list]) => [exercise, list.map((row) => row.right)])), { 1: ["1"], 2: ["0"] });
    } finally {
      gateway.state.lose = 0;
      await browser.close();
    }
  });
}
