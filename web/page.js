// The page: a terminal widget, the program's runs, the sound and E.TXT.
//
// Each run is a new instance of the program's module. Its main() runs on a
// Web Worker of its own; the page writes the keys typed, and the terminal's
// size, into a ring in the module's shared memory and wakes the program with
// Atomics.notify (layout: KeyRing in src/platform/web/web_terminal.h). The
// program's output comes back through `terminalOutput`, and its tone
// generator's frames through a second ring that an AudioWorklet plays
// (ToneRing in src/platform/web/web_pcm.h). Nothing here runs unless a key, a
// resize or the program calls it: no polling.

import { Terminal } from "./xterm/xterm.mjs";
import { FitAddon } from "./xterm/addon-fit.mjs";
import createBreltomi from "./breltomi.js";

const status = document.getElementById("status");
const afterRun = document.getElementById("after-run");
const download = document.getElementById("download");
const newRun = document.getElementById("new-run");
const box = document.getElementById("terminal");

const term = new Terminal({
  cols: 80,
  rows: 25,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  fontSize: 16,
  theme: { background: "#000000", foreground: "#c0c0c0", cursor: "#c0c0c0" },
  scrollback: 0,
});
const fit = new FitAddon();
term.loadAddon(fit);
term.open(box);

// The box starts at the size of 80 x 25 cells; a resize of the box makes a
// new terminal size, which the program paints its screen anew for.
const screen = box.querySelector(".xterm-screen");
box.style.width = `${screen.offsetWidth}px`;
box.style.height = `${screen.offsetHeight}px`;
new ResizeObserver(() => {
  const size = fit.proposeDimensions();
  if (size && (size.cols !== term.cols || size.rows !== term.rows)) {
    term.resize(size.cols, size.rows);
  }
}).observe(box);

// The ring's words, as 32-bit integers.
const WAKE = 0;
const WRITTEN = 1;
const TAKEN = 2;
const RESIZES = 3;
const ROWS = 4;
const COLUMNS = 5;
const RING_WORDS = 8;
const RING_BYTES = 4096;

// The tone ring's words.
const TONE_RATE = 0;
const TONE_LATENCY = 4;
const TONE_WORDS = 8;
const TONE_FRAMES = 16384;

// The sound: one AudioContext for the page, made at once and kept suspended;
// the first key typed (the user's gesture) lets it play. It runs only while
// the program plays, so that it takes no processor at the prompt or the key
// wait: suspended a moment after the tone stream pauses (not at every gap
// between notes), resumed when the stream plays again. Without Web Audio, or
// without a sound device, the program plays silently.
class Sound {
  constructor(record) {
    this.allowed = false;
    this.playing = false;
    this.pausing = null;
    this.recorded = [];
    try {
      this.context = new AudioContext();
      this.context.suspend();
    } catch {
      this.context = null;
    }
    this.ready = this.context
      ? this.context.audioWorklet.addModule("tone-worklet.js").then(() => {
        const context = this.context;
        this.player = new AudioWorkletNode(context, "tone-player",
          { numberOfInputs: 0, outputChannelCount: [1] });
        this.player.connect(context.destination);
        if (record) {
          this.recorder = new AudioWorkletNode(context, "tone-recorder");
          this.recorder.port.onmessage = ({ data }) => this.recorded.push(data);
          this.player.connect(this.recorder).connect(context.destination);
        }
      }).catch(() => {
        this.context = null;
      })
      : Promise.resolve();
  }

  // A run's ring: its rate says the stream may open.
  attach(module) {
    this.ready.then(() => {
      if (!this.context) return;
      const address = module._breltomi_tone_ring();
      this.words = new Int32Array(module.HEAP32.buffer, address, TONE_WORDS);
      this.latency();
      Atomics.store(this.words, TONE_RATE, this.context.sampleRate);
      this.player.port.postMessage(
        { buffer: module.HEAP32.buffer, address, capacity: TONE_FRAMES });
    });
  }

  // Frames between the worklet and the loudspeaker.
  latency() {
    const context = this.context;
    const seconds = (context.baseLatency || 0) + (context.outputLatency || 0);
    Atomics.store(this.words, TONE_LATENCY, Math.round(seconds * context.sampleRate));
  }

  allow() {
    this.allowed = true;
    this.update();
  }

  // From the program's audio thread: the stream plays, or has paused.
  stream(playing) {
    this.playing = playing;
    this.update();
  }

  update() {
    if (!this.context) return;
    clearTimeout(this.pausing);
    if (this.playing && this.allowed) {
      this.context.resume().then(() => this.words && this.latency());
    } else if (!this.playing) {
      this.pausing = setTimeout(() => this.context.suspend(), 500);
    }
  }

  // What was played so far, as 16-bit samples in base64 (for the tests).
  async recording() {
    const flushed = new Promise((resolve) => {
      this.recorder.port.onmessage = ({ data }) => {
        this.recorded.push(data);
        this.recorder.port.onmessage = ({ data: more }) => this.recorded.push(more);
        resolve();
      };
    });
    this.recorder.port.postMessage("flush");
    await flushed;
    const samples = this.recorded.flatMap((block) => Array.from(block,
      (x) => Math.max(-32768, Math.min(32767, Math.round(x * 32768)))));
    const bytes = new Uint8Array(Int16Array.from(samples).buffer);
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return { rate: this.context.sampleRate, samples: btoa(text) };
  }
}

// ?record: the tests take what was played from window.breltomiRecording().
const record = new URLSearchParams(location.search).has("record");
const sound = new Sound(record);
if (record) window.breltomiRecording = () => sound.recording();

const encoder = new TextEncoder();
let run = null;

class Run {
  constructor(module) {
    const address = module._breltomi_key_ring();
    this.words = new Int32Array(module.HEAP32.buffer, address, RING_WORDS);
    this.bytes = new Uint8Array(module.HEAPU8.buffer, address + RING_WORDS * 4, RING_BYTES);
    this.module = module;
    this.ended = false;
  }

  wake() {
    Atomics.add(this.words, WAKE, 1);
    Atomics.notify(this.words, WAKE);
  }

  // The bytes a Linux terminal sends for what was typed; past a full ring
  // they are lost, as past a full terminal line.
  type(text) {
    let written = Atomics.load(this.words, WRITTEN);
    const taken = Atomics.load(this.words, TAKEN);
    for (const byte of encoder.encode(text)) {
      if (((written - taken) >>> 0) >= RING_BYTES) break;
      this.bytes[written & (RING_BYTES - 1)] = byte;
      written = (written + 1) | 0;
    }
    Atomics.store(this.words, WRITTEN, written);
    this.wake();
  }

  size(rows, columns, resized) {
    Atomics.store(this.words, ROWS, rows);
    Atomics.store(this.words, COLUMNS, columns);
    if (!resized) return;
    Atomics.add(this.words, RESIZES, 1);
    this.wake();
  }

  file(name) {
    try {
      return this.module.FS.readFile(name);
    } catch {
      return null;  // the run ended before writing it
    }
  }
}

function startRun() {
  run = null;  // keys wait for the new run's ring
  afterRun.hidden = true;
  download.hidden = true;
  if (download.href) URL.revokeObjectURL(download.href);
  term.reset();
  status.textContent = "Starting…";
  const starting = {};
  createBreltomi({
    terminalOutput: (bytes) => term.write(bytes),
    toneStream: (playing) => sound.stream(playing),
    printErr: (text) => console.error(text),
    // Before main(): the ring is known and holds the terminal's size.
    preRun: [(module) => {
      starting.run = new Run(module);
      starting.run.size(term.rows, term.cols, false);
      sound.attach(module);
      run = starting.run;
    }],
    onExit: (code) => endRun(starting.run, code),
  }).then(() => {
    status.textContent = "Running: type the entries in the terminal.";
  }, (error) => {
    status.textContent = `The program could not start: ${error}`;
  });
  term.focus();
}

function endRun(ended, code) {
  ended.ended = true;
  const bytes = ended.file("/E.TXT");
  if (bytes) {
    download.href = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
    download.hidden = false;
  }
  status.textContent = `The run has ended (exit status ${code}). Press Enter for a new run.`;
  afterRun.hidden = false;
}

term.onData((text) => {
  if (!sound.allowed) sound.allow();
  if (!run) return;
  if (run.ended) {
    if (text === "\r") startRun();
    return;
  }
  run.type(text);
});
term.onResize(({ cols, rows }) => {
  if (run && !run.ended) run.size(rows, cols, true);
});
newRun.addEventListener("click", startRun);

startRun();
