// player.html's script: loads a song (file, drop or ?song=URL) into the player of player.js and
// shows what it plays. The root element carries the state for tests and scripts:
//   data-state     idle | playing | paused | error
//   data-title     the song's title
//   data-position  order.row of the block being heard
//   data-heard-ms  the time of the song heard so far
//   data-error     why the last song did not start (music_last_error, or why it was not fetched)
//   data-crc       with ?checksum=N: CRC-32 (8 hex digits) of the first N blocks the device played
'use strict';

var Module = {noInitialRun: true};

(function () {
  const root = document.documentElement;
  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const BLOCK_BYTES = 4096;
  const SOURCE_MEMORY = 1;
  let api = null;
  let volume = 25;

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
      playTime: c('music_get_play_time', 'number', []),
      title: c('music_get_title', 'string', []),
      jump: c('music_jump_to_order', null, ['number']),
      setVolume: c('music_set_volume', null, ['number']),
      lastError: c('music_last_error', 'string', []),
    };
  }

  // TODO(sync): with <vexomarin/music_sync.h> the clock is music_get_heard_frames() / 48 and the
  // pass length comes from music_get_song_info; until then the time is music_get_play_time,
  // which runs up to 0.34 s ahead of what is heard.
  const heardMs = () => api.playTime() >>> 0;
  const passLengthMs = () => null;
  // TODO(sync): one MusicChannelState per channel (music_get_channel) drives these meters.
  const channelLevels = () => [];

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
    const ok = api.start(ptr, bytes.length, SOURCE_MEMORY) !== 0; // looping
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

  function stepOrder(delta) {
    const state = root.dataset.state;
    if (state !== 'playing' && state !== 'paused') return;
    const order = api.position() >>> 16;
    api.jump(delta > 0 ? order + 1 : Math.max(0, order - 1));
  }

  function stop() {
    api.stop();
    root.dataset.state = 'idle';
    enable(false);
  }

  const clock = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60)
      .padStart(2, '0')}.${Math.floor(ms / 100) % 10}`;

  function meters(container, levels) {
    while (container.children.length > levels.length) container.lastChild.remove();
    while (container.children.length < levels.length) {
      const row = document.createElement('div');
      row.className = 'row';
      row.innerHTML = `<span>${String(container.children.length + 1).padStart(2, '0')}</span>` +
                      '<div class="meter"><div></div></div>';
      container.appendChild(row);
    }
    levels.forEach((level, i) => {
      container.children[i].querySelector('.meter > div').style.width = `${level * 100}%`;
    });
  }

  function show() {
    const state = root.dataset.state;
    if (state === 'playing' || state === 'paused') {
      const position = api.position() >>> 0, levels = api.levels() >>> 0, ms = heardMs();
      const text = `${position >>> 16}.${position & 0xffff}`;
      root.dataset.position = text;
      root.dataset.heardMs = String(ms);
      $('position').textContent = text;
      $('time').textContent = clock(ms);
      const length = passLengthMs();
      $('length').textContent = length === null ? '-' : clock(length);
      $('left').style.width = `${(levels >>> 16) / 327.67}%`;
      $('right').style.width = `${(levels & 0xffff) / 327.67}%`;
      meters($('channels'), channelLevels());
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
