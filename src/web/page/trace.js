// The trace mode's worker: the show's trace module (tavimor_trace.js) run to
// its end without a yield, its news posted to the page (page.js), which
// sends the run's settings and the files dropped on it.
"use strict";

importScripts("tavimor_trace.js");

// How often the page hears how far the run has come.
const PROGRESS_MS = 100;

onmessage = async (event) => {
  const { env, keptFrame, replacements } = event.data;
  let frames = 0;
  let seconds = 0;
  let told = performance.now();
  let started = 0;
  let module = null;
  const page = {
    wantsSound: () => false,
    wantsPicture: (number) => number === keptFrame,
    picture: (number, at, rgba) => postMessage({ picture: number, rgba: rgba.slice() }),
    sound: () => {},
    console: (text) => postMessage({ console: text }),
    wait: (at) => {
      ++frames;
      seconds = at;
      const now = performance.now();
      if (now - told < PROGRESS_MS) return;
      told = now;
      postMessage({ progress: seconds, frames });
    },
    takeKey: () => -1,
    finish: (status) => {
      const wallSeconds = (performance.now() - started) / 1000;
      // No trace when the run was refused before it began.
      const trace = module.FS.analyzePath("/trace").exists
        ? new TextDecoder().decode(module.FS.readFile("/trace")) : null;
      postMessage({ end: status, trace, frames, virtualSeconds: seconds, wallSeconds });
    },
  };
  try {
    module = await createTavimorTrace({
      page,
      onExit: (status) => page.finish(status),
      preRun: [(made) => Object.assign(made.ENV, env)],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
  } catch (error) {
    postMessage({ failed: String(error) });
    return;
  }
  const names = module.FS.readdir("/data").filter((n) => n !== "." && n !== "..");
  for (const [name, bytes] of replacements) module.FS.writeFile("/data/" + name, bytes);
  postMessage({ ready: names });
  started = performance.now();
  try {
    module.callMain([]);
  } catch (error) {
    // The run's end comes out of here as the runtime's exit.
    if (!(error && error.name === "ExitStatus")) throw error;
  }
};
