// The tone generator's loudspeaker: plays the frames the program's audio
// thread writes into a ring in its shared memory (layout: ToneRing in
// src/platform/web/web_pcm.h). When the ring runs dry it plays silence and
// goes on with the next frame written, so a late frame delays the sound but
// never drops any of it.

const READ = 1;
const WRITTEN = 2;
const SKIP_TO = 3;

class TonePlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.words = null;
    // A new run hands over its ring; null: none.
    this.port.onmessage = ({ data }) => {
      this.words = data && new Int32Array(data.buffer, data.address, 8);
      this.frames = data && new Int16Array(data.buffer, data.address + 32, data.capacity);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    const words = this.words;
    if (!words) return true;
    const frames = this.frames;
    const mask = frames.length - 1;
    let read = Atomics.load(words, READ);
    const written = Atomics.load(words, WRITTEN);
    // What a pause dropped is not played.
    const skip = Atomics.load(words, SKIP_TO);
    if (((skip - read) | 0) > 0) read = skip;
    for (let i = 0; i < out.length && read !== written; ++i) {
      out[i] = frames[read & mask] / 32768;
      read = (read + 1) | 0;
    }
    Atomics.store(words, READ, read);
    // The audio thread may be waiting for room.
    Atomics.notify(words, READ);
    return true;
  }
}

// For the page's tests: hands on what the player sends to the loudspeaker,
// in blocks of 8192 frames.
class ToneRecorder extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Float32Array(8192);
    this.filled = 0;
    this.port.onmessage = () => {
      this.port.postMessage(this.block.slice(0, this.filled));
      this.filled = 0;
    };
  }

  process(inputs) {
    const input = inputs[0][0] ?? new Float32Array(128);
    for (let i = 0; i < input.length; ++i) {
      this.block[this.filled++] = input[i];
      if (this.filled === this.block.length) {
        this.port.postMessage(this.block.slice());
        this.filled = 0;
      }
    }
    return true;
  }
}

registerProcessor("tone-player", TonePlayer);
registerProcessor("tone-recorder", ToneRecorder);
