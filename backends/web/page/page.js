// The page around the drill: the start control, the canvas and its scaling, full screen, the key
// events and the on-screen keys of a touch screen, the audio context with the voice's worklet,
// the line that says what is missing, and the sleeps of the program, which runs in the module
// (web_main.cpp) and gives the page back to the browser whenever it waits.
//
// Opened as the one-file page, the voice's module, its worklet and the icon come from
// LogicTrainerEmbedded (embed_page_files.mjs) instead of the files beside the page.
//
// A page that a class server served carries its mark (a meta element named logic-trainer-class):
// class_pupil.js then asks for the pupil's name before the start control shows, and takes the
// drill's records. Any other page loads no such script, and the records go nowhere.
var LogicTrainerPage = (function () {
  "use strict";
  const WIDTH = 640, HEIGHT = 480;
  const VOICE_BELL = 4;
  const FRAME_MILLISECONDS = 1000 / 60;  // a frame of the usual display
  const embedded = typeof LogicTrainerEmbedded === "object" ? LogicTrainerEmbedded : null;
  const settings = new URLSearchParams(location.search);
  const classServed = !!document.querySelector('meta[name="logic-trainer-class"]');

  let canvas = null, context2d = null, startButton = null, stage = null;
  let picture = null, pictureContext = null;  // the 640x480 picture as shown, for the tests
  let keysRow = null, notice = null;
  let imageData = null, imageBuffer = null, imagePointer = 0;
  let canStart = false, running = false, startWanted = false, failed = false;
  let keyGiven = false;
  let askingName = classServed;  // the pupil's name is asked for: the keys are the name field's
  let pupilClass = null;          // class_pupil.js's side, once it runs
  let coarsePointer = null;
  let audio = null;          // { context, node, rate } once the voice's worklet is there
  let audioContext = null;   // the context, made at once when the page loads
  let audioPrepared = null;  // the promise of the worklet and the graph
  let audioSettled = false;  // that promise has resolved, with the voice or without it
  let clock = null;          // the audio clock (audio_clock.js), with the context
  let soundAskedAt = 0;      // performance.now() of the click that started the drill
  const problems = { sound: "", page: "", fullScreen: "", pupilClass: "" };
  const keys = [];
  let leftAlt = false;
  let waker = null, frameWaker = null;
  let framePending = false, frames = 0;
  let lastPut = 0;  // the time of the picture put last

  // What the page did, for the tests and the benchmark: the runs as the worklet started them
  // (`runs`) and as the page anchored them (`chosen`), the silent runs that joined the sound
  // later (`joined`), the entries that reached the voice after their tick had begun (`late`), the
  // waits' returns, the bells, the buffers played and dropped where the voice plays as buffers
  // (`buffers`).
  const record = { runs: [], chosen: [], joined: [], late: [], returns: [], bells: [],
                   soundRunning: [], sleeps: 0, wakes: 0, puts: 0, starts: [], ends: [],
                   layouts: [] };

  // --- The canvas: a whole number of device pixels at the corner of the picture's box, as large
  // as the box allows, so that the browser shows each of its pixels as one device pixel and
  // resamples nothing. The module (web_display.cpp) places the picture in it as a native window
  // places it and puts it there in rectangles of device pixels: in the filling look (the default)
  // filling the canvas, its shape kept, in the whole-factor look (?look=whole) at the largest
  // whole factor that fits. ---
  const look = settings.get("look") === "whole" ? "whole" : "fill";
  let placement = { x: 0, y: 0, factor: 1, width: WIDTH, height: HEIGHT, look };

  // The canvas's size in CSS pixels goes in steps of the fewest that make whole device pixels at
  // this ratio (1 at a whole ratio, 8 at 2.625, 4 at 2.25): a size between them would end between
  // two device pixels, and the browser would resample the canvas to fit it.
  function deviceSize() {
    const ratio = window.devicePixelRatio || 1;
    let step = 1;
    while (step < 64 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-3) step++;
    if (Math.abs(step * ratio - Math.round(step * ratio)) > 1e-3) step = 1;
    const box = stage.getBoundingClientRect();
    const width = Math.floor(box.width / step) * step, height = Math.floor(box.height / step) * step;
    return [width, height, Math.round(width * ratio), Math.round(height * ratio)];
  }

  function layout() {
    const [cssWidth, cssHeight, width, height] = deviceSize();
    record.layouts.push([width, height, window.devicePixelRatio || 1]);
    canvas.style.width = cssWidth + "px";
    canvas.style.height = cssHeight + "px";
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    blank();
    if (canStart) Module["_web_display_laid_out"](width, height);
  }

  // The placement the module chose (for the tests).
  function placed(x, y, width, height, factor) {
    placement = { x, y, width, height, factor, look };
  }

  function blank() {
    context2d.fillStyle = "#000";
    context2d.fillRect(0, 0, canvas.width, canvas.height);
  }

  // Canvas pixels from the module: width x height RGBA pixels at (x, y).
  function put(pointer, x, y, width, height) {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4);
    context2d.putImageData(new ImageData(pixels, width, height), x, y);
  }

  // The pixels put since the last make one picture: the browser's next frame shows it.
  function presented() {
    record.puts++;
    lastPut = performance.now();
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      frames++;
    });
  }

  // The picture as the canvas shows it, 640x480, kept from the first call on (for the tests): the
  // module puts every change into it as well.
  function shownPicture() {
    if (!picture) {
      picture = document.createElement("canvas");
      picture.width = WIDTH;
      picture.height = HEIGHT;
      pictureContext = picture.getContext("2d", { alpha: false });
      pictureContext.fillStyle = "#000";
      pictureContext.fillRect(0, 0, WIDTH, HEIGHT);
      if (canStart) Module["_web_display_mirror"]();
    }
    return picture;
  }

  function putPicture(pointer, x, y, width, height) {
    if (imageBuffer !== HEAPU8.buffer || imagePointer !== pointer) {
      imageBuffer = HEAPU8.buffer;
      imagePointer = pointer;
      imageData = new ImageData(new Uint8ClampedArray(imageBuffer, pointer, WIDTH * HEIGHT * 4),
                                WIDTH, HEIGHT);
    }
    pictureContext.putImageData(imageData, 0, 0, x, y, width, height);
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
      if (clock) clock.sight();
      wakeUp();
    }
    waker = fire;
    frameWaker = untilFrames > 0 ? fire : null;
    // The first frame from its callback (a picture put just now has its own asked for already,
    // which runs first); any further ones by a timer, which asks the browser for no frame of its
    // own (a frame painted with nothing new costs a good part of a changed one). The timer ends
    // that many frames' time after the picture put last, so that each picture stays on the
    // screen as long whether the browser paints its frames in step with the display's refresh or
    // at once when asked (as a browser without a display does).
    const onFrame = () => {
      if (frameWaker !== fire) return;
      if (untilFrames === 1) {
        fire();
      } else {
        const end = lastPut + untilFrames * FRAME_MILLISECONDS;
        frameTimer = setTimeout(() => fire(), Math.max(0, end - performance.now()));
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
    if (!keyGiven) {
      // A keyboard is there: the on-screen keys go.
      keyGiven = true;
      showKeys();
    }
    wakeAudio();
    if (askingName) return;
    if (!running) {
      if (!event.repeat && !event.altKey && !event.ctrlKey && !event.metaKey &&
          !["Tab", "F5", "F11", "F12"].includes(event.code) && !followsNotices(event)) {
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

  // An on-screen key: the same key into the same keyboard, as the real one would give it.
  function onScreenKey(event) {
    const button = event.target.closest("button");
    if (!button) return;
    event.preventDefault();
    wakeAudio();
    if (askingName) return;
    if (!running) {
      start();
      return;
    }
    keys.push([button.dataset.code, button.dataset.key, 0]);
    wake();
  }

  // The on-screen keys: on a screen whose main pointer is a finger, until the first real key (or
  // asked for by the page's address, ?keys=1).
  function showKeys() {
    const wanted = settings.get("keys") === "1" ||
      (window.matchMedia && matchMedia("(pointer: coarse)").matches);
    keysRow.hidden = keyGiven || !wanted;
  }

  function nextKey(codePointer, codeSize, keyPointer, keySize) {
    const next = keys.shift();
    if (!next) return 0;
    stringToUTF8(next[0], codePointer, codeSize);
    stringToUTF8(next[1].length < keySize / 4 ? next[1] : "", keyPointer, keySize);
    return next[2] + 1;
  }

  // --- The line under the picture: what is missing, each in a few words. ---
  function setProblem(kind, text) {
    problems[kind] = text;
    // When the drill cannot run at all, that alone is said.
    const shown = (problems.page ? [problems.page]
      : [problems.sound, problems.fullScreen, problems.pupilClass]).filter((t) => t);
    notice.textContent = shown.join(" ");
    notice.hidden = shown.length === 0;
    if (text) console.warn("Логические элементы:", text);
  }

  // --- Full screen: Alt+Enter and a double click; Esc is locked where the browser offers it,
  // elsewhere the line under the picture says for a while that the first Esc leaves full screen. ---
  let fullScreenHintTimer = 0;
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!document.documentElement.requestFullscreen) return;
    document.documentElement.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(["Escape"]).catch(() => fullScreenHint());
      } else {
        fullScreenHint();
      }
    }).catch(() => {});
  }

  function fullScreenHint() {
    setProblem("fullScreen", "Первое нажатие Esc выходит из полноэкранного режима.");
    clearTimeout(fullScreenHintTimer);
    fullScreenHintTimer = setTimeout(() => setProblem("fullScreen", ""), 6000);
  }

  // --- Audio: the context, the voice's module and worklet and the graph, all made when the page
  // loads; the first key or click only resumes the context (browsers start audio only at a
  // gesture). The drill starts at once; the player's first run waits for the sound (anchorRun),
  // then goes on silently, with its timing, and the line under the picture says why. ---
  function prepareAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      setProblem("sound", "Нет звука: браузер не умеет Web Audio.");
      return null;
    }
    try {
      audioContext = new Context({ sampleRate: 48000, latencyHint: "interactive" });
    } catch (error) {
      console.warn(error);
      setProblem("sound", "Нет звука: браузер не открыл звуковое устройство.");
      return null;
    }
    // The clock from the start: a run may start silently before the voice is there (an engine
    // may make the worklet only once its device runs), and join it later. It tells the voice
    // nothing before the voice is there.
    const context = audioContext;
    clock = LogicTrainerAudioClock.create({
      rate: context.sampleRate, contextTime: () => context.currentTime,
      now: () => performance.now(), post: (message) => audio.post(message) });
    audioContext.addEventListener("statechange", () => {
      if (audioContext.state !== "running") return;
      record.soundRunning.push(performance.now());
      if (audio) setProblem("sound", "");
      watchPace();
    });
    // Outside a secure context an engine may keep the node's constructor but give the context
    // no worklet (Chromium does): both are needed, else the page runs the voice itself.
    const worklet = window.AudioWorkletNode && "audioWorklet" in Context.prototype;
    return (async () => {
      try {
        const bytes = embedded ? Uint8Array.from(atob(embedded.voice), (c) => c.charCodeAt(0))
          : await (await fetch("voice.wasm")).arrayBuffer();
        const module = await WebAssembly.compile(bytes);
        const said = (answer) => {
          if (answer.late) {
            record.late.push({ run: answer.late, tick: answer.tick, time: performance.now() });
            return;
          }
          record.runs.push({ run: answer.started, frame: answer.frame, from: answer.from,
                             time: performance.now() });
        };
        let node, post, Voice, buffers;
        if (worklet) {
          if (embedded) {
            await addEmbeddedModule(context.audioWorklet, embedded.worklet);
          } else {
            await context.audioWorklet.addModule("voice_worklet.js");
          }
          node = new AudioWorkletNode(context, "logic-trainer-voice", {
            numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
            processorOptions: { module },
          });
          node.port.onmessage = (event) => said(event.data);
          post = (message) => node.port.postMessage(message);
        } else {
          const source = embedded ? embedded.worklet : await (await fetch("voice_worklet.js")).text();
          Voice = new Function(`${source}\nreturn LogicTrainerVoice;`)();
          node = context.createGain();
          post = (message) => buffers.receive(message);
        }
        // A measuring page may put a node of its own between the voice and the speakers.
        let output = node;
        if (typeof window.logicTrainerAudioTap === "function") {
          output = await window.logicTrainerAudioTap(context, node);
        }
        output.connect(context.destination);
        audio = { context, node, rate: context.sampleRate, post };
        if (Voice) {
          buffers = LogicTrainerAudioClock.buffered(
            (say) => Voice(module, context.sampleRate, say), context, node, clock, said);
          record.buffers = buffers.counts;
          setInterval(buffers.pump, 5);
        }
        if (context.state === "running") setProblem("sound", "");
      } catch (error) {
        console.warn(String(error));
        setProblem("sound", "Нет звука: звуковой модуль не загрузился.");
        audio = null;
      }
      audioSettled = true;
    })();
  }

  // The worklet's source as a module of its own address: a data: address, which a page opened
  // from the disk may load (Chromium refuses a blob: address of such a page), else a blob: one.
  async function addEmbeddedModule(worklet, source) {
    try {
      await worklet.addModule("data:text/javascript;charset=utf-8," + encodeURIComponent(source));
    } catch (error) {
      console.warn(String(error));
      await worklet.addModule(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
    }
  }

  // Once the device runs, the clock looks at it often until it keeps pace, also when no run waits
  // for it (a run that started silently joins it then).
  let paceWatch = 0;
  function watchPace() {
    if (paceWatch) return;
    paceWatch = setInterval(() => {
      if (clock.steady()) {
        clearInterval(paceWatch);
        paceWatch = 0;
      }
    }, 10);
  }

  // At a key or a click: the context resumes within the gesture, as every engine wants it.
  function wakeAudio() {
    if (audioContext && audioContext.state !== "running" && audioContext.state !== "closed") {
      audioContext.resume().catch(() => {});
    }
  }

  // The player's run `run` starts now: the page's time of its start, anchored on the sound
  // (audio_clock.js) once it runs, or at once and silent when it does not run in time; -1 while it
  // may still start. Only the first run waits: the clock stays steady once it has been.
  const soundRuns = new Set();  // the runs that sound in the worklet
  function anchorRun(run) {
    const running = !!audioContext && audioContext.state === "running";
    const waited = performance.now() - soundAskedAt;
    // Silent at once where there is no voice, nor will be; the voice still being made waits as a
    // device that does not keep pace yet.
    const voiced = audioPrepared && (audio || !audioSettled);
    const started = !voiced ? { time: performance.now(), frame: -1 }
      : audio || !LogicTrainerAudioClock.stillWaits(waited, running)
        ? clock.startRun(run, waited, running && !!audio) : null;
    if (!started) return -1;
    record.chosen.push({ run, frame: started.frame, time: started.time });
    if (started.frame >= 0) {
      soundRuns.add(run);
    } else if (voiced && !running) {
      setProblem("sound", "Нет звука: звуковое устройство не включилось.");
    }
    return started.time;
  }

  // Whether run `run` sounds: a run that started silently joins the sound once the device runs
  // and keeps pace (audio_clock.js).
  function joinRun(run) {
    if (soundRuns.has(run)) return true;
    const joined = audioPrepared ? clock.join(run, !!audio && audio.context.state === "running")
      : null;
    if (!joined) return false;
    soundRuns.add(run);
    record.joined.push({ run, frame: joined.frame, from: joined.from });
    return true;
  }

  function postVoice(kind, run, tick, frequency, ticks) {
    if (kind === VOICE_BELL) {
      if (!audio || audio.context.state !== "running") return;
      record.bells.push({ time: performance.now() });
      clock.bell();
    } else if (soundRuns.has(run)) {
      audio.post([kind, run, tick, frequency, ticks]);
    } else if (audioPrepared) {
      clock.keep([kind, run, tick, frequency, ticks]);
    }
  }

  function noteReturn(run, tick) {
    record.returns.push({ run, tick, time: performance.now() });
  }

  // --- Start and end ---
  function setControl(state) {
    startButton.setAttribute("aria-disabled", state === "ready" ? "false" : "true");
    startButton.textContent = { loading: "Загрузка…", ready: "\u25B6 Начать",
                                broken: "Не запускается" }[state];
    startButton.dataset.state = state;
  }

  // Starts the drill. A click or key while the page still loads is kept: the drill starts as soon
  // as it can.
  async function start() {
    if (running || failed || askingName) return;
    if (!canStart) {
      startWanted = true;
      return;
    }
    running = true;
    startWanted = false;
    record.starts.push(performance.now());
    soundAskedAt = performance.now();
    startButton.hidden = true;
    setControl("ready");
    const exitCode = await Module.ccall("web_run_program", "number", [], [], { async: true });
    record.ends.push({ time: performance.now(), exitCode });
    running = false;
    startButton.hidden = false;
    startButton.focus();
  }

  function init() {
    canvas = document.getElementById("screen");
    stage = document.getElementById("box");
    startButton = document.getElementById("start");
    keysRow = document.getElementById("keys");
    notice = document.getElementById("notice");
    context2d = canvas.getContext("2d", { alpha: false });
    setControl(canStart ? "ready" : "loading");
    blank();
    if (typeof WebAssembly !== "object") {
      fail("Этот браузер не умеет WebAssembly: тренажёр в нём не работает.");
    } else if (failed) {
      fail("Тренажёр не загрузился: откройте страницу заново.");
    }
    if (embedded && !document.querySelector("link[rel~=icon]")) {
      const icon = document.createElement("link");
      icon.rel = "icon";
      icon.href = "data:image/png;base64," + embedded.icon;
      document.head.appendChild(icon);
    }
    showNotices(document.getElementById("notices"));
    if (window.ResizeObserver) {
      new ResizeObserver(() => layout()).observe(stage);
    } else {
      addEventListener("resize", () => layout());
    }
    layout();
    // A change of the pixel ratio alone (a zoom, another screen) may leave the box's CSS size.
    matchMediaRatio();
    document.addEventListener("fullscreenchange", () => {
      if (!document.fullscreenElement) {
        if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
        setProblem("fullScreen", "");
      }
    });
    addEventListener("keydown", keyDown, true);
    addEventListener("keyup", (event) => { if (event.code === "AltLeft") leftAlt = false; }, true);
    addEventListener("blur", () => { leftAlt = false; });
    startButton.addEventListener("click", (event) => {
      event.stopPropagation();
      wakeAudio();
      start();
    });
    stage.addEventListener("click", () => { if (!running) { wakeAudio(); start(); } });
    stage.addEventListener("dblclick", () => { if (running) toggleFullScreen(); });
    keysRow.addEventListener("click", onScreenKey);
    keysRow.addEventListener("dblclick", (event) => event.preventDefault());
    coarsePointer = window.matchMedia && matchMedia("(pointer: coarse)");
    if (coarsePointer && coarsePointer.addEventListener) {
      coarsePointer.addEventListener("change", showKeys);
    }
    showKeys();
    if (classServed) joinClass();
    if (!failed) audioPrepared = prepareAudio();
    if (location.protocol !== "file:" && !embedded && navigator.serviceWorker &&
        window.isSecureContext) {
      navigator.serviceWorker.register("sw.js").catch((error) => console.warn(error));
    }
  }

  // --- A class: class_pupil.js (inside the one-file page, or beside the served one) asks for the
  // pupil's name in place of the start control, which shows once the name is given. ---
  function joinClass() {
    startButton.hidden = true;
    const script = document.createElement("script");
    const begin = () => {
      pupilClass = LogicTrainerClass;
      pupilClass.begin(stage, () => {
        askingName = false;
        startButton.hidden = false;
        if (canStart) startButton.focus();
      });
    };
    if (embedded && embedded.classPupil) {
      script.textContent = embedded.classPupil;
      document.head.appendChild(script);
      begin();
      return;
    }
    script.src = "class_pupil.js";
    script.onload = begin;
    script.onerror = () => {
      askingName = false;
      startButton.hidden = false;
      setProblem("pupilClass", "Ответы не уйдут учителю: страница класса не загрузилась.");
    };
    document.head.appendChild(script);
  }

  // A record of the drill (web_main.cpp): to the class, when there is one.
  function drillRecord(entry) {
    if (pupilClass) pupilClass.record(entry);
  }

  // The notices' link: COPYRIGHT.txt beside the served page; the one-file page, which may be
  // copied anywhere alone, carries the same bytes and opens them as a file of its own in a new
  // tab. Following the link, by a click or by Enter on it, starts no drill.
  function showNotices(link) {
    link.addEventListener("click", (event) => event.stopPropagation());
    if (embedded && embedded.notices) {
      const bytes = Uint8Array.from(atob(embedded.notices), (c) => c.charCodeAt(0));
      link.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain;charset=utf-8" }));
      link.target = "_blank";
    }
  }

  function followsNotices(event) {
    return event.target.id === "notices" && ["Enter", "NumpadEnter"].includes(event.code);
  }

  // Kept here: a query that nothing holds may go, with its listener.
  let ratioQuery = null;
  function matchMediaRatio() {
    ratioQuery = window.matchMedia && matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    if (!ratioQuery || !ratioQuery.addEventListener) return;
    ratioQuery.addEventListener("change", () => { layout(); matchMediaRatio(); }, { once: true });
  }

  // The page cannot run the drill: the control says so and the line under the picture says why.
  function fail(text) {
    failed = true;
    if (!startButton) return;  // init() shows it
    setControl("broken");
    setProblem("page", text);
  }

  Module["onRuntimeInitialized"] = function () {
    canStart = true;
    if (picture) Module["_web_display_mirror"]();
    if (failed) return;
    setControl("ready");
    if (!askingName) startButton.focus();
    if (startWanted) start();
  };
  Module["onAbort"] = function () {
    fail(typeof WebAssembly !== "object"
      ? "Этот браузер не умеет WebAssembly: тренажёр в нём не работает."
      : "Тренажёр не загрузился: откройте страницу заново.");
  };
  // The script stands at the end of the page, after the elements it uses.
  if (document.readyState === "loading" && !document.getElementById("notice")) {
    document.addEventListener("DOMContentLoaded", init);
  } else {
    init();
  }

  return {
    openDisplay: blank, closeDisplay: blank, put, presented, placed, putPicture,
    canvasSize: () => [canvas.width, canvas.height], wholeLook: () => look === "whole",
    frameState, sleep, nextKey,
    anchorRun, joinRun, postVoice, noteReturn,
    drillRecord, record,
    isRunning: () => running, isReady: () => canStart, start,
    audioContext: () => audio && audio.context,
    picture: shownPicture, placement: () => placement, notice: () => notice.textContent,
    // The page's clock at which the rendering reaches `frame` (for the benchmark).
    frameTime: (frame) => (clock ? performance.now() - (clock.frameAt(performance.now()) - frame) *
      1000 / clock.rate : NaN),
  };
})();
