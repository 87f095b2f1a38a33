// The player core (vex-core.wasm: <vexomarin/player.h> and <vexomarin/song_view.h>) for
// JavaScript. vexCoreDefine is self-contained so that vex-audio.js can hand its source to the
// AudioWorklet, whose scope has neither atob nor TextDecoder nor fetch; the page runs it too.
// VEX_CORE_WASM is the module itself, in base64 (embedded by web/embed_wasm.py at build time).
//
//   const {VexCore, decodeBase64} = vexCoreDefine();
//   const core = await VexCore.create(decodeBase64(VEX_CORE_WASM));
//   const song = core.loadSong(bytes);      // {song} or {error, reason}
//   const player = core.createPlayer(song.song, 48000, VexCore.ONE_PASS);
'use strict';

const VEX_CORE_WASM = '@VEX_CORE_WASM@';

function vexCoreDefine() {
  const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

  function decodeBase64(text) {
    const value = new Uint8Array(128);
    for (let i = 0; i < 64; i++) value[BASE64.charCodeAt(i)] = i;
    let length = text.length;
    while (length > 0 && text[length - 1] === '=') length--;
    const out = new Uint8Array((length * 3) >> 2);
    let bits = 0, count = 0, at = 0;
    for (let i = 0; i < length; i++) {
      bits = (bits << 6) | value[text.charCodeAt(i)];
      count += 6;
      if (count >= 8) {
        count -= 8;
        out[at++] = (bits >> count) & 0xff;
      }
    }
    return out;
  }

  // The loader's setjmp and longjmp, as emscripten builds them without wasm exceptions: a call
  // that may longjmp goes through an invoke_ import, which catches the longjmp thrown below and
  // tells the module so (setThrew). ENOSYS for the file calls: the core gets its songs as bytes.
  function imports(module) {
    const LONGJMP = {longjmp: true};
    const ENOSYS = 52;
    let tempRet0 = 0;
    const env = {
      getTempRet0: () => tempRet0,
      setTempRet0: (value) => { tempRet0 = value; },
      emscripten_notify_memory_growth: () => {},
      _emscripten_throw_longjmp: () => { throw LONGJMP; },
    };
    const invoke = (index, ...args) => {
      const e = module.exports;
      const stack = e.stackSave();
      try {
        return e.__indirect_function_table.get(index)(...args);
      } catch (thrown) {
        e.stackRestore(stack);
        if (thrown !== LONGJMP) throw thrown;
        e.setThrew(1, 0);
      }
    };
    const wasi = {proc_exit: (code) => { throw new Error(`vex-core exited with ${code}`); }};
    const missing = (name) => (name.startsWith('__syscall') ? () => -ENOSYS : () => ENOSYS);
    return {
      env: new Proxy(env, {get: (t, name) => t[name] || (name.startsWith('invoke_') ? invoke
                                                                               : missing(name))}),
      wasi_snapshot_preview1: new Proxy(wasi, {get: (t, name) => t[name] || missing(name)}),
    };
  }

  const SONG_INFO_BYTES = 88, CHANNEL_BYTES = 24, NOTE_EVENT_BYTES = 16, VIEW_BYTES = 40;

  class VexCore {
    static async create(wasm) {
      const module = {};
      const {instance} = await WebAssembly.instantiate(wasm, imports(module));
      module.exports = instance.exports;
      instance.exports._initialize();
      return new VexCore(instance.exports);
    }

    constructor(exports) {
      this.e = exports;
      this.scratch = exports.malloc(256); // out-parameters of the calls below
    }

    // Typed views, made afresh when memory growth has replaced the buffer.
    get u8() { return this.view('_u8', Uint8Array); }
    get u32() { return this.view('_u32', Uint32Array); }
    get i16() { return this.view('_i16', Int16Array); }
    view(key, Type) {
      const buffer = this.e.memory.buffer;
      if (!this[key] || this[key].buffer !== buffer) this[key] = new Type(buffer);
      return this[key];
    }

    // A C string of printable ASCII (names and titles are nothing else) as a JS string.
    string(address) {
      if (!address) return null;
      const u8 = this.u8;
      let s = '';
      for (let i = address; u8[i]; i++) s += String.fromCharCode(u8[i]);
      return s;
    }

    errorText(code) { return this.string(this.e.vex_error_string(code)); }

    // Copies bytes into the module for one call.
    withBytes(bytes, call) {
      const at = this.e.malloc(bytes.length || 1);
      this.u8.set(bytes, at);
      try {
        return call(at, bytes.length);
      } finally {
        this.e.free(at);
      }
    }

    loadSong(bytes) {
      const code = this.withBytes(bytes, (at, n) => this.e.vex_song_load(at, n, this.scratch));
      if (code !== 0) return {error: code, reason: this.errorText(code)};
      return {song: this.u32[this.scratch >> 2]};
    }

    freeSong(song) { this.e.vex_song_free(song); }

    songInfo(song) {
      const at = this.scratch;
      this.e.vex_song_info(song, at);
      const w = this.u32.subarray(at >> 2, (at + SONG_INFO_BYTES) >> 2);
      const text = (offset) => this.string(at + offset).trimEnd();
      return {channels: w[0], orders: w[1], patterns: w[2], instruments: w[3], speed: w[4],
              bpm: w[5], restart: w[6], linear: w[7], title: text(32), tracker: text(56),
              passFrames: w[20] + w[21] * 2 ** 32};
    }

    // Every instrument with its sample slots' names: [{name, samples: [name...]}], the slots
    // the song lacks left out.
    instruments(song, count) {
      const list = [];
      for (let i = 0; i < count; i++) {
        const samples = [];
        for (let s = 0; s < 16; s++) {
          const name = this.string(this.e.vex_song_sample_name(song, i, s));
          if (name === null) break;
          samples.push(name);
        }
        list.push({name: this.string(this.e.vex_song_instrument_name(song, i)) || '', samples});
      }
      return list;
    }

    // A player, or {error, reason}.
    createPlayer(song, rate, flags) {
      const code = this.e.vex_player_create(song, rate, flags, this.scratch);
      if (code !== 0) return {error: code, reason: this.errorText(code)};
      return this.u32[this.scratch >> 2];
    }

    freePlayer(player) { this.e.vex_player_free(player); }

    // Renders up to frames stereo frames into the module's buffer at out; returns how many.
    render(player, out, frames) { return this.e.vex_player_render_s16(player, out, frames); }

    setVolume(player, level) { this.e.vex_player_set_volume(player, level); }
    jump(player, order) { return this.e.vex_player_jump_to_order(player, order); }

    // Seeks; returns the time of the row landed on, in ms.
    seek(player, ms) {
      this.e.vex_player_seek_ms(player, BigInt(Math.max(0, Math.floor(ms))), this.scratch);
      const w = this.u32;
      return w[this.scratch >> 2] + w[(this.scratch >> 2) + 1] * 2 ** 32;
    }

    position(player) { return this.e.vex_player_position(player) >>> 0; }
    ended(player) { return this.e.vex_player_ended(player) !== 0; }

    // MusicChannelState of each channel: [note, instrument, volume, panning, level, starts].
    channels(player, count, into) {
      const words = this.u32, at = this.scratch >> 2;
      for (let ch = 0; ch < count; ch++) {
        this.e.vex_player_channel(player, ch, this.scratch);
        for (let k = 0; k < 6; k++) into[ch * 6 + k] = words[at + k];
      }
      return into;
    }

    // The last render's note starts, up to 16 of them: [frame, channel, note, instrument, ...].
    noteEvents(player) {
      const n = Math.min(16, this.e.vex_player_note_events(player, this.scratch, 16));
      return Array.from(this.u32.subarray(this.scratch >> 2, (this.scratch >> 2) + n * 4));
    }

    // The song's patterns as the player loaded them, through the song view (one at a time):
    // {channels, orders: [...], patterns: [{rows, cells: Uint8Array of rows x channels x 5}]}.
    patterns(bytes) {
      const e = this.e, at = this.scratch;
      if (!this.withBytes(bytes, (p, n) => e.music_view_open(p, n, 1))) return null;
      try {
        if (!e.music_view_song(at)) return null;
        const w = this.u32.slice(at >> 2, (at + VIEW_BYTES) >> 2);
        const channels = w[0], length = w[1], count = w[3];
        const orders = Array.from(this.u8.subarray(w[8], w[8] + length));
        const patterns = [];
        for (let p = 0; p < count; p++) {
          e.music_view_pattern(p, at);
          const rows = this.u32[at >> 2], cells = this.u32[(at >> 2) + 2];
          patterns.push({rows, cells: cells ? this.u8.slice(cells, cells + rows * channels * 5)
                                            : null});
        }
        return {channels, orders, patterns};
      } finally {
        e.music_view_close();
      }
    }
  }
  VexCore.LOOP = 0;
  VexCore.NO_LOOP = 8;
  VexCore.ONE_PASS = 32;
  VexCore.CHANNEL_WORDS = CHANNEL_BYTES / 4;
  VexCore.NOTE_EVENT_WORDS = NOTE_EVENT_BYTES / 4;

  return {VexCore, decodeBase64};
}
