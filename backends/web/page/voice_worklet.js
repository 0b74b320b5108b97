// The voice of the drill: the voice module (web_voice.cpp), compiled by the page, renders the
// sound frame by frame. The page posts [kind, run, tick, frequency, ticks] messages; a start names
// the frame of the run's tick 1 in place of a tick, and is answered with the frame on which the
// run did start (and the frame it sounds from); a bell names the frame it rings on in place of a
// tick. A join is a start of a run that has been going on silently, [JOIN, run, frame of its
// tick 1, its messages so far, frame to sound from]: from that frame on (as a start, a quantum
// after the frame rendered next when it came late) the run sounds as it would have from its
// tick 1's frame, which it is answered with. An entry that reaches the voice after its tick has
// begun is answered with { late: run, tick } (it sounds shortened).
//
// In the page's audio worklet the processor below renders every quantum. Where the page has no
// audio worklet (a page served over plain http), the page runs the same voice itself and plays
// what it renders as buffers, each on its own frame (audio_clock.js's buffered voice).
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
  let pending = [];    // messages that wait behind a start which has not yet come
  // [run, frame, frame of its tick 1 for a run that joins (else null)] of that start
  let startAt = null;
  let bells = [];      // the frames of the bells to come
  const state = () => new Uint8Array(voice.memory.buffer, voice.voice_state(),
                                     voice.voice_state_size());

  function apply([kind, run, tick, frequency, ticks]) {
    if (kind === SEGMENT) {
      if (voice.voice_segment(run, tick, frequency, ticks)) say({ late: run, tick });
    } else if (kind === CUT) {
      voice.voice_cut(run, tick);
    }
  }

  // The start a pending message names: a start, or a join marked as one.
  const startOf = (message) => [message[1], message[2], message[3] === JOIN ? message[4] : null];

  // A run starts on the frame the page chose for it (at once when that has passed); the messages
  // behind it follow, up to the next start. A run that joins starts from its tick 1's frame, the
  // frames from there to this one rendered unheard.
  function startRun(frame) {
    const [run, , first] = startAt;
    voice.voice_start(run);
    pending.shift();
    startAt = null;
    while (pending.length > 0 && !startAt) {
      const message = pending.shift();
      if (message[0] === START) {
        pending.unshift(message);
        startAt = startOf(message);
      } else {
        apply(message);
      }
    }
    const behind = first === null ? 0 : frame - first;
    for (let done = 0; done < behind; done += 1024) {
      voice.voice_render(Math.min(behind - done, 1024));
    }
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
      if (message[0] === JOIN) {
        // A start marked as a join, its messages behind it.
        const [, run, first, messages, from] = message;
        message = [START, run, from, JOIN, first];
        pending.push(message, ...messages.map((kept) => kept.slice()));
      } else if (startAt || message[0] === START) {
        pending.push(message);
      }
      // A start with none waiting before it begins on its frame, or, when it has come less than a
      // render quantum before that frame (late), a quantum after the frame rendered next (no
      // quantum begins before that): the run then sounds whole, or from that frame on where it
      // joins, that much later.
      if (message[0] === START && !startAt) {
        message[2] = Math.max(message[2], frame + QUANTUM);
        startAt = startOf(message);
      } else if (!startAt) {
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
    // The voice's whole state, which restore() puts back.
    save: () => [state().slice(), pending.slice(), startAt, bells.slice()],
    restore(saved) {
      state().set(saved[0]);
      pending = saved[1].slice();
      startAt = saved[2];
      bells = saved[3].slice();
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
