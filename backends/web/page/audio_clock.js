// The audio clock of the page: which frame the audio rendering reaches at a moment of the page's
// own steady clock (performance.now), and the one rule that ties each run of the tone player to
// both. A run starts at the moment it is anchored, and on the frame the rendering reaches then,
// one fixed lead later. The player's ticks are then counted on the page's clock from that moment
// (web_audio.cpp), as the native real-time driver counts them on the steady clock, and the voice
// in the worklet sounds every entry of the run on the frames counted from that frame. So
// the waits return on their ticks whatever the rendering does, the sound follows them by the lead,
// and an entry queued on the tick before its own still reaches the worklet in time, also when the
// page's messages reach the worklet late.
//
// The rendering is seen through the context's time, which moves in steps of the device's buffer.
// Right after a step the context's time is nearest to the truth: the clock keeps the earliest of
// those sightings of the last few seconds (a device clock that drifts from the page's moves it on).
// A rendering may stand still (a sound server that has not yet taken the stream, a device that
// lost its buffer): the clock then goes on counting from its last sighting, as a rendering that
// catches up on what it missed does; one that resumes where it stopped starts a new count. The
// first run waits until the rendering has kept pace for a while, so that a device that stands
// still as it starts neither shifts nor cuts a tune. Keeping pace is moving on with the page's
// clock: a rendering that catches up runs ahead of it, for some tens of milliseconds after a
// stand-still of a second (WebKit's as it starts), and a start chosen then would be passed
// before it arrives. A device that has not started when that wait ends leaves the run silent,
// its ticks counted from then all the same; when the device starts later, the run joins it from
// where it is: it is anchored on the frame its tick 1 would have had, and its entries sound from
// the frame the lead after the join on, exactly as they would have from there (the lead covers a
// late message, and the buffers' starts where the voice plays as buffers, as for a start).
// Where the page has no audio worklet, the same voice plays on the page's thread as buffers
// scheduled on the context's frames (buffered()).
//
// Runs in the page (before page.js) and under node (the web unit tests), with no browser.
var LogicTrainerAudioClock = (function () {
  "use strict";
  // How far the sound follows the ticks: the longest a message to the worklet may take on a busy
  // machine (40 ms) and a render quantum, by which a start must come before its frame; where the
  // page plays the voice as buffers, what a message changes begins a buffer and a quantum after
  // the context's frame (some 14 ms), and the buffers' starts may reach the engine as late. The
  // first run is anchored on a rendering that keeps pace, so a catching-up rendering's run ahead
  // of the page's clock is not part of it.
  const LEAD_MILLISECONDS = 60;
  // How long a sighting counts: a device clock that drifts from the page's moves on within it.
  const SIGHTINGS_MILLISECONDS = 2000;
  // A rendering that has not moved for this long stands still.
  const STILL_MILLISECONDS = 100;
  // How long the rendering must have kept pace before the first run is anchored on it.
  const STEADY_MILLISECONDS = 100;
  // A sighting earlier than the earliest kept by more than this shows a rendering that catches
  // up: far more than a device clock drifts in the sightings' time, and than the lateness of the
  // sightings it replaces.
  const CATCHING_UP_MILLISECONDS = 20;
  // The longest the first run waits, from the click that asked for the sound, for a device that
  // does not run yet (the drill then goes on silently within a second and a half of the click, a
  // look and a late timer included); and for one that runs, to keep pace (a sound server may take
  // the stream a second and a half late) or for the voice's module and worklet, still being made
  // on a busy machine.
  const START_WAIT_MILLISECONDS = 1400, PACE_WAIT_MILLISECONDS = 4000;
  const START = 1, BELL = 4, JOIN = 5;  // the worklet's messages (voice_worklet.js)

  // Whether the first run still waits for the sound, `waited` ms after the click that asked for
  // it; `running`: the device runs.
  function stillWaits(waited, running) {
    return waited < START_WAIT_MILLISECONDS || (running && waited < PACE_WAIT_MILLISECONDS);
  }
  const QUANTUM = 128;        // the frames of one render quantum
  // The frames of a buffer where the voice plays as buffers; how far they are rendered ahead of
  // the rendering's frame, and at most ahead of the context's.
  const BUFFER = 512;
  const AHEAD_MILLISECONDS = 200, LONGEST_MILLISECONDS = 3000;

  // `rate`: the frames per second; `contextTime()`: the context's time in seconds; `now()`: the
  // page's clock in milliseconds; `post(message)`: a message to the voice.
  function create({ rate, contextTime, now, post }) {
    // The sightings right after a step, [page time, page time less the context's]: the second
    // values rise from the first on (the earliest is the first; a later one that is earlier than
    // those before it takes their place).
    let sightings = [];
    let lastFrame = -1, movedAt = -Infinity, everSteady = false;
    // Since when, and from which frame, the rendering has kept pace.
    let pacedSince = Infinity, pacedFrom = Infinity;

    function sight() {
      const time = now();
      const seconds = contextTime();
      const frame = Math.round(seconds * rate);
      if (frame === lastFrame) return time;
      const offset = time - seconds * 1000;
      if (time - movedAt > STILL_MILLISECONDS) {
        // It moves again after standing still (or for the first time): counted anew from here.
        pacedSince = time;
        pacedFrom = frame;
        sightings = [];
      } else if (sightings.length > 0 && offset < sightings[0][1] - CATCHING_UP_MILLISECONDS) {
        pacedSince = time;
        pacedFrom = frame;
      }
      lastFrame = frame;
      movedAt = time;
      while (sightings.length > 0 && sightings[sightings.length - 1][1] >= offset) sightings.pop();
      sightings.push([time, offset]);
      while (sightings.length > 1 && sightings[0][0] < time - SIGHTINGS_MILLISECONDS) {
        sightings.shift();
      }
      return time;
    }

    // The frame the rendering reaches at page time `time` (a moment near now).
    function frameAt(time) {
      if (sightings.length === 0) return lastFrame < 0 ? 0 : lastFrame;
      return Math.max(lastFrame, (time - sightings[0][1]) * rate / 1000);
    }

    // True once the rendering has kept pace for a while, neither standing still nor catching up.
    function steady() {
      const time = sight();
      if (time - movedAt <= STILL_MILLISECONDS && time - pacedSince >= STEADY_MILLISECONDS &&
          (lastFrame - pacedFrom) * 1000 / rate >= STEADY_MILLISECONDS) {
        everSteady = true;
      }
      return everSteady;
    }

    // The frame on which what the page does now sounds: the lead after the rendering's frame now.
    function leadFrame() {
      return Math.ceil(frameAt(sight()) + LEAD_MILLISECONDS * rate / 1000);
    }

    // Anchors run `run` now, or returns null while the rendering has not yet kept pace: the
    // moment of its start and its first frame, which the worklet is told.
    function anchor(run) {
      if (!steady()) return null;
      const time = now();
      const frame = leadFrame();
      post([START, run, frame, 0, 0]);
      return { time, frame };
    }

    // Rings the bell now, as heard the lead later.
    function bell() {
      post([BELL, 0, leadFrame(), 0, 0]);
    }

    // The run that started silently, while it may still join the sound: { run, time, messages }.
    let silent = null;

    // Run `run` starts now, `waited` ms after the click that asked for the sound; `running`: the
    // device runs. Returns the moment of its start and its first frame for a run that sounds, the
    // moment and -1 for one that starts silently, or null while it still waits for the sound.
    function startRun(run, waited, running) {
      const anchored = running && anchor(run);
      if (anchored || stillWaits(waited, running)) return anchored || null;
      silent = { run, time: now(), messages: [] };
      return { time: silent.time, frame: -1 };
    }

    // A message of a silent run's voice, kept for its join.
    function keep(message) {
      if (silent && silent.run === message[1]) silent.messages.push(message);
    }

    // Joins the silent run `run` to the sound once the device runs and keeps pace: it is anchored
    // on the frame its tick 1 would have had (the lead after the frame the rendering reached at
    // its start), and the worklet is given it with every message it had, to sound from the lead
    // after the rendering's frame now. Returns { frame: of its tick 1, from: the frame it sounds
    // from }, or null while it cannot join yet.
    function join(run, running) {
      if (!silent || silent.run !== run || !running || !steady()) return null;
      // (Before the device's first frame when the run started before the device did.)
      const frame = Math.ceil((silent.time - sightings[0][1]) * rate / 1000 +
                              LEAD_MILLISECONDS * rate / 1000);
      const from = Math.max(leadFrame(), frame);
      post([JOIN, run, frame, silent.messages, from]);
      silent = null;
      return { frame, from };
    }

    return { rate, sight, frameAt, steady, anchor, bell, startRun, keep, join };
  }

  // The voice on the page's own thread, where the context has no audio worklet: what it renders
  // plays as buffers of BUFFER frames, each started on its own frame of the context. It renders
  // AHEAD_MILLISECONDS ahead of the frame the rendering reaches now by the clock (`clock`, made by
  // create()), looking whenever `pump()` is called and at each message, so that a page held up
  // for a while (a browser that paints on the page's thread) still has its buffers given in time.
  // The clock's frame goes on while the rendering stands still, so the buffers are there when it
  // catches up in one burst; it renders no further than LONGEST_MILLISECONDS past the context's
  // own frame. A message is taken on the first frame whose buffer may still be replaced (a buffer
  // after the context's frame): the voice is put back as it was before that buffer (which holds
  // every message before, each taken on a frame no later), takes the message and renders those
  // buffers again; one that comes out the same keeps its source, and from the first that differs
  // on each source is stopped and a fresh one started. So the sound is the worklet's, whatever was
  // rendered ahead. A buffer whose frame has passed (the page was held up longer) is rendered all
  // the same and dropped, so that the voice's frames stay the context's. `makeVoice(say)` makes
  // the voice (voice_worklet.js's), which says its answers to `say`; the answers of a buffer go on
  // to `say` once it is past replacing. Returns { receive(message), pump(), counts: the buffers
  // played (replacements too) and dropped }.
  function buffered(makeVoice, context, output, clock, say) {
    const rate = context.sampleRate;
    const ahead = AHEAD_MILLISECONDS * rate / 1000, longest = LONGEST_MILLISECONDS * rate / 1000;
    let heard = [];  // what the voice said in the buffer being rendered
    const voice = makeVoice((answer) => heard.push(answer));
    let next = -1;   // the frame rendered next
    // The buffers given and not yet past replacing: { frame, state, samples, heard, source }.
    let queue = [];
    const counts = { played: 0, dropped: 0 };

    // The first frame from which a buffer may still be replaced.
    const firstFree = () => Math.ceil(context.currentTime * rate) + QUANTUM + BUFFER;

    // The buffers before frame `free` are past replacing: their answers are passed on.
    function settle(free) {
      while (queue.length > 0 && queue[0].frame < free) queue.shift().heard.forEach(say);
    }

    function renderNext() {
      const entry = { frame: next, state: voice.save(), samples: new Float32Array(BUFFER) };
      heard = [];
      voice.render([entry.samples], next);
      entry.heard = heard;
      next += BUFFER;
      return entry;
    }

    function play(entry) {
      const buffer = context.createBuffer(1, BUFFER, rate);
      buffer.copyToChannel(entry.samples, 0);
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(output);
      source.start(entry.frame / rate);
      entry.source = source;
      queue.push(entry);
      counts.played++;
    }

    function pump() {
      if (context.state !== "running") return;
      const free = firstFree();
      settle(free);
      const playing = free - BUFFER;
      if (next < 0) next = playing;
      const until = Math.min(Math.max(clock.frameAt(performance.now()), playing) + ahead,
                             playing + longest);
      while (next + BUFFER <= until) {
        const entry = renderNext();
        if (entry.frame >= playing) {
          play(entry);
        } else {
          entry.heard.forEach(say);
          counts.dropped++;
        }
      }
    }

    function receive(message) {
      settle(firstFree());
      const given = queue;
      if (given[0]) {
        voice.restore(given[0].state);
        next = given[0].frame;
      }
      queue = [];
      // What the voice says of the message itself (an entry that came late) is said at once.
      heard = [];
      voice.receive(message.slice(), Math.max(next, 0));
      heard.forEach(say);
      let same = true;
      for (const old of given) {
        const entry = renderNext();
        same = same && entry.samples.every((sample, i) => sample === old.samples[i]);
        if (same) {
          entry.source = old.source;
          queue.push(entry);
        } else {
          old.source.stop();
          play(entry);
        }
      }
      pump();
    }

    return { receive, pump, counts };
  }

  return { create, stillWaits, buffered, LEAD_MILLISECONDS };
})();

if (typeof module === "object" && module.exports) module.exports = LogicTrainerAudioClock;
