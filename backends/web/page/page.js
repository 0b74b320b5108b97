// The page around the drill: the start control, the canvas and its scaling, full screen, the key
// events, the audio context with the voice's worklet, and the sleeps of the program, which runs in
// the module (web_main.cpp) and gives the page back to the browser whenever it waits.
var LogicTrainerPage = (function () {
  "use strict";
  const WIDTH = 640, HEIGHT = 480;
  const VOICE_START = 1, VOICE_BELL = 4;
  const FRAME_MILLISECONDS = 1000 / 60;  // a frame of the usual display

  let canvas = null, context2d = null, startButton = null, stage = null;
  let imageData = null, imageBuffer = null, imagePointer = 0;
  let canStart = false, running = false;
  let audio = null;          // { context, node, rate } once the voice's worklet is there
  let audioPrepared = null;  // the promise of that
  const firstFrames = new Map();
  const keys = [];
  let leftAlt = false;
  let waker = null, frameWaker = null;
  let framePending = false, frames = 0;

  // What the page did, for the tests and the benchmark.
  const record = { runs: [], chosen: [], returns: [], bells: [], sleeps: 0, wakes: 0, puts: 0,
                   starts: [], ends: [] };

  // --- The canvas: the largest whole factor of 640x480 in device pixels, centred on black. ---
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const factor = Math.floor(Math.min(innerWidth * ratio / WIDTH, innerHeight * ratio / HEIGHT));
    let width, height;
    if (factor >= 1) {
      width = WIDTH * factor / ratio;
      height = HEIGHT * factor / ratio;
    } else {
      // A window smaller than the picture: shrink it to fit, keeping its shape.
      const scale = Math.min(innerWidth / WIDTH, innerHeight / HEIGHT);
      width = WIDTH * scale;
      height = HEIGHT * scale;
    }
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
  }

  function blank() {
    context2d.fillStyle = "#000";
    context2d.fillRect(0, 0, WIDTH, HEIGHT);
  }

  function openDisplay() {
    blank();
  }

  function closeDisplay() {
    blank();
  }

  // The changed rectangle of the module's 640x480 RGBA picture into the canvas; the browser's next
  // frame shows it.
  function put(pointer, x, y, width, height) {
    if (imageBuffer !== HEAPU8.buffer || imagePointer !== pointer) {
      imageBuffer = HEAPU8.buffer;
      imagePointer = pointer;
      imageData = new ImageData(new Uint8ClampedArray(imageBuffer, pointer, WIDTH * HEIGHT * 4),
                                WIDTH, HEIGHT);
    }
    context2d.putImageData(imageData, 0, 0, x, y, width, height);
    record.puts++;
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      frames++;
    });
  }

  function frameState() {
    return framePending ? -1 : frames & 1;
  }

  // --- Sleeping: the program's waits end after their time, at an event that wakes them, or
  // (`untilFrames` > 0) once that many frames have been painted. ---
  function sleep(milliseconds, untilFrames, wakeUp) {
    record.sleeps++;
    let done = false, frameTimer = 0;
    // Timers come late by a millisecond or more (and by 4 ms once they nest): the last stretch of
    // a wait for a tick is spent giving the page back through a message, which comes at once.
    const timer = milliseconds >= 1 ? setTimeout(() => fire(), milliseconds) : 0;
    if (milliseconds < 1) yieldChannel.port2.postMessage(0);
    function fire() {
      if (done) return;
      done = true;
      clearTimeout(timer);
      clearTimeout(frameTimer);
      if (waker === fire) waker = null;
      if (frameWaker === fire) frameWaker = null;
      record.wakes++;
      wakeUp();
    }
    waker = fire;
    frameWaker = untilFrames > 0 ? fire : null;
    // The first frame from its callback (a picture put just now has its own asked for already,
    // which runs first); any further ones by a timer, which asks the browser for no frame of its
    // own (a frame painted with nothing new costs a good part of a changed one): the program then
    // puts its next picture half a frame before the frame that shows it.
    const onFrame = () => {
      if (frameWaker !== fire) return;
      if (untilFrames === 1) {
        fire();
      } else {
        frameTimer = setTimeout(() => fire(), (untilFrames - 0.5) * FRAME_MILLISECONDS);
      }
    };
    if (untilFrames > 0) requestAnimationFrame(onFrame);
  }

  const yieldChannel = new MessageChannel();
  yieldChannel.port1.onmessage = () => { if (waker) waker(); };

  function wake() {
    const fire = waker;
    if (fire) Promise.resolve().then(fire);
  }

  // --- Keys ---
  // Keys the browser keeps for itself (reload, full screen, developer tools); the program still
  // gets them.
  function browserKey(event) {
    return event.code === "F5" || event.code === "F11" || event.code === "F12" ||
      ((event.ctrlKey || event.metaKey) && ["KeyR", "KeyW", "KeyT", "KeyN", "KeyQ"].includes(event.code));
  }

  function keyDown(event) {
    if (event.code === "AltLeft") leftAlt = true;
    if (!running) {
      if (canStart && !event.repeat && !event.altKey && !event.ctrlKey && !event.metaKey &&
          !["Tab", "F5", "F11", "F12"].includes(event.code)) {
        event.preventDefault();
        start();
      }
      return;
    }
    if ((event.code === "Enter" || event.code === "NumpadEnter") && event.altKey) {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    if (event.isComposing) return;
    if (!browserKey(event)) event.preventDefault();
    const altGraph = event.getModifierState("AltGraph");
    const bits = (event.shiftKey ? 1 : 0) | (event.ctrlKey && !altGraph ? 2 : 0) |
      (event.altKey && leftAlt && !altGraph ? 4 : 0) | (event.getModifierState("NumLock") ? 8 : 0);
    keys.push([event.code, event.key, bits]);
    wake();
  }

  function nextKey(codePointer, codeSize, keyPointer, keySize) {
    const next = keys.shift();
    if (!next) return 0;
    stringToUTF8(next[0], codePointer, codeSize);
    stringToUTF8(next[1].length < keySize / 4 ? next[1] : "", keyPointer, keySize);
    return next[2] + 1;
  }

  // --- Full screen: Alt+Enter and a double click; Esc is locked where the browser offers it. ---
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!document.documentElement.requestFullscreen) return;
    document.documentElement.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(["Escape"]).catch(() => {});
      }
    }).catch(() => {});
  }

  // --- Audio: the context and the voice's worklet, made when the page loads and started at the
  // first key or click (browsers start audio only then). From file:// or without Web Audio the
  // drill runs silent, with its timing. ---
  async function prepareAudio() {
    try {
      const context = new AudioContext({ sampleRate: 48000, latencyHint: "interactive" });
      const response = await fetch("voice.wasm");
      const module = await WebAssembly.compile(await response.arrayBuffer());
      await context.audioWorklet.addModule("voice_worklet.js");
      const node = new AudioWorkletNode(context, "logic-trainer-voice", {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: { module },
      });
      node.port.onmessage = (event) => {
        firstFrames.set(event.data.started, event.data.frame);
        record.runs.push({ run: event.data.started, frame: event.data.frame });
        wake();
      };
      // A measuring page may put a node of its own between the voice and the speakers.
      let output = node;
      if (typeof window.logicTrainerAudioTap === "function") {
        output = await window.logicTrainerAudioTap(context, node);
      }
      output.connect(context.destination);
      audio = { context, node, rate: context.sampleRate };
    } catch (error) {
      console.warn("Логические элементы: no sound:", error);
      audio = null;
    }
  }

  function audioRate() {
    return audio && audio.context.state === "running" ? audio.rate : 0;
  }

  // The frame the audio rendering has reached. The context's time moves in steps of the device's
  // buffer (some ten milliseconds); between the steps the frame follows performance.now() at the
  // offset of the earliest sighting of a step, which allows for a slow drift of the two clocks.
  let clockOffset = null, lastSighting = 0;
  function audioFrame() {
    if (!audio) return 0;
    const now = performance.now();
    const rendered = audio.context.currentTime * 1000;
    const sighting = now - rendered;
    if (clockOffset === null || sighting < clockOffset) {
      clockOffset = sighting;
    } else {
      clockOffset += (now - lastSighting) * 1e-4;
    }
    lastSighting = now;
    const frame = Math.round(rendered * audio.rate / 1000);
    if (frame > lastRendered) {
      // The device's step: the smallest advance seen (a longer one spans several steps).
      if (lastRendered > 0) deviceStep = Math.min(deviceStep || Infinity, frame - lastRendered);
      lastRendered = frame;
    }
    return Math.round(Math.max(rendered, now - clockOffset) * audio.rate / 1000);
  }

  // How far ahead of the rendering a run of the player starts, so that its start reaches the
  // worklet in time: two of the device's steps (1024 frames until one is seen), at least two
  // quanta, at most a tenth of a second.
  let lastRendered = 0, deviceStep = 0;
  function audioLead() {
    if (!audio) return 0;
    return Math.min(Math.max(deviceStep ? 2 * deviceStep : 1024, 256), audio.rate / 10);
  }

  function firstFrame(run) {
    const frame = firstFrames.get(run);
    return frame === undefined ? -1 : frame;
  }

  function postVoice(kind, run, tick, frequency, ticks) {
    if (!audio) return;
    if (kind === VOICE_START) {
      firstFrames.delete(run);
      record.chosen.push({ run, frame: tick, at: audioFrame(), lead: audioLead() });
    } else if (kind === VOICE_BELL) {
      record.bells.push({ time: performance.now(), frame: audioFrame() });
    }
    audio.node.port.postMessage([kind, run, tick, frequency, ticks]);
  }

  function noteReturn(run, tick) {
    record.returns.push({ run, tick, frame: audioFrame(), time: performance.now() });
  }

  // --- Start and end ---
  async function start() {
    if (running || !canStart) return;
    running = true;
    startButton.hidden = true;
    record.starts.push(performance.now());
    if (audioPrepared) {
      await audioPrepared;
      if (audio) {
        await Promise.race([audio.context.resume(), new Promise((done) => setTimeout(done, 1000))]);
      }
    }
    const exitCode = await Module.ccall("web_run_program", "number", [], [], { async: true });
    record.ends.push({ time: performance.now(), exitCode });
    running = false;
    startButton.hidden = false;
    startButton.focus();
  }

  function init() {
    canvas = document.getElementById("screen");
    stage = document.getElementById("stage");
    startButton = document.getElementById("start");
    context2d = canvas.getContext("2d", { alpha: false });
    context2d.imageSmoothingEnabled = false;
    blank();
    layout();
    addEventListener("resize", layout);
    document.addEventListener("fullscreenchange", () => {
      if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
        navigator.keyboard.unlock();
      }
      layout();
    });
    addEventListener("keydown", keyDown, true);
    addEventListener("keyup", (event) => { if (event.code === "AltLeft") leftAlt = false; }, true);
    addEventListener("blur", () => { leftAlt = false; });
    startButton.addEventListener("click", (event) => { event.stopPropagation(); start(); });
    stage.addEventListener("click", () => { if (!running) start(); });
    stage.addEventListener("dblclick", () => { if (running) toggleFullScreen(); });
    if (window.AudioContext && window.AudioWorkletNode) audioPrepared = prepareAudio();
  }

  Module["onRuntimeInitialized"] = function () {
    canStart = true;
    startButton.disabled = false;
    startButton.focus();
  };
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", init);
  } else {
    init();
  }

  return {
    openDisplay, closeDisplay, put, frameState, sleep, nextKey,
    audioRate, audioFrame, audioLead, firstFrame, postVoice, noteReturn, record,
    isRunning: () => running, start,
    audioContext: () => audio && audio.context,
  };
})();
