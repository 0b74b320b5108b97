// The drill's web page in each engine (browser.mjs): every screen of a run on the canvas pixel for
// pixel as its reviewed picture (tests/golden/) shows it, a scripted run with right and wrong
// answers, Tab, an early Enter and a second run, Esc through the goodbye, the recorded sound against the native voice with the return moments of
// the waits, and the title tune in a tab in the background.
//
// Environment: WEB_PAGE_DIRECTORY (the built page), NATIVE_BUILD (the native build with
// web-reference).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { servePage, launch, openPage, record, ENGINES } from "./browser.mjs";
import { loadReference, watchCanvas, expectScreen as showsScreen, typeKeys } from "./screens.mjs";
import { pause, recordSound, recording, referenceSamples, pictureSizedForWebKit, WAIT_BOUND,
         compareRun, checkSoundOfRun, joinedLate, TIMED } from "./sound.mjs";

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

for (const engine of ENGINES) {
  test(`${engine}: the sound matches the native voice and every wait returns within ` +
       `${WAIT_BOUND} ms of its tick`, TIMED, async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url,
                                  { beforeLoad: `(${watchCanvas})(); (${recordSound})();`, server });
      await pictureSizedForWebKit(page, browser);
      await page.click("#start");
      await expectScreen(page, "title");
      const lateness = await checkSoundOfRun(page, loaded);
      console.log(`${engine}: return moments past their ticks: ${lateness.map((ms) => ms.toFixed(2)).join(" ")} ms`);
    } finally {
      await browser.close();
    }
  });
}

// From the title (its tune playing): on to the first exercise, its right answer (the praise),
// and Esc through to the program's end.
async function titlePraiseAndEnd(page) {
  await pause(800);
  await typeKeys(page, " ");
  await expectScreen(page, "exercise-01");
  await typeKeys(page, reference.answers[0] + "\r");
  await pause(800);
  await typeKeys(page, "\x1b");
  await page.waitForFunction(() => LogicTrainerPage.record.ends.length === 1, { timeout: 8000 });
}

// Installed before the page loads: the `which`-th start of a run (a message of the page to its
// voice, an array whose first element is 1, or 5 for a run that joins the sound late; the page's
// own yields are no arrays) reaches the
// worklet well after the frame chosen for it, as on a machine far busier than the sound's lead
// allows for: it is held for the lead and 60 ms, and the messages behind it wait with it, in
// order.
function delayVoiceStart(which) {
  const post = MessagePort.prototype.postMessage;
  let starts = 0, held = null;
  MessagePort.prototype.postMessage = function (message, ...rest) {
    if (Array.isArray(message) && (message[0] === 1 || message[0] === 5) && ++starts === which) {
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
       "started, and its waits return on their ticks all the same", TIMED,
  async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, {
        beforeLoad: `(${watchCanvas})(); (${recordSound})(); (${delayVoiceStart})(2);`, server });
      await pictureSizedForWebKit(page, browser);
      await page.click("#start");
      await expectScreen(page, "title");
      await titlePraiseAndEnd(page);
      const pageRecord = await record(page);
      // The praise started later than the frame chosen for it.
      const run = pageRecord.runs[1];
      const chosen = pageRecord.chosen.filter((entry) => entry.run === run.run).pop();
      assert.ok(run.frame > chosen.frame,
                `the praise started on its chosen frame ${chosen.frame}: nothing was late`);
      const lateness = compareRun(reference, "praise", run.run, await recording(page), pageRecord,
                                  true);
      console.log(`${engine}: started ${((run.frame - chosen.frame) * 1000 / reference.sampleRate)
        .toFixed(1)} ms late; return moments past their ticks: ` +
        lateness.map((ms) => ms.toFixed(2)).join(" ") + " ms");
    } finally {
      await browser.close();
    }
  });
}

// Installed before the page loads: to the page, the audio context's device starts `delay` ms
// after the page first asks it to (the click), or when it really runs if that is later, as a
// device through a sound server that has just started does: until then its context says it is
// suspended and its time stands at 0, and then it runs, its time where the rendering is.
function startDeviceLate(delay) {
  for (const name of ["AudioContext", "webkitAudioContext"]) {
    const Context = window[name];
    if (!Context) continue;
    window[name] = class extends Context {
      get state() {
        return this.shown || super.state !== "running" ? super.state : "suspended";
      }
      get currentTime() {
        return this.state === "running" ? super.currentTime : 0;
      }
      resume() {
        if (this.asked === undefined) {
          this.asked = performance.now();
          setTimeout(() => {
            this.shown = true;
            if (super.state === "running") this.dispatchEvent(new Event("statechange"));
          }, delay);
        }
        return super.resume();
      }
    };
  }
}

// Installed before the page loads: the line under the picture as it changes, [time, text], each
// change seen as the page makes it.
function watchNotice() {
  window.notices = [[0, ""]];
  new MutationObserver(() => {
    const notice = document.getElementById("notice");
    const text = notice ? notice.textContent : "";
    if (window.notices.at(-1)[1] !== text) window.notices.push([performance.now(), text]);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const DEVICE_LATE = 1800;
for (const engine of ENGINES) {
  test(`${engine}: a sound device that starts late: the drill goes on silently within 1.5 s of ` +
       "the click, saying so, and the title tune joins the sound from where it is, its waits on " +
       "their ticks; the praise sounds whole", {
    ...TIMED,
    // Chromium through a sound server stands still for some 1.5 s more once its device runs: the
    // title tune has ended by then.
    ...(engine === "chromium" && process.env.WEB_SOUND_RATE &&
        { skip: "Chromium's device through a sound server keeps pace only after the title tune" }),
  }, async () => {
    const browser = await launch({ engine });
    try {
      const page = await openPage(browser, server.url, {
        beforeLoad: `(${watchCanvas})(); (${recordSound})(); (${watchNotice})(); ` +
          `(${startDeviceLate})(${DEVICE_LATE});`,
        server });
      await pictureSizedForWebKit(page, browser);
      await page.click("#start");
      await expectScreen(page, "title");
      await page.waitForFunction(() => LogicTrainerPage.record.joined.length === 1,
                                 { timeout: 4000 });
      await titlePraiseAndEnd(page);
      const pageRecord = await record(page);
      // The title tune started silently within 1.5 s of the click.
      const [title, praise] = pageRecord.chosen;
      assert.equal(title.frame, -1, "the title tune waited for the device and sounded whole");
      const silentAfter = title.time - pageRecord.starts[0];
      assert.ok(silentAfter <= 1500, `the drill went on silently ${silentAfter.toFixed(0)} ms ` +
                "after the click");
      // The line under the picture said so from then, within the 1.5 s, until the device ran.
      const notices = await page.evaluate(() => window.notices);
      const ran = pageRecord.soundRunning.at(-1);
      assert.deepEqual(notices.map(([, text]) => text),
                       ["", "Нет звука: звуковое устройство не включилось.", ""]);
      const [, [saidAt], [clearedAt]] = notices;
      assert.ok(saidAt >= title.time && saidAt - pageRecord.starts[0] <= 1500 && clearedAt >= ran,
                `the line said so from ${saidAt} to ${clearedAt} ms, the click at ` +
                `${pageRecord.starts[0]} ms, the silent start at ${title.time} ms and the device ` +
                `from ${ran} ms`);
      // It joined the sound before its end, and sounds as the native voice from there.
      const samples = await recording(page);
      const joined = pageRecord.runs.find((entry) => entry.run === title.run);
      assert.ok(joined, "the title tune never joined the sound");
      const heard = referenceSamples(reference, "title").length - (joined.from - joined.frame);
      assert.ok(heard > 0, "the title tune joined the sound after its end");
      const lateness = [
        ...compareRun(reference, "title", title.run, samples, pageRecord),
        ...compareRun(reference, "praise", praise.run, samples, pageRecord),
      ];
      console.log(`${engine}: silent ${silentAfter.toFixed(0)} ms after the click, the device ran ` +
        `${(pageRecord.soundRunning.at(-1) - pageRecord.starts[0]).toFixed(0)} ms after it, the ` +
        `title tune joined it with ${(heard * 1000 / reference.sampleRate).toFixed(0)} ms left; ` +
        `return moments past their ticks: ${lateness.map((ms) => ms.toFixed(2)).join(" ")} ms`);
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
       TIMED, async () => {
    const browser = await launch({ engine, throttled: true });
    try {
      const page = await openPage(browser, server.url, { beforeLoad: `(${recordSound})();`, server });
      await page.evaluate(countHiddenTimers);
      await page.click("#start");
      // The title tune sounds in the worklet (from its start, or, where the device started after
      // the drill had gone on silently, from where it joined the sound).
      await page.waitForFunction(() => LogicTrainerPage.record.runs.length === 1);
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
      const expected = referenceSamples(reference, "title");
      const started = pageRecord.runs[0];
      assert.ok(started, "the title tune never started in the worklet");
      let worst = 0;
      for (let i = joinedLate("title", started.run, pageRecord) ? started.from - started.frame : 0;
           i < expected.length; ++i) {
        worst = Math.max(worst, Math.abs((samples[started.frame + i] ?? 0) - expected[i]));
      }
      assert.ok(worst <= 1e-6, `the title tune differs from the native voice by ${worst}`);
    } finally {
      await browser.close();
    }
  });
}
