// The voice of the drill: the voice module (web_voice.cpp), compiled by the page, renders the
// sound frame by frame. The page posts [kind, run, tick, frequency, ticks] messages; a start names
// the frame of the run's tick 1 in place of a tick, and is answered with the frame on which the
// run did start (and the frame it sounds from); a bell names the frame it rings on in place of a tick. A join is a start of a run
// that has been going on silently, [JOIN, run, frame of its tick 1, its messages so far]: it starts
// on that frame even when the frame has passed, and then sounds from the frame rendered next on as
// it would have from there.
//
// In the page's audio worklet the processor below renders every quantum. Where the page has no
// audio worklet (a page served over plain http), the page runs the same voice itself
// (LogicTrainerVoice) and plays what it renders as buffers, each on its own frame.
const START = 1, SEGMENT = 2, CUT = 3, BELL = 4, JOIN = 5;
const QUANTUM = 128;  // the frames of one render quantum

// The voice from the compiled module `module` at `rate` frames a second; `say` takes its answers.
// `receive(message, frame)`: a message, with the frame the voice renders next; `render(channels,
// frame)`: the channels' length in frames from frame `frame` on.
function LogicTrainerVoice(module, rate, say) {
  // The module needs nothing from outside; any import it names is a stub.
  const imports = {};
  for (const wanted of WebAssembly.Module.imports(module)) {
    imports[wanted.module] = imports[wanted.module] || {};
    imports[wanted.module][wanted.name] = () => 0;
  }
  const voice = new WebAssembly.Instance(module, imports).exports;
  if (voice._initialize) voice._initialize();
  voice.voice_init(rate);
  const pending = [];  // messages that wait behind a start which has not yet come
  let startAt = null;  // [run, frame, joins] of that start
  const bells = [];    // the frames of the bells to come

  function apply([kind, run, tick, frequency, ticks]) {
    if (kind === SEGMENT) {
      voice.voice_segment(run, tick, frequency, ticks);
    } else if (kind === CUT) {
      voice.voice_cut(run, tick);
    }
  }

  // A run starts on the frame the page chose for it (at once when that has passed); the messages
  // behind it follow, up to the next start.
  // A run that joins starts on its own frame, the frames since then rendered unheard.
  function startRun(frame) {
    const [run, first, joins] = startAt;
    voice.voice_start(run);
    pending.shift();
    startAt = null;
    while (pending.length > 0 && !startAt) {
      const message = pending.shift();
      if (message[0] === START) {
        pending.unshift(message);
        startAt = [message[1], message[2], message[3] === JOIN];
      } else {
        apply(message);
      }
    }
    const behind = joins ? frame - first : 0;
    for (let done = 0; done < behind; done += 1024) voice.voice_render(Math.min(behind - done, 1024));
    say({ started: run, frame: behind > 0 ? first : frame, from: frame });
  }

  // Renders `count` samples into the channels from `offset` on.
  function renderInto(channels, offset, count) {
    for (let done = 0; done < count;) {
      const n = Math.min(count - done, 1024);
      const samples = new Float32Array(voice.memory.buffer, voice.voice_render(n), n);
      for (const channel of channels) channel.set(samples, offset + done);
      done += n;
    }
  }

  return {
    receive(message, frame) {
      if (message[0] === BELL) {
        bells.push(message[2]);
        return;
      }
      // A start with none waiting before it begins on its frame, or, when it has come less than a
      // render quantum before that frame (late), a quantum after the frame rendered next (no
      // quantum begins before that): the run then sounds whole, that much later.
      if (message[0] === START && !startAt) message[2] = Math.max(message[2], frame + QUANTUM);
      if (message[0] === JOIN) {
        // A start marked as a join, its messages behind it.
        const [, run, first, messages] = message;
        pending.push([START, run, first, JOIN, 0], ...messages.map((kept) => kept.slice()));
        if (!startAt) startAt = [run, first, true];
      } else if (startAt || message[0] === START) {
        pending.push(message);
        if (!startAt) startAt = [message[1], message[2], false];
      } else {
        apply(message);
      }
    },
    // A run starts, and a bell rings, on its frame (at once when that has passed).
    render(channels, frame) {
      const count = channels[0].length;
      let done = 0;
      while (true) {
        const start = startAt ? startAt[1] : Infinity;
        const next = Math.min(start, bells.length > 0 ? bells[0] : Infinity);
        if (next >= frame + count) break;
        const at = Math.max(next - frame, done);
        renderInto(channels, done, at - done);
        done = at;
        if (next === start) {
          startRun(frame + at);
        } else {
          bells.shift();
          voice.voice_bell();
        }
      }
      renderInto(channels, done, count - done);
    },
  };
}

if (typeof registerProcessor === "function") {
  class VoiceProcessor extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.voice = LogicTrainerVoice(options.processorOptions.module, sampleRate,
                                     (answer) => this.port.postMessage(answer));
      this.port.onmessage = (event) => this.voice.receive(event.data, currentFrame);
    }

    process(inputs, outputs) {
      this.voice.render(outputs[0], currentFrame);
      return true;
    }
  }
  registerProcessor("logic-trainer-voice", VoiceProcessor);
}
