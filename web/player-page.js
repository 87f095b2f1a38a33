// player.html's script: a playlist of XM songs (files chosen or dropped, ?song=URL entries)
// played by the AudioWorklet's player (vex-audio.js), and what is heard shown as it is heard.
// The page runs a player core of its own (vex-core.js) for what it reads from a song (title,
// names, patterns) and for "download WAV", which renders the song here as xmtool render does.
//
// The root element carries the state for tests and scripts:
//   data-state     idle | loading | playing | paused | ended | error
//   data-title     the song's title
//   data-position  order.row being heard
//   data-heard-ms  the time of the song being heard
//   data-song      the playlist index playing
//   data-loop      1 when the song loops
//   data-error     why the last song did not load or play
//   data-crc       with ?checksum=N: CRC-32 (8 hex digits) of the first N blocks of 1024 frames
//                  the worklet output for the first song
//   data-first-sound-ms  when the first sound was heard, in ms after the page began to load
// Other options: ?loop loops from the start, ?rate=N asks for an audio context at N frames/s.
'use strict';

(function () {
  const root = document.documentElement;
  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const {VexCore, decodeBase64} = vexCoreDefine();
  const WAV_RATE = 48000, WAV_MAX_FRAMES = 60 * 60 * WAV_RATE; // xmtool render's one pass, 60 min
  const FLASH_MS = 120;   // how long a channel's label stays lit after a note
  const PATTERN_CONTEXT = 8; // rows shown above and below the one heard
  const NOTE_NAMES = ['C-', 'C#', 'D-', 'D#', 'E-', 'F-', 'F#', 'G-', 'G#', 'A-', 'A#', 'B-'];

  let core = null;
  const playlist = []; // {name, url} or {name, bytes}
  let current = -1;
  let song = null;     // {name, handle, bytes, info, patterns}
  let loop = query.has('loop');
  let volume = 25;
  let seeking = false; // the seek bar is being dragged
  let shownRow = '';
  let hitAt = [];      // each channel's last note, as performance.now() times
  let firstSound = false;

  // --- state and the numbers shown ---------------------------------------------------------

  function setState(state) {
    root.dataset.state = state;
    $('state').textContent = state;
    const live = state === 'playing' || state === 'paused';
    $('pause').disabled = !live;
    $('pause').textContent = state === 'paused' ? 'resume' : 'pause';
    $('replay').disabled = !(live || state === 'ended');
    $('seek').disabled = !(live || state === 'ended') || !song || !song.info.passFrames;
    $('wav').disabled = !song;
    $('next-song').disabled = $('previous-song').disabled = playlist.length < 2;
  }

  function message(text, info = false) {
    $('message').textContent = text;
    $('message').className = info ? 'info' : '';
  }

  function setError(reason, shown = reason) {
    root.dataset.error = reason;
    message(shown);
    setState('error');
  }

  const clock = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60)
      .padStart(2, '0')}.${Math.floor(ms / 100) % 10}`;

  // Everything the last song left on the page goes; a song that fails shows none of it.
  function clearSong() {
    if (song && song.handle) core.freeSong(song.handle);
    song = null;
    shownRow = '';
    hitAt = [];
    delete root.dataset.error;
    root.dataset.title = '';
    root.dataset.position = '0.0';
    root.dataset.heardMs = '0';
    $('title').textContent = '';
    $('time').textContent = $('length').textContent = '-:--.-';
    $('position').textContent = '-';
    $('seek').value = 0;
    $('seek').max = 0;
    $('pattern').textContent = '';
    $('instruments').textContent = '';
    $('channels').textContent = '';
    showLevels(0, 0);
    document.title = 'Vexomarin player';
    message('');
  }

  // dB of full scale for a mean magnitude 0..32767; the meters span -60..0 dB.
  const decibels = (level) => (level > 0 ? 20 * Math.log10(level / 32767) : -Infinity);
  const meterWidth = (db) => `${Math.max(0, Math.min(100, (db + 60) / 60 * 100))}%`;
  const dbText = (db) => (db === -Infinity ? '-∞ dB' : `${db.toFixed(1)} dB`);

  function showLevels(left, right) {
    for (const [id, level] of [['left', left], ['right', right]]) {
      const db = decibels(level);
      $(id).style.width = meterWidth(db);
      $(`${id}-db`).textContent = dbText(db);
    }
  }

  function buildChannels(count) {
    const box = $('channels');
    box.textContent = '';
    for (let ch = 0; ch < count; ch++) {
      const row = document.createElement('div');
      row.innerHTML = `<span>${String(ch + 1).padStart(2, '0')}</span>` +
                      '<div class="meter"><div></div></div>';
      box.appendChild(row);
    }
  }

  function showInstruments(list) {
    const box = $('instruments');
    box.textContent = '';
    list.forEach((instrument, i) => {
      const li = document.createElement('li');
      li.textContent = `${(i + 1).toString(16).toUpperCase().padStart(2, '0')} ${instrument.name}`;
      box.appendChild(li);
      instrument.samples.forEach((name, s) => {
        if (!name.trim() && instrument.samples.length === 1) return;
        const sample = document.createElement('li');
        sample.className = 'sample';
        sample.textContent = `   ${s.toString(16).toUpperCase()} ${name}`;
        box.appendChild(sample);
      });
    });
  }

  function cellText(cells, at) {
    const note = cells[at], instrument = cells[at + 1], vol = cells[at + 2];
    const effect = cells[at + 3], param = cells[at + 4];
    const hex = (v) => v.toString(16).toUpperCase().padStart(2, '0');
    const n = note === 97 ? '===' : note ? NOTE_NAMES[(note - 1) % 12] + Math.floor((note - 1) / 12)
                                         : '...';
    const e = effect || param ? effect.toString(36).toUpperCase() + hex(param) : '...';
    return `${n} ${instrument ? hex(instrument) : '..'} ${vol ? hex(vol) : '..'} ${e}`;
  }

  // The rows around the one heard, that one lit.
  function showPattern(order, row) {
    const key = `${order}.${row}`;
    if (key === shownRow || !song.patterns) return;
    shownRow = key;
    const {channels, orders, patterns} = song.patterns;
    const pattern = patterns[orders[order]];
    if (!pattern) return;
    const lines = [];
    for (let r = row - PATTERN_CONTEXT; r <= row + PATTERN_CONTEXT; r++) {
      if (r < 0 || r >= pattern.rows) {
        lines.push('');
        continue;
      }
      let line = r.toString(16).toUpperCase().padStart(2, '0');
      for (let ch = 0; ch < channels; ch++)
        line += '|' + (pattern.cells ? cellText(pattern.cells, (r * channels + ch) * 5)
                                       : '... .. .. ...');
      lines.push(r === row ? `<span class="now">${line}</span>` : line);
    }
    $('pattern').innerHTML = lines.join('\n');
  }

  // --- the playlist ------------------------------------------------------------------------

  function showPlaylist() {
    const box = $('playlist');
    box.textContent = '';
    playlist.forEach((entry, i) => {
      const li = document.createElement('li');
      li.textContent = entry.name;
      if (i === current) li.className = 'current';
      li.addEventListener('click', () => play(i));
      box.appendChild(li);
    });
    root.dataset.song = String(current);
  }

  // The playlist's URLs in the address, so that a reload or a link plays the same list.
  function updateAddress() {
    const params = new URLSearchParams(location.search);
    params.delete('song');
    for (const entry of playlist) if (entry.url) params.append('song', entry.url);
    try {
      history.replaceState(null, '', `${location.pathname}?${params}`.replace(/\?$/, ''));
    } catch (e) {
      // Some browsers refuse this on file:// pages; the list still plays.
    }
  }

  function add(entries, playFirst) {
    const first = playlist.length;
    playlist.push(...entries);
    updateAddress();
    showPlaylist();
    setState(root.dataset.state);
    if (playFirst && entries.length) play(first);
  }

  const nameOf = (url) => decodeURIComponent(url.split(/[?#]/)[0].split('/').pop() || url);

  async function fetchBytes(url) {
    const target = new URL(url, location.href);
    if (location.protocol === 'file:' && target.protocol === 'file:')
      throw new Error('a page opened from a file may not read other files (the browser ' +
                      'forbids it): open the song with "open files…" or drop it here');
    let response;
    try {
      response = await fetch(target);
    } catch (e) {
      throw new Error(target.origin !== location.origin
        ? `the server of ${target.origin} does not let other sites read it (no CORS header), ` +
          'or it cannot be reached'
        : 'it cannot be reached');
    }
    if (!response.ok) throw new Error(`the server answered ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  async function play(index) {
    if (index < 0 || index >= playlist.length) return;
    current = index;
    showPlaylist();
    vexAudio.stop();
    clearSong();
    const entry = playlist[index];
    setState('loading');
    let bytes;
    try {
      bytes = entry.bytes || await fetchBytes(entry.url);
    } catch (e) {
      if (current === index) setError(`cannot load ${entry.url}: ${e.message}`);
      return;
    }
    if (current !== index) return; // another song was chosen meanwhile
    const loaded = core.loadSong(bytes);
    if (loaded.error) {
      setError(loaded.reason, `${entry.name}: ${loaded.reason}`);
      $('title').textContent = entry.name;
      return;
    }
    const info = core.songInfo(loaded.song);
    song = {name: entry.name, handle: loaded.song, bytes, info, patterns: core.patterns(bytes)};
    root.dataset.title = info.title;
    $('title').textContent = info.title || entry.name;
    document.title = `${info.title || entry.name} — Vexomarin player`;
    $('length').textContent = info.passFrames ? clock(info.passFrames / 48) : '-';
    $('seek').max = info.passFrames ? Math.floor(info.passFrames / 48) : 0;
    buildChannels(info.channels);
    showInstruments(core.instruments(loaded.song, info.instruments));
    if (!vexAudio.ready()) {
      setError(vexAudio.failed || 'no sound');
      return;
    }
    vexAudio.load(bytes, {loop, volume});
    setState('playing');
  }

  const step = (delta) => {
    if (playlist.length) play((current + delta + playlist.length) % playlist.length);
  };

  // --- controls ----------------------------------------------------------------------------

  function togglePause() {
    const state = root.dataset.state;
    if (state === 'playing') vexAudio.pause();
    else if (state === 'paused') vexAudio.resume();
    else return;
    setState(state === 'playing' ? 'paused' : 'playing');
  }

  function replay() {
    const state = root.dataset.state;
    if (state !== 'playing' && state !== 'paused' && state !== 'ended') return;
    vexAudio.seek(0);
    vexAudio.resume();
    setState('playing');
  }

  function seekTo(ms) {
    if (!song || $('seek').disabled) return;
    const state = root.dataset.state;
    vexAudio.seek(Math.max(0, ms));
    if (state === 'ended') {
      vexAudio.resume();
      setState('playing');
    }
  }

  function setLoop(on) {
    loop = on;
    $('loop').setAttribute('aria-pressed', String(on));
    root.dataset.loop = on ? '1' : '0';
    vexAudio.setLoop(on);
  }

  function changeVolume(level) {
    volume = Math.max(0, Math.min(25, level));
    vexAudio.volume(volume);
    $('volume').value = volume;
  }

  // Wraps round the order list both ways.
  function stepOrder(delta) {
    const state = root.dataset.state;
    if ((state !== 'playing' && state !== 'paused') || !song) return;
    const heard = vexAudio.heard();
    const order = heard ? heard.position >>> 16 : 0;
    const orders = song.info.orders || 1;
    vexAudio.jump((order + delta + orders) % orders);
  }

  function stop() {
    vexAudio.stop();
    clearSong();
    setState('idle');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.fullscreenEnabled) root.requestFullscreen().catch(() => {});
  }

  // "download WAV": the song rendered here by the pull renderer, at 48000 frames/s, one pass of
  // at most 60 minutes, with xmtool render's 44-byte header: the bytes of its WAV output.
  async function downloadWav() {
    if (!song) return;
    const button = $('wav');
    button.disabled = true;
    const player = core.createPlayer(song.handle, WAV_RATE, VexCore.ONE_PASS);
    const CHUNK = WAV_RATE;
    const buffer = core.e.malloc(CHUNK * 4);
    const parts = [];
    let frames = 0;
    try {
      for (;;) {
        const n = core.render(player, buffer, Math.min(CHUNK, WAV_MAX_FRAMES - frames));
        parts.push(core.u8.slice(buffer, buffer + n * 4));
        frames += n;
        if (n < CHUNK || frames >= WAV_MAX_FRAMES) break;
        if (parts.length % 20 === 0) { // let the page breathe every 20 s of song
          button.textContent = `rendering ${clock(frames / 48)}`;
          await new Promise((resolve) => setTimeout(resolve, 0));
        }
      }
    } finally {
      core.e.free(buffer);
      core.freePlayer(player);
      button.textContent = 'download WAV';
      button.disabled = !song;
    }
    const header = new DataView(new ArrayBuffer(44));
    const text = (at, s) => [...s].forEach((c, i) => header.setUint8(at + i, c.charCodeAt(0)));
    const data = frames * 4;
    text(0, 'RIFF');
    header.setUint32(4, data + 36, true);
    text(8, 'WAVEfmt ');
    header.setUint32(16, 16, true);
    header.setUint16(20, 1, true); // integer PCM
    header.setUint16(22, 2, true);
    header.setUint32(24, WAV_RATE, true);
    header.setUint32(28, WAV_RATE * 4, true);
    header.setUint16(32, 4, true);
    header.setUint16(34, 16, true);
    text(36, 'data');
    header.setUint32(40, data, true);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([header, ...parts], {type: 'audio/wav'}));
    link.download = song.name.replace(/\.[^.]*$/, '') + '.wav';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function openFiles(files) {
    const entries = [...files].filter((f) => f.size > 0).map((f) => ({name: f.name, file: f}));
    Promise.all(entries.map(async (e) => ({name: e.name, bytes: new Uint8Array(await e.file
      .arrayBuffer())}))).then((loaded) => add(loaded, true));
  }

  function wire() {
    $('file').addEventListener('change', (event) => {
      openFiles(event.target.files);
      event.target.value = '';
      event.target.blur(); // space belongs to pause, not to the file dialog
    });
    const drop = $('drop');
    addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
    addEventListener('dragleave', () => drop.classList.remove('over'));
    addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('over');
      openFiles(event.dataTransfer.files);
    });
    $('pause').addEventListener('click', togglePause);
    $('replay').addEventListener('click', replay);
    $('loop').addEventListener('click', () => setLoop(!loop));
    $('next-song').addEventListener('click', () => step(1));
    $('previous-song').addEventListener('click', () => step(-1));
    $('wav').addEventListener('click', downloadWav);
    $('volume').addEventListener('input', (event) => changeVolume(Number(event.target.value)));
    const seek = $('seek');
    seek.addEventListener('input', () => {
      seeking = true;
      $('time').textContent = clock(Number(seek.value));
    });
    seek.addEventListener('change', () => {
      seeking = false;
      seekTo(Number(seek.value));
    });
    // Keys work wherever the focus is: taken before any control sees them.
    addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const actions = {
        ' ': togglePause, 'r': replay, 'l': () => setLoop(!loop), 'q': stop,
        '+': () => changeVolume(volume + 1), '=': () => changeVolume(volume + 1),
        '-': () => changeVolume(volume - 1), 'n': () => stepOrder(1), 'p': () => stepOrder(-1),
        ']': () => step(1), '[': () => step(-1), 'f': toggleFullscreen,
        'ArrowRight': () => seekTo(Number(root.dataset.heardMs) + 5000),
        'ArrowLeft': () => seekTo(Number(root.dataset.heardMs) - 5000),
      };
      const action = actions[event.key.length === 1 ? event.key.toLowerCase() : event.key];
      if (!action) return;
      event.preventDefault();
      event.stopPropagation();
      if (document.activeElement && document.activeElement !== document.body)
        document.activeElement.blur();
      action();
    }, true);
  }

  // --- what is heard -----------------------------------------------------------------------

  vexAudio.onreport = (report) => {
    for (let i = 0; i < report.events.length; i += 4) {
      const at = vexAudio.performanceTime(report.time + report.events[i] / vexAudio.rate);
      hitAt[report.events[i + 1]] = at;
    }
  };

  function show(now) {
    const state = root.dataset.state;
    const heard = song && (state === 'playing' || state === 'paused') ? vexAudio.heard() : null;
    if (heard) {
      if (!firstSound && (heard.left || heard.right)) {
        firstSound = true;
        root.dataset.firstSoundMs = String(Math.round(vexAudio.performanceTime(heard.time)));
      }
      const order = heard.position >>> 16, row = heard.position & 0xffff;
      const text = `${order}.${row}`;
      const ms = Math.floor(heard.ms);
      root.dataset.position = text;
      root.dataset.heardMs = String(ms);
      $('position').textContent = text;
      if (!seeking) {
        $('time').textContent = clock(ms);
        $('seek').value = ms;
      }
      showLevels(heard.left, heard.right);
      const meters = $('channels').children;
      for (let ch = 0; ch < meters.length && heard.channels; ch++) {
        const level = heard.channels[ch * VexCore.CHANNEL_WORDS + 4];
        meters[ch].querySelector('.meter > div').style.width = meterWidth(decibels(level));
        meters[ch].classList.toggle('hit', now >= hitAt[ch] && now - hitAt[ch] < FLASH_MS);
      }
      showPattern(order, row);
      if (heard.ended && heard.into >= heard.frames && state === 'playing') {
        showLevels(0, 0);
        if (current + 1 < playlist.length) play(current + 1);
        else setState('ended');
      }
    }
    requestAnimationFrame(show);
  }

  async function main() {
    core = await VexCore.create(decodeBase64(VEX_CORE_WASM));
    wire();
    setLoop(loop);
    setState('idle');
    const rate = Number(query.get('rate')) || undefined;
    await vexAudio.start({rate});
    if (query.has('checksum')) {
      vexAudio.onchecksum = (m) => { root.dataset.crc = m.crc.toString(16).padStart(8, '0'); };
      vexAudio.checksum(Number(query.get('checksum')));
    }
    requestAnimationFrame(show);
    const urls = query.getAll('song');
    if (urls.length) add(urls.map((url) => ({name: nameOf(url), url})), true);
    else message('Open or drop XM files to play them.', true);
  }

  main();
})();
