// The pages' sound: an AudioContext whose AudioWorklet runs the player core itself (vex-core.js),
// rendering at the context's own rate on the browser's audio thread. No shared memory and no
// thread of our own, so any static server, file:// and an iframe all do. The page sends controls
// as messages; the worklet sends back what it rendered (frames, song time, position, channels,
// note starts) stamped with the context time at which it will be heard, and vexAudio.heard()
// interpolates that against the output's clock.
//
// Browsers start sound only after a click or a key: until the context runs, a cover over the page
// says so and waits for one (with autoplay allowed it never shows). Where Web Audio cannot be had
// the cover says that too and the page goes on silent.
//
//   await vexAudio.start({rate})  once sound may play (or never will); rate: the context's, or
//                                 the device's when not given
//   vexAudio.load(bytes, {loop, play, volume})   a new song, from its start
//   vexAudio.pause() .resume() .seek(ms) .jump(order) .volume(level) .setLoop(on) .stop()
//   vexAudio.checksum(blocks)     CRC-32 of the first blocks of 1024 frames the next song plays,
//                                 as the node outputs them; vexAudio.onchecksum({crc}) gets it
//   vexAudio.heard()              the report of what is being heard now, or null
//   vexAudio.onreport(report)     every report as it arrives (note starts, the end)
'use strict';

// The AudioWorklet's side, turned into the worklet's script with vexCoreDefine's source (both
// self-contained). The core's calls in process() allocate nothing; loading a song and changing
// a player's flags happen on messages.
function vexWorkletScope() {
  const {VexCore} = vexCoreDefine();
  const QUANTA_PER_REPORT = 8; // a report every 1024 frames
  const BLOCK_FRAMES = 1024;

  const CRC_TABLE = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    CRC_TABLE[n] = c >>> 0;
  }

  class VexPlayerNode extends AudioWorkletProcessor {
    constructor(options) {
      super();
      this.core = null;
      this.queue = []; // messages that came before the core was ready
      this.song = 0;
      this.player = 0;
      this.playing = false;
      this.port.onmessage = (event) => {
        if (this.core) this.control(event.data);
        else this.queue.push(event.data);
      };
      VexCore.create(options.processorOptions.wasm).then((core) => {
        this.core = core;
        this.buffer = core.e.malloc(128 * 4);
        for (const m of this.queue) this.control(m);
        this.queue = null;
        this.port.postMessage({type: 'ready', rate: sampleRate});
      }, (e) => this.port.postMessage({type: 'failed', reason: String(e)}));
      this.crcBlocks = 0;
    }

    control(m) {
      const core = this.core;
      switch (m.type) {
      case 'load': {
        this.stop();
        const loaded = core.loadSong(m.bytes);
        if (loaded.error) {
          this.port.postMessage({type: 'error', id: m.id, reason: loaded.reason});
          return;
        }
        this.song = loaded.song;
        this.info = core.songInfo(this.song);
        this.id = m.id;
        this.gen = m.gen;
        this.loop = m.loop;
        this.level = m.volume === undefined ? 25 : m.volume;
        this.channelWords = new Uint32Array(this.info.channels * VexCore.CHANNEL_WORDS);
        this.newPlayer(0);
        this.playing = m.play !== false;
        this.crc = 0xffffffff;
        this.crcLeft = this.crcBlocks * BLOCK_FRAMES;
        break;
      }
      case 'pause': this.playing = false; break;
      case 'resume': if (this.player) this.playing = true; break;
      case 'seek':
        this.gen = m.gen;
        if (this.song) this.newPlayer(m.ms);
        break;
      case 'jump':
        if (this.player && !core.ended(this.player)) core.jump(this.player, m.order);
        break;
      case 'volume':
        this.level = m.level;
        if (this.player) core.setVolume(this.player, m.level);
        break;
      case 'loop':
        // A player's flags are fixed: a new one takes over at the time being rendered.
        this.loop = m.on;
        if (this.player && !this.ended) this.newPlayer(this.songMs(), true);
        break;
      case 'stop': this.stop(); break;
      case 'checksum': this.crcBlocks = m.blocks; break;
      }
    }

    stop() {
      if (this.player) this.core.freePlayer(this.player);
      if (this.song) this.core.freeSong(this.song);
      this.player = this.song = 0;
      this.playing = false;
    }

    // A player at ms into the song: from the start of the row playing then, or, exactly (for a
    // change of flags), at that time, the rest of the row rendered and dropped.
    newPlayer(ms, exact = false) {
      const core = this.core;
      if (this.player) core.freePlayer(this.player);
      this.player = core.createPlayer(this.song, sampleRate, this.loop ? VexCore.LOOP
                                                                       : VexCore.ONE_PASS);
      core.setVolume(this.player, this.level);
      this.startMs = ms > 0 ? core.seek(this.player, ms) : 0;
      this.frames = 0;
      this.ended = false;
      if (exact) {
        let drop = Math.round((ms - this.startMs) * sampleRate / 1000);
        while (drop > 0) drop -= core.render(this.player, this.buffer, Math.min(128, drop)) || drop;
        this.frames = 0;
        this.startMs = ms;
      }
      this.reportAt = 0;
      this.report = null;
    }

    songMs() { return this.startMs + this.frames * 1000 / sampleRate; }

    // Starts the report that the next quanta add to: what is heard from context time `time` on.
    begin() {
      this.report = {type: 'report', gen: this.gen, time: currentTime, ms: this.songMs(),
                     frames: 0, events: [], left: 0, right: 0, position: 0, ended: false,
                     playing: this.playing, channels: null};
    }

    send() {
      const r = this.report, core = this.core;
      r.position = core.position(this.player);
      r.ended = this.ended;
      r.left = Math.round(r.left / Math.max(1, r.frames));
      r.right = Math.round(r.right / Math.max(1, r.frames));
      r.channels = core.channels(this.player, this.info.channels, this.channelWords).slice();
      this.port.postMessage(r);
      this.report = null;
    }

    // CRC-32 of the 16-bit frames as they leave the node (each float times 32768).
    checksum(left, right, count) {
      let crc = this.crc;
      for (let i = 0; i < count && this.crcLeft > 0; i++, this.crcLeft--) {
        for (const x of [left[i], right[i]]) {
          const s = Math.round(x * 32768) & 0xffff;
          crc = CRC_TABLE[(crc ^ s) & 0xff] ^ (crc >>> 8);
          crc = CRC_TABLE[(crc ^ (s >> 8)) & 0xff] ^ (crc >>> 8);
        }
      }
      this.crc = crc;
      if (this.crcLeft === 0 && this.crcBlocks) {
        this.port.postMessage({type: 'checksum', id: this.id, crc: (~crc) >>> 0,
                               blocks: this.crcBlocks});
        this.crcLeft = -1;
      }
    }

    process(inputs, outputs) {
      const out = outputs[0];
      const left = out[0], right = out[1] || out[0];
      if (!this.player) return true; // outputs start as silence
      if (!this.playing && this.pauseSent) return true;
      if (!this.report) this.begin();
      let n = 0;
      if (this.playing && !this.ended) {
        const core = this.core;
        n = core.render(this.player, this.buffer, left.length);
        const s = core.i16, first = this.buffer >> 1;
        let l = 0, r = 0;
        for (let i = 0; i < n; i++) {
          const a = s[first + 2 * i], b = s[first + 2 * i + 1];
          left[i] = a / 32768;
          right[i] = b / 32768;
          l += a < 0 ? -a : a;
          r += b < 0 ? -b : b;
        }
        const events = core.noteEvents(this.player);
        for (let i = 0; i < events.length; i += 4)
          this.report.events.push(this.report.frames + events[i], events[i + 1], events[i + 2],
                                  events[i + 3]);
        this.report.left += l;
        this.report.right += r;
        this.report.frames += n;
        this.frames += n;
        if (n < left.length) this.ended = true;
        if (this.crcLeft > 0) this.checksum(left, right, n);
      }
      // While paused, one report says so and the rest of the pause sends nothing.
      const due = ++this.reportAt % QUANTA_PER_REPORT === 0 || this.ended;
      if (due || !this.playing) this.send();
      this.pauseSent = !this.playing;
      if (this.ended && this.player) {
        this.core.freePlayer(this.player);
        this.player = 0;
      }
      return true;
    }
  }

  registerProcessor('vex-player', VexPlayerNode);
}

const vexAudio = {
  context: null,
  node: null,
  rate: 0,
  reports: [],   // the latest reports, oldest first
  onreport: null,
  onchecksum: null,
  onerror: null,
  failed: '',    // why there is no sound, in words
  gen: 0,

  ready() { return this.node !== null; },

  async start(options = {}) {
    try {
      await this.open(options.rate);
    } catch (e) {
      this.node = null;
      this.failed = `No sound: ${e.message || e}. The page goes on silent.`;
      this.notice(this.failed, false);
      return;
    }
    if (this.context.state !== 'running') await this.gesture();
  },

  async open(rate) {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) throw new Error('this browser has no AudioWorklet');
    const settings = {latencyHint: 'interactive'};
    if (rate) settings.sampleRate = rate;
    this.context = new Context(settings);
    // The worklet's script from the functions above, as a data: URL: a file:// page may load
    // that, where a blob: URL of its opaque origin is refused.
    const source = `'use strict';\n${vexCoreDefine}\n(${vexWorkletScope})();\n`;
    await this.context.audioWorklet.addModule('data:text/javascript;charset=utf-8,' +
                                              encodeURIComponent(source));
    const {decodeBase64} = vexCoreDefine();
    const node = new AudioWorkletNode(this.context, 'vex-player', {
      numberOfInputs: 0, outputChannelCount: [2],
      processorOptions: {wasm: decodeBase64(VEX_CORE_WASM).buffer},
    });
    await new Promise((resolve, reject) => {
      node.port.onmessage = (event) => {
        if (event.data.type === 'ready') resolve();
        else reject(new Error(event.data.reason));
      };
    });
    node.port.onmessage = (event) => this.message(event.data);
    node.connect(this.context.destination);
    this.rate = this.context.sampleRate;
    this.node = node;
  },

  // A cover over the page with a message; with waitForClick, it stays until a click or a key.
  notice(text, waitForClick) {
    const cover = document.createElement('div');
    cover.id = waitForClick ? 'click-to-start' : 'no-sound';
    cover.setAttribute('role', 'alert');
    cover.textContent = text;
    cover.style.cssText = 'position:fixed;inset:0;display:flex;align-items:center;' +
        'justify-content:center;text-align:center;padding:2em;background:rgba(0,0,0,0.85);' +
        'color:#ddd;font:20px/1.5 monospace;cursor:pointer;z-index:10';
    document.body.appendChild(cover);
    if (!waitForClick) setTimeout(() => cover.remove(), 4000);
    return cover;
  },

  gesture() {
    const cover = this.notice('Click to start. This browser lets a page play sound only after ' +
                              'a click or a key press on it.', true);
    return new Promise((resolve) => {
      const go = (event) => {
        event.preventDefault();
        event.stopPropagation();
        this.context.resume().then(() => {
          cover.remove();
          removeEventListener('keydown', go, true);
          resolve();
        });
      };
      cover.addEventListener('click', go);
      addEventListener('keydown', go, true);
    });
  },

  post(message, transfer) {
    if (this.node) this.node.port.postMessage(message, transfer || []);
  },

  // Each load and seek starts a new generation of reports: those of an earlier one still on
  // their way are dropped.
  load(bytes, {loop = false, play = true, volume = 25} = {}) {
    this.reports = [];
    const gen = ++this.gen;
    const copy = new Uint8Array(bytes);
    this.post({type: 'load', id: gen, gen, bytes: copy, loop, play, volume}, [copy.buffer]);
  },
  pause() { this.post({type: 'pause'}); },
  resume() { this.post({type: 'resume'}); },
  seek(ms) {
    this.reports = [];
    this.post({type: 'seek', ms, gen: ++this.gen});
  },
  jump(order) { this.post({type: 'jump', order}); },
  volume(level) { this.post({type: 'volume', level}); },
  setLoop(on) { this.post({type: 'loop', on}); },
  stop() {
    this.reports = [];
    this.gen++;
    this.post({type: 'stop'});
  },
  checksum(blocks) { this.post({type: 'checksum', blocks}); },

  message(m) {
    if (m.type === 'checksum') {
      if (this.onchecksum) this.onchecksum(m);
    } else if (m.type === 'error') {
      if (this.onerror) this.onerror(m);
    } else if (m.type === 'report' && m.gen === this.gen) {
      this.reports.push(m);
      if (this.reports.length > 200) this.reports.splice(0, 100);
      if (this.onreport) this.onreport(m);
    }
  },

  // The context time being heard now: what reaches the speakers, behind what the worklet renders.
  now() {
    const c = this.context;
    if (c.getOutputTimestamp) {
      const t = c.getOutputTimestamp();
      if (t.contextTime !== undefined && t.performanceTime)
        return t.contextTime + (performance.now() - t.performanceTime) / 1000;
    }
    return c.currentTime - (c.outputLatency || 0) - (c.baseLatency || 0);
  },

  // What is heard now: the latest report whose sound has reached the output, with its song time
  // moved on to this moment (ms). Null before the first report of the song is heard.
  heard() {
    if (!this.context) return null;
    const now = this.now();
    let r = null;
    for (let i = this.reports.length - 1; i >= 0; i--) {
      if (this.reports[i].time <= now) {
        r = this.reports[i];
        break;
      }
    }
    if (!r) return null;
    const into = Math.min((now - r.time) * this.rate, r.frames);
    return {...r, ms: r.ms + into * 1000 / this.rate, into};
  },

  // The performance.now() time at which context time t is heard.
  performanceTime(t) {
    return performance.now() + (t - this.now()) * 1000;
  },
};
