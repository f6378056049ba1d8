// The show's sound, 48 kHz stereo, played from a queue the page fills as
// the program makes it. Playing starts once the queue holds `prime`
// frames; running dry while playing is an underrun: counted, and playing
// waits for the queue to fill again. What it has played is the clock the
// page shows the pictures by.
class TavimorSound extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.prime = options.processorOptions.prime;
    this.chunks = [];
    this.offset = 0;
    this.queued = 0;
    this.played = 0;
    this.underruns = 0;
    this.playing = false;
    this.ended = false;
    this.reported = -1;
    this.reportedState = "";
    this.port.onmessage = (event) => {
      if (event.data === "end") {
        this.ended = true;
      } else {
        this.chunks.push(event.data);
        this.queued += event.data.length / 2;
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const n = left.length;
    if (!this.playing && this.queued > 0 && (this.queued >= this.prime || this.ended)) {
      this.playing = true;
    }
    let i = 0;
    if (this.playing) {
      while (i < n && this.chunks.length > 0) {
        const chunk = this.chunks[0];
        while (i < n && this.offset < chunk.length) {
          left[i] = chunk[this.offset] / 32768;
          right[i] = chunk[this.offset + 1] / 32768;
          this.offset += 2;
          ++i;
        }
        if (this.offset >= chunk.length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
      this.queued -= i;
      this.played += i;
      if (i < n) {
        this.playing = false;
        if (!this.ended) ++this.underruns;
      }
    }
    left.fill(0, i);
    if (right !== left) right.fill(0, i);
    // A report every 10 ms of sound or so is plenty for the pictures; the
    // page moves its clock on between them by the context's own time.
    const state = this.playing + " " + this.underruns;
    if (this.played - this.reported >= 480 || state !== this.reportedState) {
      this.reported = this.played;
      this.reportedState = state;
      this.port.postMessage({ played: this.played, queued: this.queued,
        underruns: this.underruns, playing: this.playing, at: currentTime });
    }
    return true;
  }
}

registerProcessor("tavimor-sound", TavimorSound);
