// The class server's teacher's page in Chromium: the real server on the loopback, pupils joining
// and answering over HTTP, the page's rows, cells and stuck marks, its live update within a
// second, the class's chart, names drawn as text, and the export link.
//
// Environment: NATIVE_BUILD (the native build with logic-trainer-class), WEB_PAGE_DIRECTORY.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launch, waitUntil, PAGE_DIRECTORY } from "./browser.mjs";

const NATIVE_BUILD = resolve(process.env.NATIVE_BUILD || "../../build");
// The right outputs of the exercises, cell by cell, worked out from their circuits.
const RIGHT = ["0", "0", "1", "1", "0", "1", "0", "1", "0", "0", "1", "1",
               "11", "01", "01", "01", "10", "10", "100", "101", "101", "001", "001", "110"];

let server, data, pupilsUrl, teacherUrl, browser;

before(async () => {
  data = mkdtempSync(join(tmpdir(), "logic-trainer-class-"));
  server = spawn(join(NATIVE_BUILD, "logic-trainer-class"),
                 ["--port", "0", "--listen", "127.0.0.1", "--data", data, "--page", PAGE_DIRECTORY],
                 { stdio: ["ignore", "pipe", "inherit"] });
  let output = "";
  server.stdout.on("data", (chunk) => { output += chunk; });
  await waitUntil(() => /^teacher: /m.test(output), 10000);
  pupilsUrl = output.match(/^pupils: (\S+)/m)[1];
  teacherUrl = output.match(/^teacher: (\S+)/m)[1];
  browser = await launch({ engine: "chromium" });
});

after(async () => {
  await browser?.close();
  server?.kill("SIGTERM");
  if (data) rmSync(data, { recursive: true, force: true });
});

async function post(path, fields, userAgent = "Mozilla/5.0 (X11; Linux x86_64)") {
  const response = await fetch(new URL(path, pupilsUrl), {
    method: "POST", body: new URLSearchParams(fields),
    headers: { "User-Agent": userAgent },
  });
  return { status: response.status, body: await response.json() };
}

function answerFields(session, sequence, exercise, right) {
  const expected = RIGHT[exercise - 1];
  const answer = right ? expected : expected.slice(0, -1) + (expected.endsWith("0") ? "1" : "0");
  return { session, sequence, run: 1, kind: "answer", exercise, stage: Math.floor((exercise - 1) / 6) + 1,
           answer, expected, right: right ? 1 : 0, seconds: "3.5", early: 0 };
}

// The page's rows as it shows them.
function rows(page) {
  return page.evaluate(() => [...document.querySelectorAll("#pupils tbody tr")].map((row) => ({
    name: row.cells[0].textContent,
    nameElements: row.cells[0].children.length,
    device: row.cells[1].textContent,
    exercise: row.cells[2].textContent,
    cells: [...row.cells[3].children].map((cell) => cell.className[0]).join(""),
    percent: row.cells[4].textContent,
    mark: row.cells[5].textContent,
    stuck: row.classList.contains("stuck"),
  })));
}

test("the teacher's page shows every pupil live, as text", async () => {
  const masha = (await post("/class/join", { name: "Маша Иванова-Петрова" },
                            "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X)")).body.session;
  const li = (await post("/class/join", { name: "Li W. 2" })).body.session;
  assert.equal((await post("/class/join", { name: "<b>x</b>" })).status, 400);
  for (const [sequence, exercise, right] of [[1, 1, true], [2, 2, true], [3, 3, false]]) {
    assert.equal((await post("/class/record", answerFields(masha, sequence, exercise, right))).status, 200);
  }
  await post("/class/record", answerFields(li, 1, 1, false));
  await post("/class/record", answerFields(li, 2, 2, false));

  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("requestfailed", (request) => errors.push("failed: " + request.url()));
  page.on("request", (request) => {
    if (!request.url().startsWith(new URL(pupilsUrl).origin)) errors.push("outside: " + request.url());
  });
  await page.goto(teacherUrl);
  await waitUntil(async () => (await rows(page)).length === 2, 5000);
  const shown = await rows(page);
  assert.deepEqual(shown[0], { name: "Маша Иванова-Петрова", nameElements: 0, device: "планшет",
                               exercise: "4", cells: "rrw" + "o".repeat(21), percent: "66",
                               mark: "3", stuck: false });
  assert.deepEqual(shown[1], { name: "Li W. 2", nameElements: 0, device: "компьютер",
                               exercise: "3", cells: "ww" + "o".repeat(22), percent: "0",
                               mark: "тупица", stuck: true });

  // A new answer reaches the open page within a second.
  const sent = Date.now();
  await post("/class/record", answerFields(masha, 4, 4, true));
  await waitUntil(async () => (await rows(page))[0].cells.startsWith("rrwr"), 3000);
  const delay = Date.now() - sent;
  assert.ok(delay < 1000, `the update took ${delay} ms`);

  const chart = await page.evaluate(() => ({
    bars: document.querySelectorAll("#chart svg rect.share, #chart svg rect.none").length,
    stages: document.querySelectorAll("#stages tbody tr").length,
    exportLink: document.getElementById("export").href,
    qr: document.getElementById("qr").complete && document.getElementById("qr").naturalWidth > 0,
  }));
  assert.equal(chart.bars, 24);
  assert.equal(chart.stages, 4);
  assert.match(chart.exportLink, /\/teacher\/export\.csv\?key=[0-9a-f]{32}&lesson=1$/);
  assert.ok(chart.qr, "the QR code's picture loaded");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the teacher's page is refused without its key", async () => {
  const page = await browser.newPage();
  const wrong = new URL(teacherUrl);
  wrong.searchParams.set("key", "0".repeat(32));
  assert.equal((await page.goto(wrong.href)).status(), 403);
  wrong.searchParams.delete("key");
  assert.equal((await page.goto(wrong.href)).status(), 401);
  await page.close();
});
