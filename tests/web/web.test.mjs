// The drill's web page in each engine (browser.mjs): every screen of a run on the canvas pixel for
// pixel as its reviewed picture (tests/golden/) shows it, a scripted run with right and wrong
// answers, Tab, an early Enter and a second run, Esc through the goodbye, the recorded sound against the native voice with the return moments of
// the waits, and the title tune in a tab in the background.
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD (the native build with
// web-reference).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { servePage, launch, openPage, record, ENGINES, TICK_SECONDS } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen as showsScreen, typeKeys } from "./screens.mjs";

let server, loaded, reference, shots;

before(async () => {
  server = await servePage();
  loaded = loadReference();
  ({ reference, shots } = loaded);
});

after(async () => {
  await server?.close();
  loaded?.remove();
});

const expectScreen = (page, name, timeout) => showsScreen(page, shots, name, timeout);

const pause = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));

for (const engine of ENGINES) {
  test(`${engine}: every screen of a run appears on the canvas pixel for pixel as reviewed ` +
       "(exercises with the answer frame)", async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, { beforeLoad: watchCanvas, server });
      await page.click("#start");
      await expectScreen(page, "title");
      await typeKeys(page, " ");
      for (let exercise = 1; exercise <= 24; ++exercise) {
        const name = `exercise-${String(exercise).padStart(2, "0")}`;
        await expectScreen(page, name);
        await typeKeys(page, reference.answers[exercise - 1] + "\r ");
      }
      await expectScreen(page, "results", 15000);
      await typeKeys(page, " ");
      await expectScreen(page, "continue");
      await typeKeys(page, "2");
      // The goodbye, then the program ends: a blank screen and the control to start again.
      await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
      const state = await page.evaluate(() => ({
        hidden: document.getElementById("start").hidden,
        lit: Array.from(LogicTrainerPage.picture().getContext("2d")
          .getImageData(0, 0, 640, 480).data).some((value, i) => i % 4 !== 3 && value !== 0),
      }));
      assert.deepEqual(state, { hidden: false, lit: false });
    } finally {
      await browser.close();
    }
  });
}

// Installed before the page loads: a recorder worklet between the voice and the speakers, which
// keeps every quantum with its frame.
function recordSound() {
  window.soundChunks = [];
  const source = `class Recorder extends AudioWorkletProcessor {
    constructor() { super(); this.buffer = new Float32Array(4096); this.used = 0; this.start = 0; }
    process(inputs, outputs) {
      const input = inputs[0][0];
      const output = outputs[0][0];
      if (input) output.set(input);
      const samples = input || new Float32Array(output.length);
      // A quantum that does not follow the one before (the rendering skipped) starts a new chunk.
      if (this.used > 0 && currentFrame !== this.start + this.used) {
        this.port.postMessage({ frame: this.start, samples: this.buffer.slice(0, this.used) });
        this.used = 0;
      }
      if (this.used === 0) this.start = currentFrame;
      this.buffer.set(samples, this.used);
      this.used += samples.length;
      if (this.used === this.buffer.length) {
        this.port.postMessage({ frame: this.start, samples: this.buffer.slice() });
        this.used = 0;
      }
      return true;
    }
  }
  registerProcessor("recorder", Recorder);`;
  window.logicTrainerAudioTap = async (context, node) => {
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    await context.audioWorklet.addModule(url);
    const recorder = new AudioWorkletNode(context, "recorder", {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
    recorder.port.onmessage = (event) => window.soundChunks.push(event.data);
    node.connect(recorder);
    return recorder;
  };
}

// The recording as one array of samples from frame 0 of the audio context.
async function recording(page) {
  const chunks = await page.evaluate(() => window.soundChunks.map((chunk) => {
    const bytes = new Uint8Array(chunk.samples.buffer);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { frame: chunk.frame, data: btoa(text) };
  }));
  const end = chunks.reduce((last, chunk) => Math.max(last, chunk.frame + 4096), 0);
  const skipped = chunks.filter((chunk) => Buffer.from(chunk.data, "base64").length !== 4096 * 4);
  if (skipped.length > 0) console.log(`the rendering skipped ${skipped.length} times`);
  const samples = new Float32Array(end);
  for (const chunk of chunks) {
    const bytes = Buffer.from(chunk.data, "base64");
    samples.set(new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4), chunk.frame);
  }
  return samples;
}

function referenceSamples(name) {
  const bytes = Buffer.from(reference.sounds[name].samples, "base64");
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

function samplesForTicks(ticks) {
  return Math.floor(ticks * 2048 * reference.sampleRate / 1193180);
}

// WebKit under Xvfb paints in software, on its main thread: a changed canvas of a million device
// pixels holds that thread for some 20-30 ms, in which no timer runs, so that a wait falling due
// then returns as late (its sound, scheduled ahead, stays whole). The tests of the sound's timing
// give WebKit a window about the picture's size (the screens are tested at the full size).
async function pictureSizedForWebKit(page, browser) {
  if (browser.engine === "webkit") await page.setViewport({ width: 700, height: 560 });
}
// How far a wait may return from its tick, in every engine.
const WAIT_BOUND = 5;
const TICK_MILLISECONDS = 1000 * TICK_SECONDS;
// The ticks of a run, counted from its silent start, at which the drill's waits return: the title
// tune "O4L13EFGA.GA." when its fifth note has 1 tick left; the praise sweep's third to tenth
// calls, each when the tone two places before it has 1 tick left (tones of 9, 12, 15, 16, 19, 22,
// 24 and 27 ticks); the error word's blinking, "L15N6N3." and "p5" three times over.
const RETURNS = {
  title: [480],
  praise: [9, 21, 36, 52, 71, 93, 117, 144],
  error: [69, 181, 503, 615, 937, 1049],
};

// Compares run `run` of the page's player with a sound of the native voice: the samples from the
// frame on which the worklet started the run on (the frame chosen for it unless `late`), and every
// return moment of its waits against its tick on the page's clock, counted from the moment the
// page anchored the run (a wait that returns late returns on a later tick).
function compareRun(engine, name, run, samples, pageRecord, late = false) {
  const expected = referenceSamples(name);
  const started = pageRecord.runs.find((entry) => entry.run === run);
  assert.ok(started, `${name}: run ${run} never started in the worklet`);
  const chosen = pageRecord.chosen.find((entry) => entry.run === run);
  if (!late) {
    assert.equal(started.frame, chosen.frame, `${name}: the run started off its chosen frame`);
  }
  let worst = 0, worstAt = -1;
  for (let i = 0; i < expected.length; ++i) {
    const difference = Math.abs(samples[started.frame + i] - expected[i]);
    if (difference > worst) { worst = difference; worstAt = i; }
  }
  assert.ok(worst <= 1e-6,
            `${name}: sample ${worstAt} differs by ${worst} from the native voice`);
  const returns = pageRecord.returns.filter((entry) => entry.run === run);
  assert.equal(returns.length, RETURNS[name].length,
               `${name}: ${returns.length} waits returned, not ${RETURNS[name].length}`);
  // Tick k is due k ticks after the run's start.
  const lateness = returns.map(
    (entry, i) => entry.time - (chosen.time + RETURNS[name][i] * TICK_MILLISECONDS));
  const off = lateness.findIndex((milliseconds) => Math.abs(milliseconds) > WAIT_BOUND);
  assert.ok(off < 0,
            `${name}: wait ${off + 1} returned ${lateness[off]?.toFixed(2)} ms off its tick ` +
            `(all: ${lateness.map((ms) => ms.toFixed(2)).join(" ")} ms)`);
  return lateness;
}

for (const engine of ENGINES) {
  test(`${engine}: the sound matches the native voice and every wait returns within ` +
       `${WAIT_BOUND} ms of its tick`, async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url,
                                  { beforeLoad: `(${watchCanvas})(); (${recordSound})();`, server });
      await pictureSizedForWebKit(page, browser);
      await page.click("#start");
      await expectScreen(page, "title");
      await pause(800);  // the tune's last note and gap
      await typeKeys(page, " ");
      await expectScreen(page, "exercise-01");
      await typeKeys(page, reference.answers[0] + "\r");
      await pause(800);
      await typeKeys(page, " ");
      await expectScreen(page, "exercise-02");
      await typeKeys(page, (reference.answers[1] === "0" ? "1" : "0") + "\r");
      await pause(2800);  // three blinks of the error word and the last pause
      await typeKeys(page, "\x1b");
      await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
      const pageRecord = await record(page);
      const samples = await recording(page);
      const lateness = [
        ...compareRun(engine, "title", pageRecord.runs[0].run, samples, pageRecord),
        ...compareRun(engine, "praise", pageRecord.runs[1].run, samples, pageRecord),
        ...compareRun(engine, "error", pageRecord.runs[2].run, samples, pageRecord),
      ];
      console.log(`${engine}: return moments past their ticks: ${lateness.map((ms) => ms.toFixed(2)).join(" ")} ms`);
    } finally {
      await browser.close();
    }
  });
}

// Installed before the page loads: the `which`-th start of a run (a message of the page to its
// voice, an array whose first element is 1; the page's own yields are no arrays) reaches the
// worklet well after the frame chosen for it, as on a machine far busier than the sound's lead
// allows for: it is held for the lead and 60 ms, and the messages behind it wait with it, in
// order.
function delayVoiceStart(which) {
  const post = MessagePort.prototype.postMessage;
  let starts = 0, held = null;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (Array.isArray(message) && message[0] === 1 && ++starts === which) {
      held = [];
      const lead = LogicTrainerAudioClock.LEAD_MILLISECONDS;
      setTimeout(() => {
        for (const [port, args] of held) post.apply(port, args);
        held = null;
      }, lead + 60);
    }
    if (!held || !Array.isArray(message)) return post.call(this, message, ...rest);
    held.push([this, [message, ...rest]]);
  };
}

for (const engine of ENGINES) {
  test(`${engine}: a tune whose start reaches the worklet late sounds whole from where it ` +
       "started, and its waits return on their ticks all the same",
  async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, {
        beforeLoad: `(${watchCanvas})(); (${recordSound})(); (${delayVoiceStart})(2);`, server });
      await pictureSizedForWebKit(page, browser);
      await page.click("#start");
      await expectScreen(page, "title");
      await pause(800);
      await typeKeys(page, " ");
      await expectScreen(page, "exercise-01");
      await typeKeys(page, reference.answers[0] + "\r");
      await pause(800);
      await typeKeys(page, "\x1b");
      await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
      const pageRecord = await record(page);
      // The praise started later than the frame chosen for it.
      const run = pageRecord.runs[1];
      const chosen = pageRecord.chosen.filter((entry) => entry.run === run.run).pop();
      assert.ok(run.frame > chosen.frame,
                `the praise started on its chosen frame ${chosen.frame}: nothing was late`);
      const lateness = compareRun(engine, "praise", run.run, await recording(page), pageRecord,
                                  true);
      console.log(`${engine}: started ${((run.frame - chosen.frame) * 1000 / reference.sampleRate)
        .toFixed(1)} ms late; return moments past their ticks: ` +
        lateness.map((ms) => ms.toFixed(2)).join(" ") + " ms");
    } finally {
      await browser.close();
    }
  });
}

const flip = (keys) => (keys[0] === "1" ? "0" : "1") + keys.slice(1);

for (const engine of ENGINES) {
  test(`${engine}: a scripted run: right and wrong answers, Tab, an early Enter, a second run with ` +
       "one wrong answer reaching 95 % and mark 5, Esc through the goodbye, and a start again", async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, { beforeLoad: watchCanvas, server });
      await page.click("#start");
      await expectScreen(page, "title");
      await typeKeys(page, " ");
      // First run: exercises 1 and 2 wrong; an early Enter in exercises 3 (single) and 13 (chain,
      // after a first answer and a Tab); the rest right, the chains and trees with Tab.
      for (let exercise = 1; exercise <= 24; ++exercise) {
        const name = `exercise-${String(exercise).padStart(2, "0")}`;
        await expectScreen(page, name);
        const right = reference.answers[exercise - 1];
        if (exercise <= 2) {
          await typeKeys(page, flip(right) + "\r ");
        } else if (exercise === 3) {
          await typeKeys(page, "\r");
          await pause(300);  // the warning is up
          await typeKeys(page, right + "\r ");
        } else if (exercise === 13) {
          await typeKeys(page, right.slice(0, 2) + "\r");
          await pause(300);
          await typeKeys(page, right.slice(2) + "\r ");
        } else {
          await typeKeys(page, right + "\r ");
        }
      }
      await expectScreen(page, "results-two-wrong", 15000);
      await typeKeys(page, " ");
      await expectScreen(page, "continue");
      await typeKeys(page, "1");
      // Second run: only exercise 1 wrong.
      for (let exercise = 1; exercise <= 24; ++exercise) {
        await expectScreen(page, exercise === 1 ? "second-run-exercise-01"
          : `exercise-${String(exercise).padStart(2, "0")}`);
        const right = reference.answers[exercise - 1];
        await typeKeys(page, (exercise === 1 ? flip(right) : right) + "\r ");
      }
      await expectScreen(page, "results-one-wrong", 15000);
      await typeKeys(page, "\x1b");
      // The goodbye in the results screen's colour, 6.
      await expectScreen(page, "goodbye-colour-06");
      await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
      assert.equal(await page.evaluate(() => LogicTrainerPage.record.ends[0].exitCode), 0);
      // The control starts the drill again, from the title.
      await page.click("#start");
      await expectScreen(page, "title");
    } finally {
      await browser.close();
    }
  });
}

// The page's timers, counted while it is hidden: installed before it goes to the background.
function countHiddenTimers() {
  window.hiddenTimers = { fired: 0, hidden: false, seenHidden: false };
  document.addEventListener("visibilitychange", () => {
    window.hiddenTimers.hidden = document.visibilityState === "hidden";
    if (window.hiddenTimers.hidden) window.hiddenTimers.seenHidden = true;
  });
  setInterval(() => { if (window.hiddenTimers.hidden) window.hiddenTimers.fired++; }, 10);
}

for (const engine of ENGINES) {
  test(`${engine}: a tab in the background with its timers throttled plays the title tune without a gap`,
       async () => {
    const browser = await launch({ engine, throttled: true });
    try {
      const page = await openPage(browser, server.url, { beforeLoad: `(${recordSound})();`, server });
      await page.evaluate(countHiddenTimers);
      await page.click("#start");
      await page.waitForFunction(() => LogicTrainerPage.record.chosen.length === 1);
      // Another tab in front for 2.5 s: this one is hidden, and its timers wake it about once a
      // second.
      const other = await browser.newPage();
      await other.bringToFront();
      await pause(2500);
      await page.bringToFront();
      const timers = await page.evaluate(() => window.hiddenTimers);
      if (!timers.seenHidden) {
        // A named limitation: the engine's driver keeps a page visible behind another tab.
        console.log(`${engine}: under automation a page behind another tab is not hidden; ` +
                    "the title tune is checked in a page in front");
      } else if (engine === "chromium") {
        assert.ok(timers.fired <= 10,
                  `the hidden tab's timers fired ${timers.fired} times in 2.5 s: not throttled`);
      } else {
        console.log(`${engine}: the hidden tab's timers fired ${timers.fired} times in 2.5 s`);
      }
      const pageRecord = await record(page);
      const samples = await recording(page);
      const expected = referenceSamples("title");
      const started = pageRecord.runs[0];
      assert.ok(started, "the title tune never started in the worklet");
      let worst = 0;
      for (let i = 0; i < expected.length; ++i) {
        worst = Math.max(worst, Math.abs(samples[started.frame + i] - expected[i]));
      }
      assert.ok(worst <= 1e-6, `the title tune differs from the native voice by ${worst}`);
    } finally {
      await browser.close();
    }
  });
}
