// The voice of the drill in the page's audio worklet: the voice module (web_voice.cpp), compiled
// by the page and handed over in the processor's options, renders every quantum. The page posts
// [kind, run, tick, frequency, ticks] messages; a start names the frame of the run's tick 1 in
// place of a tick, and is answered with the frame on which the run did start; a bell names the
// frame it rings on in place of a tick.
const START = 1, SEGMENT = 2, CUT = 3, BELL = 4;
const QUANTUM = 128;  // the frames of one render quantum

class VoiceProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    // The module needs nothing from outside; any import it names is a stub.
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(options.processorOptions.module)) {
      imports[wanted.module] = imports[wanted.module] || {};
      imports[wanted.module][wanted.name] = () => 0;
    }
    const instance = new WebAssembly.Instance(options.processorOptions.module, imports);
    this.voice = instance.exports;
    if (this.voice._initialize) this.voice._initialize();
    this.voice.voice_init(sampleRate);
    this.pending = [];   // messages that wait behind a start which has not yet come
    this.startAt = null; // [run, frame] of that start
    this.bells = [];     // the frames of the bells to come
    this.port.onmessage = (event) => {
      if (event.data[0] === BELL) {
        this.bells.push(event.data[2]);
        return;
      }
      // A start with none waiting before it begins on its frame, or, when it has come less than a
      // render quantum before that frame (late), a quantum after the worklet's frame now (no
      // quantum begins before that): the run then sounds whole, that much later.
      if (event.data[0] === START && !this.startAt) {
        event.data[2] = Math.max(event.data[2], currentFrame + QUANTUM);
      }
      if (this.startAt || event.data[0] === START) {
        this.pending.push(event.data);
        if (!this.startAt) this.startAt = [event.data[1], event.data[2]];
      } else {
        this.apply(event.data);
      }
    };
  }

  apply([kind, run, tick, frequency, ticks]) {
    if (kind === SEGMENT) {
      this.voice.voice_segment(run, tick, frequency, ticks);
    } else if (kind === CUT) {
      this.voice.voice_cut(run, tick);
    }
  }

  // Renders `count` samples into the channels from `offset` on.
  render(channels, offset, count) {
    if (count <= 0) return;
    const samples = new Float32Array(this.voice.memory.buffer, this.voice.voice_render(count), count);
    for (const channel of channels) channel.set(samples, offset);
  }

  // A run starts on the frame the page chose for it (at once when that has passed); the messages
  // behind it follow, up to the next start.
  startRun(frame) {
    const [run] = this.startAt;
    this.voice.voice_start(run);
    this.port.postMessage({ started: run, frame });
    this.pending.shift();
    this.startAt = null;
    while (this.pending.length > 0 && !this.startAt) {
      const message = this.pending.shift();
      if (message[0] === START) {
        this.pending.unshift(message);
        this.startAt = [message[1], message[2]];
      } else {
        this.apply(message);
      }
    }
  }

  // A run starts, and a bell rings, on its frame (at once when that has passed).
  process(inputs, outputs) {
    const channels = outputs[0];
    const count = channels[0].length;
    let done = 0;
    while (true) {
      const start = this.startAt ? this.startAt[1] : Infinity;
      const next = Math.min(start, this.bells.length > 0 ? this.bells[0] : Infinity);
      if (next >= currentFrame + count) break;
      const at = Math.max(next - currentFrame, done);
      this.render(channels, done, at - done);
      done = at;
      if (next === start) {
        this.startRun(currentFrame + at);
      } else {
        this.bells.shift();
        this.voice.voice_bell();
      }
    }
    this.render(channels, done, count - done);
    return true;
  }
}

registerProcessor("logic-trainer-voice", VoiceProcessor);
