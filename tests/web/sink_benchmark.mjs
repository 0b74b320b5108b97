// Measures key → sound where the pupil hears it: from the right answer's Enter to the praise
// tune's first loud sample at the sound server's sink, for the native program and for the page in
// each engine (WEB_ENGINES, as the browser tests), the same way and one after the other in one
// run, at a sink of 44.1 kHz and one of 48 kHz. Each measurement has a private PulseAudio server
// of its own with a null sink at the rate; parec records the sink's monitor in 5 ms fragments, so
// a sample's moment is the arrival of its fragment less the samples after it in that fragment
// (no more than a fragment back: a burst after a stall is late). The Enter's moment is the one the
// program takes the key at: the native program's is written into its standard input (a pipe,
// from which it reads its keys), the page's is its keydown event, on the page's clock
// (performance.timeOrigin + performance.now() is the same epoch clock as node's). For the page it
// also prints where the time goes: the sound's lead, the frame the praise started on against the
// rendering (key → sound inside the rendering), and the context's baseLatency and outputLatency.
//
// Usage, under a display (xvfb-run -a): node sink_benchmark.mjs [ROUNDS]   (WEB_PAGE_DIRECTORY:
// the built page; NATIVE_BUILD: the native build, whose logic-trainer is measured too;
// SINK_RATES: the sinks' rates, 44100,48000 unless given; SINK_LATENCY_HINT: the page's audio
// context made with this latencyHint instead of its own, a name or seconds, to see which hint an
// engine honours)
import { spawn } from "node:child_process";
import { join } from "node:path";
import { servePage, launch, openPage, startSoundServer, ENGINES } from "./browser.mjs";
import { loadReference, NATIVE_BUILD } from "./screens.mjs";

const rounds = Number(process.argv[2] || 3);
const RATES = (process.env.SINK_RATES || "44100,48000").split(",").map(Number);
const FRAGMENT_MILLISECONDS = 5;  // parec's fragments of the monitor
const LOUD = 0.01;  // a sample louder than this is sound; the null sink's silence is exact zeros
// The praise sounds without a break from its first loud sample for this long (the native voice's
// samples, web-reference's): a quiet millisecond within it at the sink is a gap.
const PRAISE_SOUNDING_MILLISECONDS = 349;
const pause = (milliseconds) => new Promise((done) => setTimeout(done, milliseconds));
const epoch = () => performance.timeOrigin + performance.now();

// The sink's monitor of `server`, recorded as it comes: every read with its moment.
async function recordMonitor(server) {
  const recorder = spawn("parec", [
    "--raw", "--format=float32le", `--rate=${server.rate}`, "--channels=1",
    `--latency-msec=${FRAGMENT_MILLISECONDS}`, "--device=null.monitor"],
  { env: { ...process.env, ...server.env }, stdio: ["ignore", "pipe", "ignore"] });
  const chunks = [];
  let bytes = 0, carry = Buffer.alloc(0);
  const samples = [];  // float values, as they come
  const reads = [];    // [moment, samples so far]
  recorder.stdout.on("data", (chunk) => {
    const moment = epoch();
    chunks.push(chunk);
    bytes += chunk.length;
    const whole = Buffer.concat([carry, chunk]);
    const count = Math.floor(whole.length / 4);
    for (let i = 0; i < count; ++i) samples.push(whole.readFloatLE(4 * i));
    carry = whole.subarray(4 * count);
    reads.push([moment, samples.length]);
  });
  const monitor = {
    rate: server.rate,
    flowing: () => reads.length > 0 && epoch() - reads[reads.length - 1][0] < 100,
    // The moment the first loud sample that arrived after `moment` reached the sink, or null.
    onsetAfter(moment) {
      const index = reads.findIndex(([arrival]) => arrival >= moment);
      if (index < 0) return null;
      const first = index > 0 ? reads[index - 1][1] : 0;
      let at = first;
      while (at < samples.length && Math.abs(samples[at]) <= LOUD) ++at;
      if (at >= samples.length) return null;
      const [arrival, end] = reads.find(([, end]) => end > at);
      monitor.onsetSample = at;
      return arrival - Math.min((end - at) * 1000 / server.rate, FRAGMENT_MILLISECONDS);
    },
    // The gaps in the `milliseconds` of sound from the last onset found on: runs of quiet samples
    // of 1 ms or more (the sound server had nothing of the stream to mix, an underrun), once that
    // much has been recorded.
    async gapsAfterOnset(milliseconds) {
      const end = monitor.onsetSample + Math.round(milliseconds * server.rate / 1000);
      while (samples.length < end) await pause(20);
      let gaps = 0, quiet = 0;
      for (let at = monitor.onsetSample; at < end; ++at) {
        quiet = Math.abs(samples[at]) <= LOUD ? quiet + 1 : 0;
        if (quiet === Math.round(server.rate / 1000)) ++gaps;
      }
      return gaps;
    },
    async waitOnset(moment, timeout = 5000) {
      const end = epoch() + timeout;
      while (epoch() < end) {
        const found = monitor.onsetAfter(moment);
        if (found !== null) return found;
        await pause(20);
      }
      return null;
    },
    // True once nothing loud has arrived for `milliseconds`.
    silentFor(milliseconds) {
      const since = epoch() - milliseconds;
      const index = reads.findIndex(([arrival]) => arrival >= since);
      if (index < 0) return false;
      for (let at = index > 0 ? reads[index - 1][1] : 0; at < samples.length; ++at) {
        if (Math.abs(samples[at]) > LOUD) return false;
      }
      return true;
    },
    async waitSilent(milliseconds, timeout = 10000) {
      const end = epoch() + timeout;
      while (epoch() < end) {
        if (monitor.silentFor(milliseconds)) return true;
        await pause(20);
      }
      throw new Error(`the sink did not go silent for ${milliseconds} ms`);
    },
    stop: () => new Promise((done) => {
      recorder.once("exit", done);
      recorder.kill("SIGTERM");
    }),
  };
  // The null sink stalls a new stream, the recorder's too.
  const end = epoch() + 5000;
  while (!monitor.flowing()) {
    if (epoch() > end) throw new Error("the sink's monitor did not start");
    await pause(20);
  }
  return monitor;
}

// The native program, its keys written into its standard input: the title tune, Space, the right
// answer, then Enter timed to the praise at the sink.
async function nativeFigure(server, monitor, answer) {
  const program = spawn(join(NATIVE_BUILD, "logic-trainer"), ["--window"], {
    env: { ...process.env, ...server.env, SDL_AUDIODRIVER: "pulseaudio" },
    stdio: ["pipe", "ignore", "ignore"] });
  try {
    if ((await monitor.waitOnset(epoch(), 10000)) === null) throw new Error("no title tune");
    await monitor.waitSilent(500);
    program.stdin.write(" ");
    await pause(800);
    program.stdin.write(answer);
    await pause(300);
    await monitor.waitSilent(300);
    const enter = epoch();
    program.stdin.write("\r");
    const onset = await monitor.waitOnset(enter);
    if (onset === null) throw new Error("no praise at the sink");
    return { sink: onset - enter, gaps: await monitor.gapsAfterOnset(PRAISE_SOUNDING_MILLISECONDS) };
  } finally {
    program.kill("SIGTERM");
    await new Promise((done) => (program.exitCode !== null ? done() : program.once("exit", done)));
  }
}

// Run in the page: how long after it was posted a message to the audio thread is taken there,
// against the rendering (the page's clock at which the rendering reaches the frame the thread
// renders next when it takes the message), for 200 messages 10 ms apart, in ms. The part of the
// sound's lead that covers the messages.
async function messageDelays() {
  const context = LogicTrainerPage.audioContext();
  const source = `registerProcessor("echo", class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.port.onmessage = (event) => this.port.postMessage([event.data, currentFrame]);
    }
    process() { return true; }
  });`;
  await context.audioWorklet.addModule(
    URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  const node = new AudioWorkletNode(context, "echo", { numberOfInputs: 0, numberOfOutputs: 1 });
  node.connect(context.destination);
  const replies = [];
  node.port.onmessage = (event) => replies.push(event.data);
  for (let i = 0; i < 200; ++i) {
    node.port.postMessage(performance.now());
    await new Promise((done) => setTimeout(done, 10));
  }
  await new Promise((done) => setTimeout(done, 300));
  node.disconnect();
  return replies.map(([posted, frame]) => LogicTrainerPage.frameTime(frame) - posted);
}

// The page in `engine` on the sound server: the start control, the title tune, Space, the right
// answer, then Enter timed to the praise at the sink and inside the rendering.
async function pageFigure(engine, server, monitor, page, answer) {
  const browser = await launch({ engine, soundServer: server });
  try {
    const hint = process.env.SINK_LATENCY_HINT;
    const tab = await openPage(browser, page.url, { server: page, beforeLoad: `
      if (${JSON.stringify(hint ?? null)} !== null) {
        const hint = ${JSON.stringify(hint)};
        const Context = window.AudioContext;
        window.AudioContext = class extends Context {
          constructor(options) {
            super({ ...options, latencyHint: Number.isNaN(Number(hint)) ? hint : Number(hint) });
          }
        };
      }
      window.keyTimes = [];
      addEventListener("keydown", (event) => window.keyTimes.push([event.key, performance.now()]),
                       true);` });
    const clicked = epoch();
    await tab.click("#start");
    if ((await monitor.waitOnset(clicked, 10000)) === null) throw new Error("no title tune");
    await monitor.waitSilent(500);
    await tab.keyboard.press(" ");
    await pause(800);
    for (const key of answer) await tab.keyboard.press(key);
    await pause(300);
    await monitor.waitSilent(300);
    await tab.keyboard.press("Enter");
    const onset = await monitor.waitOnset(epoch() - 1000);
    if (onset === null) throw new Error("no praise at the sink");
    const gaps = await monitor.gapsAfterOnset(PRAISE_SOUNDING_MILLISECONDS);
    await tab.waitForFunction(() => LogicTrainerPage.record.runs.length >= 2, { timeout: 5000 });
    const seen = await tab.evaluate(() => {
      const run = LogicTrainerPage.record.runs[1];
      const chosen = LogicTrainerPage.record.chosen.find((entry) => entry.run === run.run);
      const [, enter] = window.keyTimes.filter(([key]) => key === "Enter").pop();
      const context = LogicTrainerPage.audioContext ? LogicTrainerPage.audioContext() : null;
      return { enter: performance.timeOrigin + enter,
               rendering: LogicTrainerPage.frameTime(run.frame) - enter,
               lead: LogicTrainerAudioClock.LEAD_MILLISECONDS,
               late: (run.frame - chosen.frame) * 1000 / context.sampleRate,
               base: context ? 1000 * (context.baseLatency ?? NaN) : NaN,
               output: context ? 1000 * (context.outputLatency ?? NaN) : NaN };
    });
    const delays = await tab.evaluate(messageDelays);
    return { sink: onset - seen.enter, rendering: seen.rendering, lead: seen.lead,
             late: seen.late, gaps, base: seen.base, output: seen.output,
             message: delays.sort((a, b) => a - b)[Math.floor(delays.length / 2)],
             worstMessage: Math.max(...delays) };
  } finally {
    await browser.close();
  }
}

function span(values) {
  const finite = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (finite.length === 0) return "-";
  const median = finite[Math.floor(finite.length / 2)];
  return `${finite[0].toFixed(1)}–${finite[finite.length - 1].toFixed(1)} ms ` +
         `(median ${median.toFixed(1)})`;
}

const loaded = loadReference();
const answer = loaded.reference.answers[0];
const page = await servePage();
const figures = {};
try {
  for (const rate of RATES) {
    for (let round = 0; round < rounds; ++round) {
      for (const who of ["native", ...ENGINES]) {
        const server = await startSoundServer(rate);
        if (!server) throw new Error("PulseAudio is not installed");
        let monitor = null;
        try {
          monitor = await recordMonitor(server);
          const figure = who === "native" ? await nativeFigure(server, monitor, answer)
            : await pageFigure(who, server, monitor, page, answer);
          (figures[`${rate} ${who}`] ??= []).push(figure);
          console.log(`${rate} Hz, round ${round + 1}, ${who}: ` +
                      Object.entries(figure).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(", "));
        } catch (error) {
          console.log(`${rate} Hz, round ${round + 1}, ${who}: ${error.message}`);
        } finally {
          await monitor?.stop();
          await server.stop();
        }
      }
    }
  }
} finally {
  await page.close();
  loaded.remove();
}

console.log("\nEnter → the praise's first sample at the sink:");
for (const rate of RATES) {
  const native = (figures[`${rate} native`] || []).map((figure) => figure.sink);
  const nativeGaps = (figures[`${rate} native`] || []).reduce((sum, figure) => sum + figure.gaps, 0);
  console.log(`${rate} Hz sink: native ${span(native)}, ${nativeGaps} gaps in its praises`);
  for (const engine of ENGINES) {
    const list = figures[`${rate} ${engine}`] || [];
    const pick = (name) => list.map((figure) => figure[name]);
    console.log(`  ${engine}: at the sink ${span(pick("sink"))}; inside the rendering ` +
                `${span(pick("rendering"))}; lead ${span(pick("lead"))}, the start past its frame ` +
                `${span(pick("late"))}; ${pick("gaps").reduce((a, b) => a + b, 0)} gaps in the ` +
                `praises at the sink; a message to the audio thread taken ${span(pick("message"))} ` +
                `after it was posted (median of 200), at worst ${span(pick("worstMessage"))}; ` +
                `the context's baseLatency ${span(pick("base"))}, outputLatency ${span(pick("output"))}`);
  }
}
