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
// still as it starts neither shifts nor cuts a tune.
//
// Runs in the page (before page.js) and under node (the web unit tests), with no browser.
var LogicTrainerAudioClock = (function () {
  "use strict";
  // How far the sound follows the ticks: the longest a message to the worklet may take on a busy
  // machine, and a device's step.
  const LEAD_MILLISECONDS = 60;
  // How long a sighting counts: a device clock that drifts from the page's moves on within it.
  const SIGHTINGS_MILLISECONDS = 2000;
  // A rendering that has not moved for this long stands still.
  const STILL_MILLISECONDS = 100;
  // How far the rendering must have moved on before the first run is anchored on it.
  const STEADY_MILLISECONDS = 100;
  const START = 1, BELL = 4;  // the worklet's messages (voice_worklet.js)

  // `rate`: the frames per second; `contextTime()`: the context's time in seconds; `now()`: the
  // page's clock in milliseconds; `post(message)`: a message to the voice.
  function create({ rate, contextTime, now, post }) {
    // The sightings right after a step, [page time, page time less the context's]: the second
    // values rise from the first on (the earliest is the first; a later one that is earlier than
    // those before it takes their place).
    let sightings = [];
    let lastFrame = -1, movedAt = -Infinity, everSteady = false;
    let movedFrom = Infinity;  // the frame the rendering moved on from after standing still

    function sight() {
      const time = now();
      const seconds = contextTime();
      const frame = Math.round(seconds * rate);
      if (frame === lastFrame) return time;
      if (time - movedAt > STILL_MILLISECONDS) {
        // It moves again after standing still (or for the first time): counted anew from here.
        movedFrom = frame;
        sightings = [];
      }
      lastFrame = frame;
      movedAt = time;
      const offset = time - seconds * 1000;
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

    // True once the rendering has moved on by a while's frames without standing still.
    function steady() {
      const time = sight();
      if (time - movedAt <= STILL_MILLISECONDS &&
          (lastFrame - movedFrom) * 1000 / rate >= STEADY_MILLISECONDS) {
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

    return { rate, sight, frameAt, steady, anchor, bell };
  }

  return { create, LEAD_MILLISECONDS };
})();

if (typeof module === "object" && module.exports) module.exports = LogicTrainerAudioClock;
