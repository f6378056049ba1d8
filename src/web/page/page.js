// The page around the show: the canvas, the sound, the viewer's buttons and
// keys, files dropped on it, and the trace mode (index.html?trace) a test
// drives. The program runs in the module (tavimor.js); the page resumes it
// from page_wait whenever it wants more. A trace whose key is scripted
// (?trace&key_at=) needs no keys from the page: it runs in a worker
// (trace.js) on a module that never waits, as fast as it goes.
"use strict";

const RATE = 48000;
const WIDTH = 320;
const HEIGHT = 200;
// The sound queue is kept this full, and playing starts once it holds the
// prime: enough to ride out a busy moment of the browser.
const LEAD_SECONDS = 0.2;
const PRIME_SECONDS = 0.1;
// In a trace the program gives the browser its turn this often.
const TRACE_YIELD_MS = 100;

const query = new URLSearchParams(location.search);
const tracing = query.has("trace");
const tracingInWorker = tracing && query.has("key_at");
// A trace can keep one frame on the canvas (?trace&frame=N), for a look
// at it once the run has ended.
const keptFrame = query.has("frame") ? Number(query.get("frame")) : null;
const canvas = document.getElementById("screen");
const context2d = canvas.getContext("2d", { alpha: false });
const startButton = document.getElementById("start");
const message = document.getElementById("message");
const buttons = {
  fullscreen: document.getElementById("fullscreen"),
  pause: document.getElementById("pause"),
  mute: document.getElementById("mute"),
};

// What a test reads: the run's state, its figures and, for a trace, the
// trace itself.
const report = (window.tavimor = {
  state: "loading", status: null, trace: null, console: [], shownFrame: null,
  frames: 0, pictures: 0, underruns: 0, maxSkewFrames: 0,
  virtualSeconds: 0, wallSeconds: 0, clickToFirstPicture: null,
});

// The settings a run takes from the address, as the native program takes
// them from its environment.
function environment() {
  const env = {};
  const names = { key_at: "TAVIMOR_KEY_AT", time_limit: "TAVIMOR_TIME_LIMIT", cpu: "TAVIMOR_CPU" };
  for (const [key, name] of Object.entries(names)) {
    if (query.has(key)) env[name] = query.get(key);
  }
  if (tracing) env.TAVIMOR_TRACE = "/trace";
  return env;
}

function say(text) {
  message.textContent = text;
  message.hidden = !text;
}

let run = null;          // the run playing now
let nextModule = null;   // a module made ahead, so that a click starts at once
const replacements = new Map();  // files dropped on the page, by name
let dataNames = [];
let audio = null;        // { context, gain }
let paused = false;
let muted = false;

function makeModule() {
  const page = {};
  const made = createTavimor({
    page,
    onExit: (status) => page.finish(status),
    preRun: [(module) => Object.assign(module.ENV, environment())],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  })
    .then((module) => {
      dataNames = module.FS.readdir("/data").filter((n) => n !== "." && n !== "..");
      for (const [name, bytes] of replacements) module.FS.writeFile("/data/" + name, bytes);
      return module;
    });
  return { page, made };
}

// One run of the show in one module: the page object the module calls.
class Run {
  constructor(page, module) {
    this.module = module;
    this.stopped = false;
    this.frames = [];        // pictures made, not shown yet: { time, image }
    this.sent = 0;           // sound frames handed to the worklet
    this.played = 0;
    this.playedAt = 0;
    this.playing = false;
    this.waiting = null;
    this.lastYield = performance.now();
    this.started = performance.now();
    this.lines = [];
    Object.assign(page, {
      wantsSound: () => Boolean(this.node),
      wantsPicture: (number) => this.wantsPicture(number),
      picture: (number, seconds, rgba) => this.picture(number, seconds, rgba),
      sound: (samples) => this.sound(samples),
      console: (text) => this.console(text),
      wait: (seconds, wakeUp) => this.wait(seconds, wakeUp),
      takeKey: () => (keys.length ? keys.shift() : -1),
      finish: (status) => this.finish(status),
    });
    if (audio) {
      this.node = new AudioWorkletNode(audio.context, "tavimor-sound", {
        numberOfInputs: 0, outputChannelCount: [2],
        processorOptions: { prime: Math.round(PRIME_SECONDS * RATE) },
      });
      this.node.port.onmessage = (event) => this.heard(event.data);
      this.node.connect(audio.gain);
    }
  }

  start() {
    report.state = "running";
    this.module.callMain([]);
  }

  stop() {
    this.stopped = true;
    if (this.node) this.node.disconnect();
  }

  wantsPicture(number) {
    if (!tracing) return true;
    if (keptFrame !== null) return number === keptFrame;
    return performance.now() - this.lastYield >= TRACE_YIELD_MS;
  }

  picture(number, seconds, rgba) {
    const image = new ImageData(new Uint8ClampedArray(rgba), WIDTH, HEIGHT);
    if (tracing) {
      context2d.putImageData(image, 0, 0);
      report.shownFrame = number;
    } else {
      this.frames.push({ time: seconds, image });
    }
  }

  sound(samples) {
    if (!this.node) return;
    const copy = samples.slice();
    this.sent += copy.length / 2;
    this.node.port.postMessage(copy, [copy.buffer]);
  }

  heard(state) {
    this.played = state.played;
    this.playedAt = state.at;
    this.playing = state.playing;
    report.underruns = state.underruns;
  }

  // The virtual time being heard now: the worklet's count, moved on by the
  // context's clock since it came, less what the output still holds.
  heardSeconds() {
    if (!this.node) return (performance.now() - this.started) / 1000;
    let frames = this.played;
    if (this.playing) frames += Math.max(0, audio.context.currentTime - this.playedAt) * RATE;
    const latency = (audio.context.outputLatency || 0) + (audio.context.baseLatency || 0);
    return frames / RATE - latency;
  }

  wait(seconds, wakeUp) {
    ++report.frames;
    report.virtualSeconds = seconds;
    if (tracing) {
      const now = performance.now();
      if (now - this.lastYield < TRACE_YIELD_MS) return wakeUp();
      this.lastYield = now;
      say("Tracing: " + seconds.toFixed(1) + " s of the show");
      return yieldThen(() => resume(wakeUp));
    }
    this.waiting = wakeUp;
    this.resumeIfWanted();
  }

  resumeIfWanted() {
    if (!this.waiting || this.stopped || paused) return;
    const queued = this.node ? this.sent - this.played : 0;
    const ahead = this.node ? queued < LEAD_SECONDS * RATE
      : report.virtualSeconds < this.heardSeconds() + LEAD_SECONDS;
    if (!ahead) {
      setTimeout(() => this.resumeIfWanted(), 4);
      return;
    }
    const wakeUp = this.waiting;
    this.waiting = null;
    resume(wakeUp);
  }

  // The latest picture whose time has come goes to the canvas.
  draw() {
    if (this.frames.length === 0) return;
    const heard = this.heardSeconds();
    let shown = null;
    while (this.frames.length > 0 && this.frames[0].time <= heard) shown = this.frames.shift();
    if (!shown) return;
    context2d.putImageData(shown.image, 0, 0);
    ++report.pictures;
    if (report.clickToFirstPicture === null) report.clickToFirstPicture = performance.now() - clickedAt;
    const next = this.frames.length ? this.frames[0].time : null;
    // Picture and sound apart: how far the sound has gone past the picture
    // shown, in display frames, while the next picture was not made yet.
    if (next === null) {
      const skew = (heard - shown.time) * 70.086;
      if (report.frames > 70) report.maxSkewFrames = Math.max(report.maxSkewFrames, skew);
    }
  }

  console(text) {
    console.log(text);
    report.console.push(text);
    this.lines.push(text);
  }

  finish(status) {
    report.status = status;
    report.wallSeconds = (performance.now() - this.started) / 1000;
    if (this.node) this.node.port.postMessage("end");
    // No trace when the run was refused before it began.
    if (tracing && this.module.FS.analyzePath("/trace").exists) {
      report.trace = new TextDecoder().decode(this.module.FS.readFile("/trace"));
    }
    endRun(status, this.lines);
  }
}

function endRun(status, lines) {
  report.state = "ended";
  if (status !== 0) {
    const last = lines.join("").trim().split("\n");
    say(last[last.length - 1] || "The show stopped (status " + status + ")");
  } else if (tracing) {
    say("Traced " + report.virtualSeconds.toFixed(1) + " s in " + report.wallSeconds.toFixed(1) + " s");
  }
  if (!tracing) showStart("Click to watch again");
}

// The trace's run in a worker: its news come as messages.
let tracer = null;
function startTraceInWorker() {
  if (tracer) tracer.terminate();
  const lines = [];
  tracer = new Worker("trace.js");
  tracer.onmessage = ({ data }) => {
    if ("ready" in data) {
      dataNames = data.ready;
      report.state = "running";
    } else if ("progress" in data) {
      report.frames = data.frames;
      report.virtualSeconds = data.progress;
      say("Tracing: " + data.progress.toFixed(1) + " s of the show");
    } else if ("picture" in data) {
      context2d.putImageData(new ImageData(new Uint8ClampedArray(data.rgba.buffer), WIDTH, HEIGHT), 0, 0);
      report.shownFrame = data.picture;
    } else if ("console" in data) {
      console.log(data.console);
      report.console.push(data.console);
      lines.push(data.console);
    } else if ("end" in data) {
      Object.assign(report, { status: data.end, trace: data.trace, frames: data.frames,
        virtualSeconds: data.virtualSeconds, wallSeconds: data.wallSeconds });
      endRun(data.end, lines);
    } else if ("failed" in data) {
      say("The show could not be loaded: " + data.failed);
      report.state = "failed";
    }
  };
  tracer.onerror = (event) => {
    say("The trace stopped: " + event.message);
    report.state = "failed";
  };
  tracer.postMessage({ env: environment(), keptFrame, replacements: [...replacements] });
}

// Goes on with the program where it waits. Its end comes out of here as
// the runtime's exit, which is no fault: the run has finished already.
function resume(wakeUp) {
  try {
    wakeUp();
  } catch (error) {
    if (!(error && error.name === "ExitStatus")) throw error;
  }
}

// Hands the browser its turn, then goes on: a message to ourselves comes
// back after the browser's own tasks without a timer's delay.
const channel = new MessageChannel();
const afterYield = [];
channel.port1.onmessage = () => afterYield.shift()();
function yieldThen(then) {
  afterYield.push(then);
  channel.port2.postMessage(0);
}

const keys = [];
function showStart(text) {
  startButton.textContent = text;
  startButton.hidden = false;
}

let clickedAt = 0;
async function start() {
  clickedAt = performance.now();
  Object.assign(report, { status: null, trace: null, console: [], shownFrame: null, frames: 0,
    pictures: 0, underruns: 0, maxSkewFrames: 0, virtualSeconds: 0, wallSeconds: 0,
    clickToFirstPicture: null });
  startButton.hidden = true;
  keys.length = 0;
  if (tracingInWorker) return startTraceInWorker();
  if (!tracing && !audio) audio = await openAudio();
  if (run) run.stop();
  setPaused(false);
  const made = nextModule || makeModule();
  nextModule = null;
  let module;
  try {
    module = await made.made;
  } catch (error) {
    say("The show could not be loaded: " + error);
    report.state = "failed";
    return;
  }
  run = new Run(made.page, module);
  run.start();
  // The next run's module, ready for the next click.
  if (!tracing) nextModule = makeModule();
}

async function openAudio() {
  try {
    const context = new AudioContext({ sampleRate: RATE, latencyHint: "interactive" });
    await context.audioWorklet.addModule("audio.js");
    const gain = context.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(context.destination);
    await context.resume();
    return { context, gain };
  } catch (error) {
    say("No sound here (" + error.message + "); the show runs on the clock");
    return null;
  }
}

function setPressed(button, on) {
  button.setAttribute("aria-pressed", on ? "true" : "false");
}

function toggleFullScreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    document.getElementById("stage").requestFullscreen().catch(() => {});
  }
}

// A hidden page pauses the show (the browser would starve its timers and
// the sound would break up), and showing it again goes on.
let pausedWhileHidden = false;
document.addEventListener("visibilitychange", () => {
  if (document.hidden && !paused && run && report.state === "running" && !tracing) {
    togglePause();
    pausedWhileHidden = true;
  } else if (!document.hidden && pausedWhileHidden) {
    pausedWhileHidden = false;
    if (paused) togglePause();
  }
});

function togglePause() {
  if (!run || report.state !== "running") return;
  pausedWhileHidden = false;
  setPaused(!paused);
  if (!paused) run.resumeIfWanted();
}

function setPaused(on) {
  paused = on;
  setPressed(buttons.pause, paused);
  buttons.pause.textContent = paused ? "Resume" : "Pause";
  if (audio) paused ? audio.context.suspend() : audio.context.resume();
}

function toggleMute() {
  muted = !muted;
  setPressed(buttons.mute, muted);
  buttons.mute.textContent = muted ? "Unmute" : "Mute";
  if (audio) audio.gain.gain.value = muted ? 0 : 1;
}

// The emulated keyboard's byte for a key: its ASCII code, 0 for one that
// has none (arrows, function keys), nothing for a modifier alone.
const MODIFIERS = new Set(["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock", "NumLock",
  "ScrollLock", "OS", "Fn"]);
const NAMED = { Enter: 13, Backspace: 8, Tab: 9 };
function biosKey(key) {
  if (MODIFIERS.has(key)) return null;
  if (key in NAMED) return NAMED[key];
  if (key.length === 1) return key.charCodeAt(0) < 0x80 ? key.charCodeAt(0) : 0;
  return 0;
}

document.addEventListener("keydown", (event) => {
  const own = { F11: toggleFullScreen, Pause: togglePause, F9: togglePause,
    AudioVolumeMute: toggleMute, F8: toggleMute }[event.key];
  if (own) {
    event.preventDefault();
    // Held down, a key repeats: one toggle a press.
    if (!event.repeat) own();
    return;
  }
  if (event.key === "Escape") return;  // the browser's: it leaves full screen
  if (event.ctrlKey || event.metaKey || event.altKey) return;  // the browser's
  // A key held down repeats into the keyboard buffer, as the BIOS's does.
  if (!run || report.state !== "running") return;
  const code = biosKey(event.key);
  if (code === null) return;
  event.preventDefault();
  keys.push(code);
});

// A dropped song or picture replaces the data set's file of its name, and
// the show starts again with it; a name the show does not read is refused.
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  document.body.classList.add("dropping");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
document.addEventListener("drop", async (event) => {
  event.preventDefault();
  document.body.classList.remove("dropping");
  await replaceFiles([...event.dataTransfer.files]);
});

async function replaceFiles(files) {
  const refused = [];
  const taken = [];
  for (const file of files) {
    const name = file.name.toLowerCase();
    if (!dataNames.includes(name)) {
      refused.push(file.name);
      continue;
    }
    replacements.set(name, new Uint8Array(await file.arrayBuffer()));
    taken.push(name);
  }
  if (refused.length) {
    say(refused.join(", ") + ": not a file of the show (its files: " + dataNames.join(", ") + ")");
  } else {
    say("");
  }
  if (taken.length === 0) return;
  if (nextModule) nextModule = null;  // made before the files came
  await start();
}
window.tavimorReplace = replaceFiles;

// The picture at 4:3, the largest the stage holds, centred with black bars;
// the canvas keeps its 320x200 pixels and the browser scales them
// nearest-neighbour.
const stage = document.getElementById("stage");
function fit() {
  const w = stage.clientWidth;
  const h = stage.clientHeight;
  const width = Math.min(w, Math.floor((h * 4) / 3));
  canvas.style.width = width + "px";
  canvas.style.height = Math.floor((width * 3) / 4) + "px";
}
new ResizeObserver(fit).observe(stage);

function frameLoop() {
  if (run && !tracing) run.draw();
  requestAnimationFrame(frameLoop);
}

buttons.fullscreen.addEventListener("click", toggleFullScreen);
buttons.pause.addEventListener("click", togglePause);
buttons.mute.addEventListener("click", toggleMute);
startButton.addEventListener("click", start);
if (tracing) document.body.classList.add("trace");
context2d.fillRect(0, 0, WIDTH, HEIGHT);
requestAnimationFrame(frameLoop);
if (tracingInWorker) {
  start();
} else {
  nextModule = makeModule();
  nextModule.made.then(
    () => {
      report.state = "ready";
      if (tracing) start();
    },
    (error) => {
      say("The show could not be loaded: " + error);
      report.state = "failed";
    });
}
