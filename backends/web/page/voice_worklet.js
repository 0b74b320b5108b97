// The voice of the drill in the page's audio worklet: the voice module (web_voice.cpp), compiled
// by the page and handed over in the processor's options, renders every quantum. The page posts
// [kind, run, tick, frequency, ticks] messages; the start of a run is answered with the frame of
// its tick 1, the first frame rendered after it.
const START = 1, SEGMENT = 2, CUT = 3, BELL = 4;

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
    this.starting = [];
    this.port.onmessage = (event) => this.apply(event.data);
  }

  apply([kind, run, tick, frequency, ticks]) {
    if (kind === START) {
      this.voice.voice_start(run);
      this.starting.push(run);
    } else if (kind === SEGMENT) {
      this.voice.voice_segment(run, tick, frequency, ticks);
    } else if (kind === CUT) {
      this.voice.voice_cut(run, tick);
    } else if (kind === BELL) {
      this.voice.voice_bell();
    }
  }

  process(inputs, outputs) {
    for (const run of this.starting) this.port.postMessage({ started: run, frame: currentFrame });
    this.starting.length = 0;
    const channels = outputs[0];
    const count = channels[0].length;
    const samples = new Float32Array(this.voice.memory.buffer, this.voice.voice_render(count), count);
    for (const channel of channels) channel.set(samples);
    return true;
  }
}

registerProcessor("logic-trainer-voice", VoiceProcessor);
