// The page's side of a class (class_pupil.js) under node, against a scripted server: the records'
// fields as the server's door reads them, the name checked before anything is sent, and the
// outbox's rules: one request at a time, oldest first, a record kept and sent again with the
// same number after a failure, a new session for the same records after a 403, the wait that a
// 429 asks for, a refused record dropped, and what an earlier page left in the storage sent.
//
// Environment: WEB_PAGE_DIRECTORY (the built page).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";
import { PAGE_DIRECTORY } from "./browser.mjs";

const SOURCE = readFileSync(join(PAGE_DIRECTORY, "class_pupil.js"), "utf8");
const SESSION_A = "a".repeat(32), SESSION_B = "b".repeat(32);

// A stand-in element: what the name form does with its elements.
function element(tag) {
  const listeners = {};
  return {
    tag, children: [], listeners, value: "", className: "", textContent: "",
    append(...children) { this.children.push(...children); },
    appendChild(child) { this.children.push(child); },
    addEventListener(type, listener) { listeners[type] = listener; },
    setAttribute() {}, focus() {}, setSelectionRange() {}, remove() { this.removed = true; },
  };
}

// Runs class_pupil.js with a storage holding `stored`, and `answer(path, body)` as the server
// (a status, or [status, reply, retryAfter]); resolves to its side, the requests made, the
// storage and the name form.
// `heldElsewhere`: ids of outboxes that another open page holds, as it answers when asked.
// `full`: the storage takes nothing (full, or turned off for the site).
// `drawn`: what the page's random draws give (1 keeps every pause after a failure whole); `pauses`
// is told every timer's delay that the page asks for.
function load({ stored = {}, answer, heldElsewhere = null, full = false, drawn = 1,
                pauses = [] }) {
  const storage = new Map(Object.entries(stored));
  const requests = [];
  const localStorage = {
    get length() { return storage.size; },
    key: (i) => [...storage.keys()][i] ?? null,
    getItem: (key) => (storage.has(key) ? storage.get(key) : null),
    setItem: (key, value) => {
      if (full) throw new Error("QuotaExceededError");
      storage.set(key, String(value));
    },
    removeItem: (key) => storage.delete(key),
  };
  const fetch = async (path, { body }) => {
    requests.push(`${path} ${body}`);
    const given = await answer(path, body, requests.length);
    const [status, reply = {}, retryAfter = null] = Array.isArray(given) ? given : [given];
    if (status === 0) throw new TypeError("network error");
    return { status, json: async () => reply,
             headers: { get: (name) => (name === "Retry-After" ? retryAfter : null) } };
  };
  const head = element("head");
  const tab = new Map();
  const sessionStorage = {
    getItem: (key) => (tab.has(key) ? tab.get(key) : null),
    setItem: (key, value) => tab.set(key, String(value)),
    removeItem: (key) => tab.delete(key),
  };
  const context = {
    localStorage, sessionStorage, fetch, AbortController, clearTimeout, console: { warn() {} },
    setTimeout: (callback, delay, ...rest) => {
      pauses.push(delay);
      return setTimeout(callback, delay, ...rest);
    },
    Math: Object.assign(Object.create(Math), { random: () => drawn }),
    addEventListener() {},
    document: { head, createElement: element, addEventListener() {}, visibilityState: "visible" },
  };
  if (heldElsewhere) {
    context.BroadcastChannel = class {
      postMessage(data) {
        if (heldElsewhere.includes(data.ask)) {
          setTimeout(() => this.onmessage({ data: { held: data.ask } }), 5);
        }
      }
    };
  }
  vm.createContext(context);
  vm.runInContext(SOURCE, context);
  const pupilClass = vm.runInContext("LogicTrainerClass", context);
  const box = element("div");
  let given = false;
  pupilClass.begin(box, () => { given = true; });
  const form = box.children[0];
  const field = form.children.find((child) => child.tag === "input");
  const hint = form.children.find((child) => child.tag === "p");
  return {
    pupilClass, requests, storage, form, field, hint, given: () => given,
    submit(name) {
      field.value = name;
      form.listeners.submit({ preventDefault() {} });
    },
  };
}

async function until(condition, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((done) => setTimeout(done, 5));
  }
}

const answerRecord = (run, exercise, answer, expected, milliseconds, early = 0) =>
  ({ kind: "answer", run, exercise, stage: Math.floor((exercise - 1) / 6) + 1, answer, expected,
     right: answer === expected, milliseconds, early, percent: 0, mark: 0 });

test("the records' fields are those the lab computer's client writes, as the server reads them",
     () => {
  const { pupilClass } = load({ answer: () => 200 });
  const cases = [
    [answerRecord(7, 13, "10", "11", 3500, 2),
     "run=7&kind=answer&exercise=13&stage=3&answer=10&expected=11&right=0&seconds=3.500&early=2"],
    [answerRecord(1, 24, "110", "110", 12034),
     "run=1&kind=answer&exercise=24&stage=4&answer=110&expected=110&right=1&seconds=12.034&" +
     "early=0"],
    [answerRecord(1, 1, "0", "0", 59), "run=1&kind=answer&exercise=1&stage=1&answer=0&" +
     "expected=0&right=1&seconds=0.059&early=0"],
    [{ kind: "results", run: 4, percent: 91, mark: 4 }, "run=4&kind=results&percent=91&mark=4"],
    [{ kind: "results", run: 10, percent: 0, mark: 0 }, "run=10&kind=results&percent=0&mark=0"],
    [{ kind: "leaving", run: 13 }, "run=13&kind=leaving"],
  ];
  for (const [record, fields] of cases) assert.equal(pupilClass.fields(record), fields);
});

test("a name is 1 to 40 letters of any script, digits, spaces, hyphens and dots; any other is " +
     "refused on the page and nothing is sent", async () => {
  for (const name of ["", "   ", "Маша!", "<b>x</b>", "a".repeat(41), "- . -", "Ann\tLee"]) {
    const page = load({ answer: () => 200 });
    page.submit(name);
    assert.equal(page.given(), false, name);
    assert.equal(page.hint.className, "wrong", name);
    assert.equal(page.form.removed, undefined, name);
    await new Promise((done) => setTimeout(done, 20));
    assert.deepEqual(page.requests, [], name);
  }
  for (const [name, sent] of [["Маша Иванова-Петрова", "Маша Иванова-Петрова"],
                              ["  Li W. 2  ", "Li W. 2"], ["Ω".repeat(40), "Ω".repeat(40)],
                              ["Σωκράτης", "Σωκράτης"], ["7", "7"]]) {
    const page = load({ answer: () => [200, { session: SESSION_A }] });
    page.submit(name);
    assert.equal(page.given(), true, name);
    await until(() => page.requests.length === 1);
    assert.deepEqual(page.requests, [`/class/join name=${encodeURIComponent(sent)}`]);
    assert.equal(page.storage.get("logic-trainer-pupil"), JSON.stringify(sent));
  }
});

test("the name kept from the last lesson is in the field", () => {
  const page = load({ stored: { "logic-trainer-pupil": JSON.stringify("Пётр") }, answer: () => 200 });
  assert.equal(page.field.value, "Пётр");
});

test("a record is sent again with its number after a failure, the same records go with a new " +
     "session after a 403, a 429's wait is kept, a refused record is dropped", async () => {
  // The server's answers in turn, for each request.
  const script = [
    [200, { session: SESSION_A }],      // join
    0,                                  // record 1: the network fails
    500,                                // record 1: the server fails
    200,                                // record 1
    403,                                // record 2: the session is unknown
    [200, { session: SESSION_B }],      // join again
    [429, {}, "1"],                     // record 2: too many
    400,                                // record 2: refused
    200,                                // record 3
  ];
  const times = [];
  const page = load({ answer: (path, body, count) => {
    times.push(Date.now());
    return script[count - 1] ?? 200;
  } });
  page.submit("Ника");
  page.pupilClass.record(answerRecord(1, 1, "0", "0", 1000));
  page.pupilClass.record(answerRecord(1, 2, "1", "0", 2000));
  page.pupilClass.record({ kind: "results", run: 1, percent: 95, mark: 5 });
  assert.equal(page.pupilClass.waiting(), 3);
  await until(() => page.pupilClass.waiting() === 0);
  const answer = (exercise, typed, seconds) => `run=1&kind=answer&exercise=${exercise}&stage=1&` +
    `answer=${typed}&expected=0&right=${typed === "0" ? 1 : 0}&seconds=${seconds}&early=0`;
  assert.deepEqual(page.requests, [
    "/class/join name=%D0%9D%D0%B8%D0%BA%D0%B0",
    `/class/record session=${SESSION_A}&sequence=1&${answer(1, "0", "1.000")}`,
    `/class/record session=${SESSION_A}&sequence=1&${answer(1, "0", "1.000")}`,
    `/class/record session=${SESSION_A}&sequence=1&${answer(1, "0", "1.000")}`,
    `/class/record session=${SESSION_A}&sequence=2&${answer(2, "1", "2.000")}`,
    "/class/join name=%D0%9D%D0%B8%D0%BA%D0%B0",
    `/class/record session=${SESSION_B}&sequence=2&${answer(2, "1", "2.000")}`,
    `/class/record session=${SESSION_B}&sequence=2&${answer(2, "1", "2.000")}`,
    `/class/record session=${SESSION_B}&sequence=3&run=1&kind=results&percent=95&mark=5`,
  ]);
  // The pauses after the failures (250 ms, then 500 ms) and the second that the 429 asked for.
  assert.ok(times[2] - times[1] >= 240, `${times[2] - times[1]} ms after the first failure`);
  assert.ok(times[3] - times[2] >= 490, `${times[3] - times[2]} ms after the second failure`);
  assert.ok(times[7] - times[6] >= 990, `${times[7] - times[6]} ms after the 429`);
  assert.deepEqual({ ...page.pupilClass.state }, { confirmed: 2, refused: 1, requests: 9 });
});

test("the pauses after failures are shortened by a random part of up to a half, so that a class " +
     "whose server went away does not come back at one moment", async () => {
  for (const [drawn, expected] of [[0, [125, 250, 500]], [0.5, [187.5, 375, 750]],
                                   [1, [250, 500, 1000]]]) {
    const pauses = [];
    // The join, then three failed tries of the record, then it is confirmed.
    const script = [[200, { session: SESSION_A }], 0, 0, 0, 200];
    const page = load({ drawn, pauses, answer: (path, body, count) => script[count - 1] ?? 200 });
    page.submit("Ника");
    page.pupilClass.record(answerRecord(1, 1, "0", "0", 1000));
    await until(() => page.pupilClass.waiting() === 0);
    assert.deepEqual(pauses.filter((delay) => delay >= 100 && delay < 5000), expected,
                     `drawn ${drawn}`);
  }
});

test("what earlier pages left unsent is sent with their own sessions, and their outboxes go once " +
     "empty; the records of this page stay stored until confirmed", async () => {
  const left = { id: "old", name: "Ника", session: SESSION_B, sequence: 8,
                 queue: [[7, "run=2&kind=leaving"], [8, "run=3&kind=leaving"]] };
  const empty = { id: "empty", name: "Ника", session: SESSION_A, sequence: 3, queue: [] };
  let open = true;
  const page = load({
    stored: { "logic-trainer-class-outbox old": JSON.stringify(left),
              "logic-trainer-class-outbox empty": JSON.stringify(empty) },
    answer: (path) => (path === "/class/join" ? [200, { session: SESSION_A }] : open ? 200 : 0),
  });
  assert.equal(page.storage.has("logic-trainer-class-outbox empty"), false);
  await until(() => page.requests.length === 2);
  assert.deepEqual(page.requests, [`/class/record session=${SESSION_B}&sequence=7&run=2&kind=leaving`,
                                   `/class/record session=${SESSION_B}&sequence=8&run=3&kind=leaving`]);
  await until(() => !page.storage.has("logic-trainer-class-outbox old"));

  open = false;
  page.submit("Ника");
  page.pupilClass.record({ kind: "leaving", run: 1 });
  await until(() => page.requests.length >= 4);
  const stored = [...page.storage.entries()].filter(([key]) => key.startsWith("logic-trainer-class-"));
  assert.equal(stored.length, 1);
  assert.deepEqual(JSON.parse(stored[0][1]).queue, [[1, "run=1&kind=leaving"]]);
  open = true;
  await until(() => page.pupilClass.waiting() === 0);
  assert.deepEqual(JSON.parse(page.storage.get(stored[0][0])).queue, []);
});

test("an outbox that another open page holds is left to it; one that no page holds is taken up",
     async () => {
  const outbox = (id, session) => JSON.stringify({ id, name: "Ника", session, sequence: 1,
                                                   queue: [[1, "run=1&kind=leaving"]] });
  const page = load({
    stored: { "logic-trainer-class-outbox open": outbox("open", SESSION_A),
              "logic-trainer-class-outbox closed": outbox("closed", SESSION_B) },
    heldElsewhere: ["open"],
    answer: () => 200,
  });
  await until(() => page.pupilClass.settled());
  await until(() => page.requests.length === 1);
  await new Promise((done) => setTimeout(done, 300));
  assert.deepEqual(page.requests, [`/class/record session=${SESSION_B}&sequence=1&run=1&kind=leaving`]);
  assert.equal(page.storage.has("logic-trainer-class-outbox open"), true);
  assert.equal(page.storage.has("logic-trainer-class-outbox closed"), false);
});

test("with a storage that takes nothing the records are kept in memory and sent, and the drill's " +
     "calls throw nothing", async () => {
  const page = load({ full: true, answer: (path) => (path === "/class/join"
    ? [200, { session: SESSION_A }] : 200) });
  page.submit("Ника");
  assert.equal(page.given(), true);
  assert.doesNotThrow(() => page.pupilClass.record({ kind: "leaving", run: 1 }));
  assert.doesNotThrow(() => page.pupilClass.record(null));
  await until(() => page.pupilClass.state.confirmed === 1);
  assert.deepEqual(page.requests.slice(-1),
                   [`/class/record session=${SESSION_A}&sequence=1&run=1&kind=leaving`]);
  assert.equal(page.storage.size, 0);
});
