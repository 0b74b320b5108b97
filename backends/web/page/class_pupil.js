// The pupil's side of a class, on a page that a class server served (page.js loads it only there):
// the pupil's name asked for before the start control, the class joined, and the drill's records
// sent as they come. The name field has the focus, Enter confirms, and the browser keeps the name
// for the next lesson. Each record is kept in the browser's storage until the server confirms it
// and sent again until then, oldest first, so that a network that drops, a laptop that sleeps, a
// server that restarts or a page that is closed loses none (what is left is sent when the page
// opens again); the server counts a record once by its session and number, however often it
// comes. The drill never waits for any of it: a record is stored and the sending goes on beside.
// A page reloaded in its tab, in the same lesson and with the same name, goes on in the session
// it had, its runs counted on from those it sent, so that the teacher sees one pupil; a tab
// copied from it (which copies its session storage) starts a session of its own.
//
// The server's side: POST /class/join (name=...) gives a session; POST /class/record (session,
// sequence and the record's fields) answers 200 once the record is written, 400 for a record it
// will never take, 403 for a session it does not know (join again, the same records), 429 with
// Retry-After when asked too often.
var LogicTrainerClass = (function () {
  "use strict";
  const NAME_KEY = "logic-trainer-pupil";
  const OUTBOX_KEY = "logic-trainer-class-outbox ";  // and the outbox's own id
  const TAB_KEY = "logic-trainer-class-tab";  // in the tab's session storage: its outbox's id
  const FIRST_PAUSE = 250, LONGEST_PAUSE = 4000;  // after a failure, doubled up to the longest
  const REQUEST_MILLISECONDS = 10000;  // a request with no answer by then counts as failed
  const MAX_NAME_CHARACTERS = 40;
  // How long the other pages of the origin have to say that they hold an outbox left in the
  // storage (they answer within milliseconds) before this page takes it up.
  const ASK_MILLISECONDS = 300;

  // The outboxes: this page's, and those that earlier pages of this origin left unsent. Each is
  // { id, name, session, lesson, sequence (the last given), lastRun, queue: [[sequence, fields],
  // ...] }.
  const outboxes = [];
  let outbox = null;
  let lesson = null;           // the lesson that the server holds now (GET /class/hello)
  let earlier = null;          // the outbox this tab had before it was reloaded
  const held = new Set();      // ids of outboxes that other pages hold (a copied tab, a second one)
  let asked = false;           // the other pages have had their time to answer
  let channel = null;          // to the other pages of this origin
  const state = { confirmed: 0, refused: 0, requests: 0 };  // for the tests

  // --- Storage: any failure (storage turned off or full) leaves the records in memory ---
  function load(key, fallback) {
    try {
      const text = localStorage.getItem(key);
      return text === null ? fallback : JSON.parse(text);
    } catch (error) {
      return fallback;
    }
  }

  // Into the origin's storage, or the tab's (`tab`).
  function store(key, value, tab = false) {
    try {
      const storage = tab ? sessionStorage : localStorage;
      if (value === null) {
        storage.removeItem(key);
      } else {
        storage.setItem(key, JSON.stringify(value));
      }
    } catch (error) {
      console.warn(String(error));
    }
  }

  function tabOutbox() {
    try {
      return JSON.parse(sessionStorage.getItem(TAB_KEY));
    } catch (error) {
      return null;
    }
  }

  function save(box) {
    store(OUTBOX_KEY + box.id, box.queue.length || box === outbox ? box : null);
  }

  function leftOutboxes() {
    const left = [];
    try {
      for (let i = 0; i < localStorage.length; ++i) {
        const key = localStorage.key(i);
        if (key.startsWith(OUTBOX_KEY)) left.push(key);
      }
    } catch (error) {
      return [];
    }
    return left.map((key) => load(key, null)).filter((box) => box && Array.isArray(box.queue));
  }

  // --- The name: 1 to 40 letters of any script, digits, spaces, hyphens and dots, with a letter
  // or a digit among them (the server takes no other). ---
  function validName(name) {
    return [...name].length <= MAX_NAME_CHARACTERS && /^[\p{L}0-9 .-]+$/u.test(name) &&
      /[\p{L}0-9]/u.test(name);
  }

  function nameForm(box, done) {
    const style = document.createElement("style");
    style.textContent = `
      #pupil { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%);
               width: min(26em, 90%); color: #fff; font: 22px/1.3 sans-serif; text-align: center; }
      #pupil label { display: block; margin-bottom: 0.4em; }
      #pupil input { box-sizing: border-box; width: 100%; padding: 0.3em 0.5em; font: inherit;
                     color: #fff; background: #111; border: 2px solid #aaa; border-radius: 0.3em;
                     -webkit-user-select: text; user-select: text; }
      #pupil input:focus { border-color: #fff; outline: none; }
      #pupil p { margin: 0.5em 0 0; color: #aaa; font-size: 16px; }
      #pupil p.wrong { color: #ff5; }`;
    document.head.appendChild(style);
    const form = document.createElement("form");
    form.id = "pupil";
    form.noValidate = true;
    const label = document.createElement("label");
    label.htmlFor = "pupil-name";
    label.textContent = "Твоё имя и фамилия:";
    const field = document.createElement("input");
    field.id = "pupil-name";
    field.type = "text";
    field.autocomplete = "name";
    field.spellcheck = false;
    field.enterKeyHint = "done";
    field.value = load(NAME_KEY, "") || "";
    const hint = document.createElement("p");
    hint.id = "pupil-hint";
    hint.setAttribute("role", "status");
    const usual = "Под этим именем учитель увидит твои ответы. Enter — готово.";
    hint.textContent = usual;
    form.append(label, field, hint);
    form.addEventListener("click", (event) => event.stopPropagation());
    form.addEventListener("input", () => {
      hint.textContent = usual;
      hint.className = "";
    });
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const name = field.value.trim();
      if (!validName(name)) {
        hint.textContent = "Имя — от 1 до 40 букв, цифр, пробелов, дефисов и точек.";
        hint.className = "wrong";
        field.focus();
        return;
      }
      store(NAME_KEY, name);
      form.remove();
      open(name);
      done();
    });
    box.appendChild(form);
    field.focus();
    field.setSelectionRange(field.value.length, field.value.length);
  }

  // This page's outbox, for the pupil's name: the tab's earlier one when it may go on (the same
  // name and lesson, held by no other page), else a new one, joined at once in the background.
  function open(name) {
    if (earlier && channel && !held.has(earlier.id) && earlier.name === name && earlier.session &&
        lesson !== null && earlier.lesson === lesson) {
      outbox = earlier;
      outbox.runsBefore = outbox.lastRun || 0;
      if (!outboxes.includes(outbox)) outboxes.unshift(outbox);
    } else {
      if (earlier && !earlier.queue.length) store(OUTBOX_KEY + earlier.id, null);
      const id = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2, 10);
      outbox = { id, name, session: null, lesson: null, sequence: 0, lastRun: 0, runsBefore: 0,
                 queue: [] };
      outboxes.unshift(outbox);
    }
    earlier = null;
    save(outbox);
    store(TAB_KEY, outbox.id, true);
    pump();
  }

  // --- Sending: one request at a time, the oldest record first. ---
  async function post(path, body) {
    ++state.requests;
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), REQUEST_MILLISECONDS);
    try {
      const response = await fetch(path, {
        method: "POST", body, cache: "no-store", keepalive: true, signal: abort.signal,
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
      });
      const reply = await response.json().catch(() => ({}));
      return { status: response.status, reply,
               retryAfter: Number(response.headers.get("Retry-After")) || 1 };
    } catch (error) {
      return { status: 0, reply: {}, retryAfter: 0 };
    } finally {
      clearTimeout(timer);
    }
  }

  // The pause after a failure, shortened by a random part of up to a half, so that a class whose
  // server went away does not come back at one moment.
  let pause = 0;
  function failed() {
    pause = pause ? Math.min(2 * pause, LONGEST_PAUSE) : FIRST_PAUSE;
    return pause * (0.5 + 0.5 * Math.random());
  }

  // One request for `box`; the milliseconds to wait before the next.
  async function step(box) {
    if (!box.session) {
      const { status, reply, retryAfter } = await post("/class/join",
                                                       "name=" + encodeURIComponent(box.name));
      if (status === 200 && reply.session) {
        box.session = reply.session;
        box.lesson = reply.lesson;
        save(box);
        pause = 0;
        return 0;
      }
      if (status === 400) {
        // A name this server never takes: nothing of it can be recorded.
        console.warn("Логические элементы: класс не принял имя:", reply.error);
        state.refused += box.queue.length;
        box.queue = [];
        box.refused = true;
        save(box);
        return 0;
      }
      return status === 429 ? 1000 * retryAfter : failed();
    }
    const [sequence, fields] = box.queue[0];
    const { status, reply, retryAfter } = await post(
      "/class/record", `session=${box.session}&sequence=${sequence}&${fields}`);
    if (status === 200 || status === 400 || status === 413) {
      if (status === 200) {
        ++state.confirmed;
        box.rejoined = false;
        pause = 0;
      } else {
        console.warn("Логические элементы: класс не принял запись:", reply.error);
        ++state.refused;
      }
      box.queue.shift();
      save(box);
      return 0;
    }
    if (status === 403) {
      // The server does not know the session (its records were deleted): a new one for the same
      // records; a second refusal before any record is confirmed waits as a failure does.
      box.session = null;
      save(box);
      if (box.rejoined) return failed();
      box.rejoined = true;
      return 0;
    }
    return status === 429 ? 1000 * retryAfter : failed();
  }

  // An outbox has a request due while it keeps records, and this page's until it has joined: the
  // teacher sees the pupil as soon as the name is given.
  function due(box) {
    return box.queue.length > 0 || (box === outbox && !box.session && !box.refused);
  }

  let pumping = false, waiting = null;
  async function pump() {
    if (pumping) return;
    pumping = true;
    try {
      for (;;) {
        const box = outboxes.find(due);
        if (!box) break;
        const wait = await step(box);
        if (wait > 0) {
          await new Promise((done) => {
            const timer = setTimeout(() => { waiting = null; done(); }, wait);
            waiting = () => { clearTimeout(timer); waiting = null; done(); };
          });
        }
      }
    } finally {
      pumping = false;
    }
  }

  // The network is back, or the page is seen again (a laptop that woke): try at once.
  function nudge() {
    pause = 0;
    if (waiting) waiting();
    pump();
  }

  // --- The page's side ---
  // Asks for the name in `box`; `done` once it is given. Sends what earlier pages left.
  function begin(box, done) {
    const tabId = tabOutbox();
    const left = [];
    for (const each of leftOutboxes()) {
      if (each.id === tabId) earlier = each;
      if (each.queue.length) {
        left.push(each);
      } else if (each !== earlier) {
        store(OUTBOX_KEY + each.id, null);
      }
    }
    // A page that holds an outbox that another asks for says so, and keeps sending it itself;
    // those that no page holds are taken up here. With no way to ask, the tab's earlier outbox
    // does not go on, and the others are taken up at once (the server counts a record that two
    // pages send once).
    const takeUp = () => {
      asked = true;
      for (const each of left) {
        if (!held.has(each.id) && !outboxes.includes(each)) outboxes.push(each);
      }
      pump();
    };
    if (typeof BroadcastChannel === "function") {
      channel = new BroadcastChannel("logic-trainer-class");
      channel.onmessage = ({ data }) => {
        if (outbox && data.ask === outbox.id) channel.postMessage({ held: outbox.id });
        if (data.held) held.add(data.held);
      };
      for (const each of earlier && !left.includes(earlier) ? [earlier, ...left] : left) {
        channel.postMessage({ ask: each.id });
      }
      setTimeout(takeUp, ASK_MILLISECONDS);
    } else {
      takeUp();
    }
    if (earlier) {
      fetch("/class/hello", { cache: "no-store" }).then((response) => response.json())
        .then((reply) => { lesson = reply.lesson; }, () => {});
    }
    addEventListener("online", nudge);
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible") nudge();
    });
    nameForm(box, done);
    pump();
  }

  // A record of the drill (web_main.cpp) as the form fields that the server reads, in the order
  // that the lab computer's client writes them (app/class_client.cpp).
  function fields(r) {
    const head = `run=${r.run}&kind=${r.kind}`;
    if (r.kind === "results") return `${head}&percent=${r.percent}&mark=${r.mark}`;
    if (r.kind !== "answer") return head;
    const seconds = `${Math.floor(r.milliseconds / 1000)}.` +
      String(r.milliseconds % 1000).padStart(3, "0");
    return `${head}&exercise=${r.exercise}&stage=${r.stage}&answer=${r.answer}` +
      `&expected=${r.expected}&right=${r.right ? 1 : 0}&seconds=${seconds}&early=${r.early}`;
  }

  // A record of the drill: numbered, stored, and sent when its turn comes.
  // Called from the drill's program: whatever happens here, it returns at once and throws nothing.
  function record(drillRecord) {
    try {
      if (!outbox || outbox.refused) return;
      const run = drillRecord.run + (outbox.runsBefore || 0);
      outbox.lastRun = Math.max(outbox.lastRun || 0, run);
      outbox.queue.push([++outbox.sequence, fields({ ...drillRecord, run })]);
      save(outbox);
      setTimeout(pump, 0);
    } catch (error) {
      console.warn(String(error));
    }
  }

  return {
    begin, record, fields, state,
    waiting: () => outboxes.reduce((sum, box) => sum + box.queue.length, 0),
    session: () => outbox && outbox.session,
    // Whether the other pages have answered, and the lesson is known where the tab had an
    // outbox before (a reloaded page).
    settled: () => asked && (!earlier || lesson !== null),
  };
})();
