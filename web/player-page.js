// player.html's script: loads a song (file, drop or ?song=URL) into the player of player.js and
// shows what it plays. The root element carries the state for tests and scripts:
//   data-state     idle | playing | paused | ended | error
//   data-title     the song's title
//   data-position  order.row of the block being heard
//   data-heard-ms  the time of the song heard so far (the device's own position)
//   data-error     why the last song did not start (music_last_error, or why it was not fetched)
//   data-crc       with ?checksum=N: CRC-32 (8 hex digits) of the first N blocks the device played
// The song plays once through, as in xmtool play, and the page ends with it (data-state ended);
// with ?loop it loops until stopped.
'use strict';

var Module = {noInitialRun: true};

(function () {
  const root = document.documentElement;
  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const BLOCK_BYTES = 4096;
  const SOURCE_MEMORY = 1, MUSIC_ONE_PASS = 32;
  const FRAMES_PER_MS = 48;
  const FLASH_MS = 120; // how long a channel's label lights up after a note
  let api = null;
  let volume = 25;
  let info = null;      // the MusicSongInfo of the song playing
  let noteStarts = [];  // each channel's note_starts as last shown
  let scratch = 0;      // room for one MusicChannelState or MusicSongInfo, from _malloc

  const runtimeReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });

  function bind() {
    const c = (name, ret, args) => Module.cwrap(name, ret, args);
    return {
      start: c('music_start', 'number', ['number', 'number', 'number']),
      stop: c('music_stop', null, []),
      pause: c('music_pause', null, []),
      resume: c('music_resume', null, []),
      levels: c('music_get_levels', 'number', []),
      position: c('music_get_position', 'number', []),
      heardFrames: c('music_get_heard_frames', 'number', []), // a BigInt (WASM_BIGINT)
      channel: c('music_get_channel', 'number', ['number', 'number']),
      songInfo: c('music_get_song_info', 'number', ['number']),
      isPlaying: c('music_is_playing', 'number', []),
      title: c('music_get_title', 'string', []),
      jump: c('music_jump_to_order', null, ['number']),
      setVolume: c('music_set_volume', null, ['number']),
      lastError: c('music_last_error', 'string', []),
    };
  }

  // A fresh view each time: memory growth replaces the buffer.
  const words = (count) => new Uint32Array(Module.wasmMemory.buffer, scratch, count);

  function songInfo() {
    if (!api.songInfo(scratch)) return null;
    const w = words(10); // seven words, padding, then pass_frames as two
    return {channels: w[0], orders: w[1], passFrames: w[8] + w[9] * 2 ** 32};
  }

  // Each channel's level (0..1) and whether a note started on it since the last call.
  function channelStates() {
    const states = [];
    for (let i = 0; i < info.channels; i++) {
      if (!api.channel(i, scratch)) break;
      const w = words(6);
      states.push({level: w[4] / 32767, hit: w[5] !== noteStarts[i]});
      noteStarts[i] = w[5];
    }
    return states;
  }

  // Frames heard, as milliseconds: the song's time heard so far, still while paused.
  const heardMs = () => Math.floor(Number(api.heardFrames()) / FRAMES_PER_MS);

  function setError(text, shown = text) {
    $('error').textContent = shown;
    if (text) root.dataset.error = text;
    else delete root.dataset.error;
  }

  function enable(on) {
    for (const id of ['previous', 'pause', 'next']) $(id).disabled = !on;
  }

  function start(bytes, name) {
    api.stop();
    delete root.dataset.crc;
    const ptr = Module._malloc(bytes.length || 1);
    new Uint8Array(Module.wasmMemory.buffer, ptr, bytes.length).set(bytes);
    // One pass, as xmtool play; ?loop loops for ever, as its --loop.
    const flags = SOURCE_MEMORY | (query.has('loop') ? 0 : MUSIC_ONE_PASS);
    const ok = api.start(ptr, bytes.length, flags) !== 0;
    Module._free(ptr);
    if (!ok) {
      root.dataset.state = 'error';
      root.dataset.title = '';
      $('title').textContent = name;
      const reason = api.lastError();
      setError(reason, `${name}: ${reason}`);
      enable(false);
      return;
    }
    setError('');
    info = songInfo();
    noteStarts = [];
    const title = api.title().trimEnd(); // the stored title is padded with spaces
    root.dataset.title = title;
    root.dataset.state = 'playing';
    $('title').textContent = title || name;
    $('pause').textContent = 'pause';
    enable(true);
  }

  async function load(url) {
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      start(new Uint8Array(await response.arrayBuffer()), decodeURIComponent(url.split('/').pop()));
    } catch (e) {
      root.dataset.state = 'error';
      setError(`cannot load ${url}: ${e.message || e}`);
    }
  }

  function togglePause() {
    const state = root.dataset.state;
    if (state !== 'playing' && state !== 'paused') return;
    const pause = state === 'playing';
    pause ? api.pause() : api.resume();
    root.dataset.state = pause ? 'paused' : 'playing';
    $('pause').textContent = pause ? 'resume' : 'pause';
  }

  function changeVolume(level) {
    volume = Math.max(0, Math.min(25, level));
    api.setVolume(volume);
    $('volume').value = volume;
    $('volume-level').textContent = volume;
  }

  // Wraps round the order list both ways.
  function stepOrder(delta) {
    const state = root.dataset.state;
    if (state !== 'playing' && state !== 'paused') return;
    const order = api.position() >>> 16;
    const orders = info.orders || 1;
    api.jump((order + delta + orders) % orders);
  }

  function stop(state = 'idle') {
    api.stop(); // after the end too: it reclaims the output thread
    root.dataset.state = state;
    $('pause').textContent = 'pause';
    enable(false);
  }

  const clock = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60)
      .padStart(2, '0')}.${Math.floor(ms / 100) % 10}`;

  function meters(container, states, now) {
    while (container.children.length > states.length) container.lastChild.remove();
    while (container.children.length < states.length) {
      const row = document.createElement('div');
      row.className = 'row';
      row.innerHTML = `<span>${String(container.children.length + 1).padStart(2, '0')}</span>` +
                      '<div class="meter"><div></div></div>';
      container.appendChild(row);
    }
    states.forEach(({level, hit}, i) => {
      const row = container.children[i];
      row.querySelector('.meter > div').style.width = `${level * 100}%`;
      if (hit) row.hitAt = now;
      row.classList.toggle('hit', now - row.hitAt < FLASH_MS);
    });
  }

  function show(now) {
    const state = root.dataset.state;
    if ((state === 'playing' || state === 'paused') && !api.isPlaying()) stop('ended');
    else if (state === 'playing' || state === 'paused') {
      const position = api.position() >>> 0, levels = api.levels() >>> 0, ms = heardMs();
      const text = `${position >>> 16}.${position & 0xffff}`;
      root.dataset.position = text;
      root.dataset.heardMs = String(ms);
      $('position').textContent = text;
      $('time').textContent = clock(ms);
      $('length').textContent = info.passFrames ? clock(info.passFrames / FRAMES_PER_MS) : '-';
      $('left').style.width = `${(levels >>> 16) / 327.67}%`;
      $('right').style.width = `${(levels & 0xffff) / 327.67}%`;
      meters($('channels'), channelStates(), now);
    }
    requestAnimationFrame(show);
  }

  function wire() {
    $('file').addEventListener('change', async (event) => {
      const file = event.target.files[0];
      if (file) start(new Uint8Array(await file.arrayBuffer()), file.name);
    });
    const drop = $('drop');
    addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
    addEventListener('dragleave', () => drop.classList.remove('over'));
    addEventListener('drop', async (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      const file = event.dataTransfer.files[0];
      if (file) start(new Uint8Array(await file.arrayBuffer()), file.name);
    });
    $('pause').addEventListener('click', togglePause);
    $('previous').addEventListener('click', () => stepOrder(-1));
    $('next').addEventListener('click', () => stepOrder(1));
    $('volume').addEventListener('input', (event) => changeVolume(Number(event.target.value)));
    // The keys of xmtool play.
    addEventListener('keydown', (event) => {
      if (event.target.tagName === 'INPUT' && event.target.type !== 'range') return;
      const key = event.key;
      if (key === ' ') togglePause();
      else if (key === '+' || key === '=') changeVolume(volume + 1);
      else if (key === '-') changeVolume(volume - 1);
      else if (key === 'n' || key === 'N') stepOrder(1);
      else if (key === 'p' || key === 'P') stepOrder(-1);
      else if (key === 'q' || key === 'Q') stop();
      else return;
      event.preventDefault();
    });
  }

  async function main() {
    await Promise.all([runtimeReady, vexAudio.start()]);
    api = bind();
    scratch = Module._malloc(40);
    if (query.has('checksum')) {
      vexAudio.onchecksum = (result) => {
        root.dataset.crc = result.crc.toString(16).padStart(8, '0');
      };
      vexAudio.checksum(Number(query.get('checksum')) * BLOCK_BYTES);
    }
    wire();
    requestAnimationFrame(show);
    if (query.has('song')) await load(query.get('song'));
  }

  addEventListener('DOMContentLoaded', main);
})();
