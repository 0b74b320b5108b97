// The check of the page's sound that the browser tests share: a recorder between the voice and
// the speakers, the recording against the native voice's samples, and the return moments of the
// drill's waits against their ticks, on a scripted run (the title tune, the praise and the error
// word) that any page plays once its title is up: the tests' own static server's, or a class
// server's after the pupil has joined.
import assert from "node:assert/strict";
import { TICK_SECONDS, record } from "./browser.mjs";
import { expectScreen, typeKeys } from "./screens.mjs";

export const pause = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));

// Installed before the page loads: a recorder worklet between the voice and the speakers, which
// keeps every quantum with its frame, also where the page plays its voice as buffers (what the
// engine rendered of them); where the context has no audio worklet at all, every buffer started,
// with its frame (a buffer started again on a frame replaces the one before).
export function recordSound() {
  window.soundChunks = [];
  // Kept before a test takes the page's worklet away.
  const Recorder = window.AudioWorkletNode;
  let recorded = false;
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    if (!recorded) {
      // Before it plays: Firefox then takes the samples from the page.
      window.soundChunks.push({ frame: Math.round(when * this.context.sampleRate),
                                samples: this.buffer.getChannelData(0).slice(), buffer: true });
    }
    return start.call(this, when, ...rest);
  };
  // A quantum never comes before the one rendered last: Chromium, where the page plays buffers,
  // now and then gives one quantum the frame of the one before it (and the next its own again);
  // the recorder then counts on from the last (labelsOff counts such quanta).
  const source = `class Recorder extends AudioWorkletProcessor {
    constructor() {
      super();
      this.buffer = new Float32Array(4096);
      this.used = 0;
      this.start = 0;
      this.next = 0;
      this.labelsOff = 0;
    }
    process(inputs, outputs) {
      const input = inputs[0][0];
      const output = outputs[0][0];
      if (input) output.set(input);
      const samples = input || new Float32Array(output.length);
      let frame = currentFrame;
      if (frame < this.next) {
        frame = this.next;
        this.port.postMessage({ labelsOff: ++this.labelsOff });
      }
      // A quantum that does not follow the one before (the rendering skipped) starts a new chunk.
      if (this.used > 0 && frame !== this.start + this.used) {
        this.port.postMessage({ frame: this.start, samples: this.buffer.slice(0, this.used) });
        this.used = 0;
      }
      if (this.used === 0) this.start = frame;
      this.next = frame + samples.length;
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
    if (!context.audioWorklet || !Recorder) return node;
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    await context.audioWorklet.addModule(url);
    recorded = true;
    const recorder = new Recorder(context, "recorder", {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
    recorder.port.onmessage = (event) => {
      if (event.data.labelsOff) window.soundLabelsOff = event.data.labelsOff;
      else window.soundChunks.push(event.data);
    };
    node.connect(recorder);
    return recorder;
  };
}

// The recording as one array of samples from frame 0 of the audio context.
export async function recording(page) {
  const chunks = await page.evaluate(() => window.soundChunks.map((chunk) => {
    const bytes = new Uint8Array(chunk.samples.buffer);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { frame: chunk.frame, data: btoa(text), buffer: !!chunk.buffer };
  })).then((list) => list.map((chunk) => {
    const bytes = Buffer.from(chunk.data, "base64");
    const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    return { ...chunk, samples };
  }));
  const end = chunks.reduce((last, chunk) => Math.max(last, chunk.frame + chunk.samples.length), 0);
  // The recorder's chunks are whole unless the rendering skipped.
  const skipped = chunks.filter((chunk) => !chunk.buffer && chunk.samples.length !== 4096);
  if (skipped.length > 0) console.log(`the rendering skipped ${skipped.length} times`);
  const labelsOff = await page.evaluate(() => window.soundLabelsOff || 0);
  if (labelsOff > 0) console.log(`${labelsOff} quanta came with the frame of the one before`);
  const samples = new Float32Array(end);
  for (const chunk of chunks) samples.set(chunk.samples, chunk.frame);
  return samples;
}

// The native voice's samples of the sound `name` of the reference (web-reference's).
export function referenceSamples(reference, name) {
  const bytes = Buffer.from(reference.sounds[name].samples, "base64");
  return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
}

// WebKit under Xvfb paints in software, on its main thread: a changed canvas of a million device
// pixels holds that thread for some 20-30 ms, in which no timer runs, so that a wait falling due
// then returns as late (its sound, scheduled ahead, stays whole). The tests of the sound's timing
// give WebKit a window about the picture's size (the screens are tested at the full size).
export async function pictureSizedForWebKit(page, browser) {
  if (browser.engine === "webkit") await page.setViewport({ width: 700, height: 560 });
}

// How far a wait may return from its tick, in every engine.
export const WAIT_BOUND = 5;
// The tests that hold the page's waits to that bound need the machine's processors at their
// moments: scripts/test.sh runs them in a step of their own that nothing runs beside, and
// WEB_TIMING=elsewhere leaves them out of the steps that run side by side. The options of such a
// test.
export const TIMED = process.env.WEB_TIMING === "elsewhere"
  ? { skip: "timed in a step of its own (WEB_TIMING=elsewhere)" } : {};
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

// Compares run `run` of the page's player with the sound `name` of the native voice (in
// `reference`): the samples from the frame on which the worklet started the run on (the frame
// chosen for it unless `late`), and every return moment of its waits against its tick on the
// page's clock, counted from the moment the page anchored the run (a wait that returns late
// returns on a later tick). A run that started silently, the device not yet running, and joined
// the sound when it did (a device that takes longer than the drill's wait to start: Firefox's
// through a sound server's null sink takes some 1.3-1.5 s) is compared from the frame it sounds
// from, the lead after its join, on the frame its tick 1 was given as it joined. Resolves to how far past its tick each
// wait returned, in ms.
export function compareRun(reference, name, run, samples, pageRecord, late = false) {
  const expected = referenceSamples(reference, name);
  const started = pageRecord.runs.find((entry) => entry.run === run);
  assert.ok(started, `${name}: run ${run} never started in the worklet`);
  const chosen = pageRecord.chosen.find((entry) => entry.run === run);
  const joined = joinedLate(name, run, pageRecord);
  if (joined) {
    assert.equal(started.frame, joined.frame, `${name}: the run joined off its chosen frame`);
    assert.equal(started.from, joined.from, `${name}: the run joined the sound late`);
  } else if (!late) {
    assert.equal(started.frame, chosen.frame, `${name}: the run started off its chosen frame`);
  }
  const returns = pageRecord.returns.filter((entry) => entry.run === run);
  assert.equal(returns.length, RETURNS[name].length,
               `${name}: ${returns.length} waits returned, not ${RETURNS[name].length}`);
  // Tick k is due k ticks after the run's start. (A wait that returns far too late queues its
  // entry after the entry's tick: the sound is checked first, and names the waits.)
  const lateness = returns.map(
    (entry, i) => entry.time - (chosen.time + RETURNS[name][i] * TICK_MILLISECONDS));
  const waits = `the waits past their ticks: ${lateness.map((ms) => ms.toFixed(2)).join(" ")} ms`;
  assert.deepEqual(pageRecord.late.filter((entry) => entry.run === run), [],
                   `${name}: entries reached the voice after their tick had begun; ${waits}`);
  let worst = 0, worstAt = -1, first = -1, last = -1, differing = 0;
  for (let i = joined ? started.from - started.frame : 0; i < expected.length; ++i) {
    // Past the recording's end the speakers were silent.
    const difference = Math.abs((samples[started.frame + i] ?? 0) - expected[i]);
    if (difference > worst) { worst = difference; worstAt = i; }
    if (difference > 1e-6) {
      if (first < 0) first = i;
      last = i;
      ++differing;
    }
  }
  assert.ok(worst <= 1e-6,
            `${name}: sample ${worstAt} differs by ${worst} from the native voice (${differing} ` +
            `samples differ, from ${first} to ${last}, of the run started on frame ` +
            `${started.frame}); ${waits}`);
  const off = lateness.findIndex((milliseconds) => Math.abs(milliseconds) > WAIT_BOUND);
  assert.ok(off < 0,
            `${name}: wait ${off + 1} returned ${lateness[off]?.toFixed(2)} ms off its tick ` +
            `(${waits})`);
  return lateness;
}

// The join of run `run` (named `name`) to the sound, null for a run that sounded from its start: a
// run joins only when it started silently before the device ran.
export function joinedLate(name, run, pageRecord) {
  const join = pageRecord.joined.find((entry) => entry.run === run);
  if (!join) return null;
  const chosen = pageRecord.chosen.find((entry) => entry.run === run);
  const ran = pageRecord.soundRunning.at(-1);
  assert.ok(chosen.frame === -1 && ran > chosen.time,
            `${name}: the run joined the sound, though the device ran (at ${ran} ms) before it ` +
            `started (at ${chosen.time} ms)`);
  console.log(`${name}: started silently ${(chosen.time - pageRecord.starts.at(-1)).toFixed(0)} ` +
              `ms after the click, the device ran ${(ran - chosen.time).toFixed(0)} ms later, and ` +
              "the run joined it");
  return join;
}

// The scripted run of the sound check, from the title on the canvas (the page installed
// watchCanvas and recordSound before it loaded): the title tune to its end, exercise 1 right (the
// praise), exercise 2 wrong (the error word's three blinks), Esc through the goodbye. Then each of
// the three runs of the page's player against the native voice and its waits against their
// ticks; resolves to how far past its tick each wait returned, in ms.
export async function checkSoundOfRun(page, { reference, shots }) {
  await pause(800);  // the tune's last note and gap
  await typeKeys(page, " ");
  await expectScreen(page, shots, "exercise-01");
  await typeKeys(page, reference.answers[0] + "\r");
  await pause(800);
  await typeKeys(page, " ");
  await expectScreen(page, shots, "exercise-02");
  await typeKeys(page, (reference.answers[1] === "0" ? "1" : "0") + "\r");
  await pause(2800);  // three blinks of the error word and the last pause
  await typeKeys(page, "\x1b");
  await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
  const pageRecord = await record(page);
  const samples = await recording(page);
  return [
    ...compareRun(reference, "title", pageRecord.runs[0].run, samples, pageRecord),
    ...compareRun(reference, "praise", pageRecord.runs[1].run, samples, pageRecord),
    ...compareRun(reference, "error", pageRecord.runs[2].run, samples, pageRecord),
  ];
}
