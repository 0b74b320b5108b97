// The web tone driver and the page's audio clock (audio_clock.js) against a simulated audio
// engine, under node: the page's own worklet (voice_worklet.js) with the voice's own module
// renders a device's step at a time on a device clock of its own; the page's messages reach it
// late, in order; its rendering may stand still and catch up in one burst. Or, where the page has
// no worklet, the same voice on the page's thread plays as buffers (the clock's buffered voice),
// which the engine mixes on their frames. Whatever the engine does, every wait returns on its tick
// of the page's clock, and every run sounds exactly as the same entries given to the voice at once.
#include "backends/web/web_audio.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "console/sound.h"
#include "console/square_wave.h"
#include "trainer/texts.h"

namespace {

// The simulated engine and the page around it. The page's clock is `now` (milliseconds), moved
// on by the page's sleeps and by a microsecond at every look. The device starts `startAfter` ms
// after the click and plays `rate` frames a second of its own clock, which runs `drift` fast
// (negative: slow) against the page's; it renders a step of 512 frames as the step before begins to
// play, and the context's time shows what it has rendered. From `stallAt` ms after its start it
// renders nothing for `stallFor` ms, then every step it missed (`catchUp`: at once, or
// `catchUpSpeed` times as fast as it plays until it has caught up), or goes on where it stopped.
// Each message of the page reaches the worklet up to `maxDelay` ms late (a fixed pseudo-random
// sequence), never before one sent earlier, and is taken before the next step is rendered. The
// page's side is page.js's: the run started by the clock (anchored once the device runs, or
// silent when it has not started 1.5 s after the click), the entries of a run that sounds passed
// on and those of a silent one kept, a silent run joined to the sound once the device runs, the
// clock looked at every 10 ms from the device's start until it keeps pace, the waits' returns
// kept. With `pumpEvery` > 0 the page plays the voice as buffers instead, its timer looking every
// `pumpEvery` ms (a page that paints on its own thread looks late); the buffers' starts and stops
// reach the engine as late as the messages, and a buffer whose start comes after its frame plays
// from then on.
// clang-format off
EM_JS(void, installEngine, (const char* clockPath, const char* workletPath, const char* voicePath,
                            int rate, double drift, double maxDelay, double startAfter,
                            double stallAt, double stallFor, bool catchUp, double catchUpSpeed,
                            double pumpEvery), {
  const fs = require("fs");
  const vm = require("vm");
  const Clock = require(UTF8ToString(clockPath));
  const workletSource = fs.readFileSync(UTF8ToString(workletPath), "utf8");
  const voiceModule = new WebAssembly.Module(fs.readFileSync(UTF8ToString(voicePath)));
  const QUANTUM = 128, STEP = 512;

  // The page's worklet in a scope of its own, with an audio worklet's globals (`voiceOnly`: the
  // scope, whose LogicTrainerVoice the page runs itself).
  function makeWorklet(voiceOnly) {
    const said = [];
    const scope = { sampleRate: rate, currentFrame: 0, WebAssembly, Float32Array, Uint8Array, Math };
    scope.AudioWorkletProcessor = class {
      constructor() { this.port = { postMessage: (message) => said.push(message), onmessage: null }; }
    };
    scope.registerProcessor = (name, processor) => { scope.Processor = processor; };
    vm.createContext(scope);
    vm.runInContext(workletSource, scope);
    scope.said = said;
    if (voiceOnly) return scope;
    const processor = new scope.Processor({ processorOptions: { module: voiceModule } });
    return {
      said,
      receive(message) { processor.port.onmessage({ data: message.slice() }); },
      render(frames) {
        const out = new Float32Array(frames);
        for (let at = 0; at < frames; at += QUANTUM) {
          const channel = new Float32Array(QUANTUM);
          processor.process([], [[channel]]);
          out.set(channel, at);
          scope.currentFrame += QUANTUM;
        }
        return out;
      },
    };
  }

  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const page = { now: 1000, click: 1000, runs: new Set(), anchors: [], joins: [], returns: [],
                 messages: [], watching: true, lookedAt: -Infinity, pumpedAt: -Infinity };
  const engine = {
    start: page.now + startAfter, rendered: 0, output: [], queue: [], lastDelivery: 0,
    worklet: makeWorklet(pumpEvery > 0), sources: [],
  };
  // A message or a buffer's start or stop, as it reaches the engine: late, in order.
  const deliver = (what) => {
    const delivery = Math.max(engine.lastDelivery, page.now + maxDelay * random());
    engine.lastDelivery = delivery;
    engine.queue.push([delivery, what]);
  };
  // The buffers' context: its time is what the engine has rendered.
  const context = {
    sampleRate: rate, state: "running",
    get currentTime() { return engine.rendered / rate; },
    createBuffer: (channels, length) => {
      const data = new Float32Array(length);
      return { copyToChannel: (samples) => data.set(samples), data };
    },
    createBufferSource: () => {
      const source = { connect() {} };
      source.start = (when) => deliver(() => {
        source.from = Math.max(Math.round(when * rate), engine.rendered);
        engine.sources.push(source);
      });
      source.stop = () => deliver(() => { source.stopped = true; });
      return source;
    },
  };
  // One step of the mixed buffers from frame `frame` on.
  const mix = (frame) => {
    const out = new Float32Array(STEP);
    engine.sources = engine.sources.filter(
      (source) => !source.stopped && source.from + source.buffer.data.length > frame);
    for (const source of engine.sources) {
      for (let i = Math.max(source.from - frame, 0); i < STEP; ++i) {
        const at = frame + i - source.from;
        if (at < source.buffer.data.length) out[i] += source.buffer.data[at];
      }
    }
    return out;
  };
  const stallStart = engine.start + stallAt, stallEnd = stallStart + stallFor;
  // The page time at which the device reaches frame `frame`: after a stall it catches up (at once,
  // or `catchUpSpeed` times as fast as it plays), or goes on from where it stopped.
  engine.reaches = (frame) => {
    const due = engine.start + frame * 1000 / (rate * (1 + drift));
    if (due < stallStart) return due;
    if (!catchUp) return due + stallFor;
    return Math.max(due, stallEnd + (catchUpSpeed > 0 ? (due - stallStart) / catchUpSpeed : 0));
  };
  // Renders every step due by page time `time`, taking the messages that have come before each.
  engine.advance = (time) => {
    while (true) {
      const due = engine.reaches(engine.rendered);
      if (due > time) return;
      while (engine.queue.length > 0 && engine.queue[0][0] <= due) {
        const what = engine.queue.shift()[1];
        if (pumpEvery > 0) {
          what();
        } else {
          engine.worklet.receive(what);
        }
      }
      engine.output.push(pumpEvery > 0 ? mix(engine.rendered) : engine.worklet.render(STEP));
      engine.rendered += STEP;
    }
  };
  let buffers = null;
  const send = (message) => {
    page.messages.push(message.slice());
    if (buffers) buffers.receive(message); else deliver(message);
  };
  const clock = Clock.create({
    rate, contextTime: () => engine.rendered / rate, now: () => page.now, post: send });
  if (pumpEvery > 0) {
    const scope = engine.worklet;
    buffers = Clock.buffered((say) => scope.LogicTrainerVoice(voiceModule, rate, say), context,
                             null, clock, (answer) => scope.said.push(answer));
  }
  const pagePerformance = globalThis.performance;
  // The page's code takes time too: every look at the clock finds it a microsecond on.
  Object.defineProperty(globalThis, "performance", {
    value: { now: () => (page.now += 0.001) }, configurable: true, writable: true });
  const running = () => page.now >= engine.start;
  globalThis.LogicTrainerPage = {
    anchorRun(run) {
      const started = clock.startRun(run, page.now - page.click, running());
      if (!started) return -1;
      if (started.frame >= 0) page.runs.add(run);
      page.anchors.push([run, started.time, started.frame]);
      return started.time;
    },
    joinRun(run) {
      if (page.runs.has(run)) return true;
      const joined = clock.join(run, running());
      if (!joined) return false;
      page.runs.add(run);
      page.joins.push([run, page.now, joined.frame, joined.from]);
      return true;
    },
    postVoice(kind, run, tick, frequency, ticks) {
      if (kind === 4) {
        clock.bell();
      } else if (page.runs.has(run)) {
        send([kind, run, tick, frequency, ticks]);
      } else {
        clock.keep([kind, run, tick, frequency, ticks]);
      }
    },
    noteReturn(run, tick) { page.returns.push([run, tick, page.now]); },
  };
  globalThis.simulation = { page, engine, clock, Clock, makeWorklet, rate, pagePerformance, buffers,
                           pumpEvery };
});

// The page time at which the device reaches frame `frame`, less the lead of the sound.
EM_JS(double, reachedLessLead, (double frame), {
  return simulation.engine.reaches(frame) - simulation.Clock.LEAD_MILLISECONDS;
});

// The page's own clock again.
EM_JS(void, removeEngine, (), {
  Object.defineProperty(globalThis, "performance", { value: simulation.pagePerformance,
                                                    configurable: true, writable: true });
});

// A sleep of the page: its clock moves on by the time slept, and a little even for a sleep of
// nothing (the browser's turn); the engine renders what falls due meanwhile, and the page sees it
// when it wakes.
EM_JS(void, pageSleeps, (double milliseconds), {
  const simulation = globalThis.simulation;
  const page = simulation.page, end = page.now + Math.max(milliseconds, 0.05);
  // The page's look at the clock every 10 ms while the device runs and has not kept pace yet, and
  // the buffers' timer, each time it falls due meanwhile.
  while (true) {
    const look = page.watching && page.lookedAt + 10 <= end ? Math.max(page.lookedAt + 10, page.now)
      : Infinity;
    const pump = simulation.buffers && page.pumpedAt + simulation.pumpEvery <= end
      ? page.pumpedAt + simulation.pumpEvery : Infinity;
    if (look === Infinity && pump === Infinity) break;
    page.now = Math.max(page.now, Math.min(look, pump));
    simulation.engine.advance(page.now);
    if (pump <= look) {
      simulation.buffers.pump();
      page.pumpedAt = page.now;
    }
    if (look <= pump) {
      page.lookedAt = page.now;
      if (page.now >= simulation.engine.start && simulation.clock.steady()) page.watching = false;
    }
  }
  page.now = Math.max(page.now, end);
  simulation.engine.advance(page.now);
  simulation.clock.sight();
});

// What the page kept: the runs it anchored (run, page time of its start, frame chosen), the waits'
// returns (run, tick, page time), and the frames on which the worklet started each run.
EM_JS(int, anchorCount, (), { return simulation.page.anchors.length; });
EM_JS(double, anchorField, (int i, int field), { return simulation.page.anchors[i][field]; });
EM_JS(int, returnCount, (), { return simulation.page.returns.length; });
EM_JS(double, clickTime, (), { return simulation.page.click; });
EM_JS(double, deviceStart, (), { return simulation.engine.start; });
// The frame chosen for run `run`'s tick 1 when it joined the sound, and the frame chosen for it to
// sound from; NaN for a run that did not join. (The frame of tick 1 lies before the device's first
// frame when the run started before the device did.)
EM_JS(double, joinedFrame, (int run), {
  const join = simulation.page.joins.find((entry) => entry[0] === run);
  return join ? join[2] : NaN;
});
EM_JS(double, joinedFrom, (int run), {
  const join = simulation.page.joins.find((entry) => entry[0] === run);
  return join ? join[3] : NaN;
});
// The frame from which the voice sounds run `run`, as it says when it starts the run.
EM_JS(double, soundsFrom, (int run), {
  const word = simulation.engine.worklet.said.find((message) => message.started === run);
  return word ? word.from : NaN;
});
// The page's time when run `run` joined the sound.
EM_JS(double, joinedAt, (int run), {
  const join = simulation.page.joins.find((entry) => entry[0] === run);
  return join ? join[1] : NaN;
});
EM_JS(bool, startedInWorklet, (int run), {
  return simulation.engine.worklet.said.some((message) => message.started === run);
});
EM_JS(double, returnField, (int i, int field), { return simulation.page.returns[i][field]; });
// The entries of run `run` that reached the voice after their tick had begun.
EM_JS(int, lateEntries, (int run), {
  return simulation.engine.worklet.said.filter((message) => message.late === run).length;
});
EM_JS(double, startedFrame, (int run), {
  const word = simulation.engine.worklet.said.find((message) => message.started === run);
  return word ? word.frame : NaN;
});

// The first sample, from frame `first` + `from` of the engine's output on, at which run `run`
// differs from the same run's messages given to a fresh worklet at once, up to frame `first` +
// `frames`; -1 when none.
EM_JS(double, firstDifference, (int run, double first, double from, double frames), {
  const page = simulation.page, engine = simulation.engine, makeWorklet = simulation.makeWorklet;
  const output = new Float32Array(engine.rendered);
  engine.output.forEach((chunk, i) => output.set(chunk, i * chunk.length));
  const ideal = makeWorklet();
  ideal.receive([1, run, 0, 0, 0]);  // begins a quantum on
  for (const message of page.messages) {
    if ((message[0] === 2 || message[0] === 3) && message[1] === run) ideal.receive(message);
    if (message[0] === 5 && message[1] === run) message[3].forEach((kept) => ideal.receive(kept));
  }
  const samples = ideal.render(Math.ceil((frames + 256) / 128) * 128);
  const start = ideal.said.find((message) => message.started === run).frame;
  if (first + frames > output.length) return first + frames;
  for (let i = from; i < frames; ++i) {
    if (output[first + i] !== samples[start + i]) return i;
  }
  return -1;
});
// clang-format on

class PageWaiter : public console::ToneWaiter {
 public:
  explicit PageWaiter(web::WebToneDriver& driver) : driver_(driver) {}
  bool idleUntil(std::uint64_t tick) override {
    pageSleeps(driver_.sleepBefore(tick));
    return true;
  }

 private:
  web::WebToneDriver& driver_;
};

// A player tick: 2048 periods of the 1193180 Hz timer clock.
constexpr double kTickMilliseconds = 1000.0 * 2048 / 1193180;

// The trainer's sounds and when their calls return, counted from a silent start.
// The praise sweep: playTone with frequency f and duration f/1500 for f = 440..1430 in steps of
// 110, its tones 9, 12, 15, 16, 19, 22, 24, 27, 28 and 31 ticks long; the first two calls return
// at once, each later one when the tone two places before it has 1 tick left (on its last tick),
// and the player stops on the tick on which the last tone ends.
const std::vector<std::uint32_t> kPraiseTones = {9, 12, 15, 16, 19, 22, 24, 27, 28, 31};
std::vector<std::uint64_t> praiseReturns() {
  std::vector<std::uint64_t> returns;
  std::uint64_t end = 1;  // the tick on which the next tone begins
  for (std::uint32_t ticks : kPraiseTones) {
    end += ticks;
    returns.push_back(end - 1);
  }
  returns.resize(kPraiseTones.size() - 2);
  returns.push_back(1 + std::accumulate(kPraiseTones.begin(), kPraiseTones.end(), 0u));
  return returns;
}
constexpr std::uint32_t kPraiseTicks = 203;
// The error word's blinking: "L15N6N3." and "p5" three times, returning at 69, 181, 503, 615, 937
// and 1049; the sound goes on until tick 1303, when the player stops.
const std::vector<std::uint64_t> kErrorReturns = {69, 181, 503, 615, 937, 1049, 1303};
constexpr std::uint32_t kErrorTicks = 1302;

struct Engine {
  const char* what;
  int rate;
  double drift;
  double maxDelay;    // ms
  double startAfter;  // ms from the click until the device runs
  double stallAt;     // ms from the device's start
  double stallFor;    // ms
  bool catchUp;       // after the stall, the rendering catches up on the time it missed
  // How each of the two runs sounds: 'S' from its start, 'J' silent at its start and joining the
  // sound from where it is, 'Q' silent to its end.
  const char* runs = "SS";
  double catchUpSpeed = 0;  // how many times as fast as it plays as it catches up (0: at once)
};

const Engine kEngines[] = {
    {"48 kHz, messages at once", 48000, 0, 0, 0, 0, 0, true},
    {"44.1 kHz, messages up to 40 ms late, the device clock 1e-4 fast", 44100, 1e-4, 40, 0, 0, 0,
     true},
    {"48 kHz, messages up to 40 ms late, the device clock 1e-4 slow", 48000, -1e-4, 40, 0, 0, 0,
     true},
    {"44.1 kHz, the rendering stands still for 1.5 s in the error word's blinking and catches "
     "up in one burst",
     44100, 1e-4, 40, 0, 1500, 1500, true},
    {"48 kHz, the device starts 400 ms after the click, renders a few frames, stands still for "
     "1.5 s and catches up in one burst",
     48000, -1e-4, 40, 400, 20, 1500, true},
    {"44.1 kHz, the device renders a few frames, stands still for 1.5 s and goes on where it "
     "stopped",
     44100, 1e-4, 40, 0, 20, 1500, false},
    {"48 kHz, the device renders a few frames, stands still for 1.2 s and catches up twenty times "
     "as fast as it plays",
     48000, 0, 40, 0, 20, 1200, true, "SS", 20},
    {"48 kHz, messages up to 40 ms late, the device starts 1.6 s after the click: the praise "
     "starts silently and joins the sound",
     48000, 1e-4, 40, 1600, 0, 0, true, "JS"},
    {"48 kHz, the device starts 1.95 s after the click, as the praise has ended: the praise is "
     "silent, the error word sounds from its start",
     48000, -1e-4, 40, 1950, 0, 0, true, "QS"},
    {"44.1 kHz, messages up to 40 ms late, the device starts 2.6 s after the click: the praise "
     "is silent, the error word starts silently and joins the sound",
     44100, 1e-4, 40, 2600, 0, 0, true, "QJ"},
};

// The praise and the error word's blinking on engine `e`, through the worklet (`pumpEvery` 0) or
// as buffers whose timer looks every `pumpEvery` ms: every wait on its tick, every run that sounds
// started on its chosen frame (as it starts, or as it joins) and sounding whole.
void playsWhole(const Engine& e, double pumpEvery) {
  installEngine(TRAINER_AUDIO_CLOCK_JS, TRAINER_VOICE_WORKLET_JS, TRAINER_VOICE_WASM, e.rate,
                e.drift, e.maxDelay, e.startAfter, e.stallAt, e.stallFor, e.catchUp, e.catchUpSpeed,
                pumpEvery);
  {
    web::WebToneDriver driver;
    PageWaiter waiter(driver);
    console::Sound sound(driver, waiter);
    for (int frequency = 440; frequency <= 1430; frequency += 110) {
      ASSERT_TRUE(sound.playTone(static_cast<std::int16_t>(frequency), frequency / 1500.0f));
    }
    ASSERT_TRUE(driver.waitStopped(waiter));
    pageSleeps(300);
    for (int blink = 0; blink < 3; ++blink) {
      ASSERT_TRUE(sound.playTune(trainer::texts::kErrorTune));
      ASSERT_TRUE(sound.playTune(trainer::texts::kErrorPause));
    }
    ASSERT_TRUE(driver.waitStopped(waiter));
  }
  pageSleeps(1000);  // the engine renders the rest
  removeEngine();

  const std::vector<std::vector<std::uint64_t>> expected = {praiseReturns(), kErrorReturns};
  const std::uint32_t lengths[] = {kPraiseTicks, kErrorTicks};
  ASSERT_EQ(anchorCount(), 2) << "the praise and the error word's blinking, a run each";
  // A device that has not started 1.5 s after the click: the first run has started silently by
  // then.
  if (deviceStart() - clickTime() > 1500) {
    EXPECT_EQ(anchorField(0, 2), -1);
    EXPECT_LE(anchorField(0, 1) - clickTime(), 1500);
  }
  double worst = 0;
  int next = 0;
  for (int r = 0; r < 2; ++r) {
    const int run = static_cast<int>(anchorField(r, 0));
    const double start = anchorField(r, 1);
    std::vector<std::uint64_t> ticks;
    for (; next < returnCount() && returnField(next, 0) == run; ++next) {
      const auto tick = static_cast<std::uint64_t>(returnField(next, 1));
      ticks.push_back(tick);
      // Tick k is due k ticks after the start.
      const double late = returnField(next, 2) - (start + tick * kTickMilliseconds);
      EXPECT_GE(late, 0) << "run " << r << ": the wait at tick " << tick << " returned early";
      EXPECT_LE(late, 0.1) << "run " << r << ": the wait at tick " << tick << " returned late";
      worst = std::max(worst, std::abs(late));
    }
    EXPECT_EQ(ticks, expected[r]) << "run " << r;
    const double frames =
        static_cast<double>(console::SquareWave::samplesForTicks(lengths[r], e.rate));
    const char how = e.runs[r];
    if (how == 'Q') {
      EXPECT_EQ(anchorField(r, 2), -1) << "run " << r << " sounded from its start";
      EXPECT_TRUE(std::isnan(joinedFrame(run))) << "run " << r << " joined the sound";
      EXPECT_FALSE(startedInWorklet(run)) << "run " << r << " started in the worklet";
      continue;
    }
    // The voice started the run on the frame chosen for its tick 1 (as it starts, or as it
    // joins), and sounded every entry whole from there or from the join on.
    const double chosen = how == 'S' ? anchorField(r, 2) : joinedFrame(run);
    ASSERT_TRUE(how == 'S' ? chosen >= 0 : !std::isnan(chosen))
        << "run " << r << (how == 'S' ? " was silent" : " never joined");
    if (how == 'J') EXPECT_EQ(anchorField(r, 2), -1) << "run " << r << " sounded from its start";
    EXPECT_EQ(startedFrame(run), chosen) << "run " << r;
    const double from = how == 'S' ? 0 : soundsFrom(run) - chosen;
    if (how == 'J') {
      // From the frame the page chose, the lead after the join: the join reaches the voice in
      // time, as a start does.
      EXPECT_EQ(soundsFrom(run), joinedFrom(run)) << "run " << r;
      EXPECT_GT(from, 0) << "run " << r << " joined before its tick 1";
      EXPECT_LT(from, frames) << "run " << r << " joined after its end";
    }
    EXPECT_EQ(lateEntries(run), 0) << "run " << r;
    EXPECT_EQ(firstDifference(run, chosen, from, frames), -1) << "run " << r;
    // The sound follows the ticks by the lead, to within a step of the device (512 frames) and
    // what the device's clock drifts from the page's over the 2 s the clock keeps its sightings;
    // a run that joins is placed back from the join to its start on the page's clock, over which
    // it drifts as well.
    const double back = how == 'S' ? 0 : joinedAt(run) - start;
    EXPECT_NEAR(reachedLessLead(chosen), start,
                512 * 1000.0 / e.rate + std::abs(e.drift) * (2000 + back))
        << "run " << r;
  }
  std::printf("%s: the waits' worst error %.3f ms\n", e.what, worst);
}

TEST(WebToneDriverTest, EveryWaitReturnsOnItsTickAndEveryRunSoundsWholeWhateverTheEngineDoes) {
  for (const Engine& e : kEngines) {
    SCOPED_TRACE(e.what);
    playsWhole(e, 0);
  }
}

// Where the page has no worklet: the same, with the voice as buffers, the page's timer looking
// every 5 ms, or every 30 ms (a page that paints on its own thread, as WebKit's under Xvfb does).
// The runs that start silently and join the sound are checked through the worklet only, where
// the frame a join sounds from is read.
TEST(WebToneDriverTest, AsBuffersEveryRunSoundsWholeWhateverTheEngineAndThePageDo) {
  for (double pumpEvery : {5.0, 30.0}) {
    for (const Engine& e : kEngines) {
      SCOPED_TRACE(e.what);
      SCOPED_TRACE(pumpEvery);
      playsWhole(e, pumpEvery);
    }
  }
}

}  // namespace
