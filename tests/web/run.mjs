// Browser tests of the web build in headless Chromium (scripts/web runs them).
//   node run.mjs BASE_URL SHOTS_DIR BIN_DIR
// BASE_URL serves BIN_DIR (build-web/bin) from a plain static server, with no special headers,
// and test/ beside the pages: frames/frame-NNNNNN.png from vexomarin-capture; song.xm (a corpus
// song, or the intro's without a corpus) with song.crc (CRC-32 of xmtool render --loop's first
// 200 blocks of it) and song.wav.crc (CRC-32 and size of xmtool render's WAV of it); the short
// songs short_a.xm (two orders, 3.84 s) and short_b.xm made by make_web_songs; the files that
// must not load; iframe.html. BIN_DIR is also opened as file://. Screenshots go to SHOTS_DIR.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [base, shots, binDir] = process.argv.slice(2);
fs.mkdirSync(shots, { recursive: true });
const fileBase = `file://${path.resolve(binDir)}/`;
// The same server under another name: another origin, for the iframe and CORS cases.
const otherBase = base.replace('127.0.0.1', 'localhost');

const CAPTURED_FRAMES = [40, 150, 400];
const CAPTION_FRAME = 40, SCENE_FRAME = 320; // clock 5 (first caption), clock 40 (all of it)
const SHORT_A_MS = 3840;

async function browser({ autoplay }) {
  // Playwright adds --headless itself.
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  return chromium.launch({
    executablePath: '/usr/bin/chromium', headless: true, args,
    // Playwright allows autoplay by default; the click test wants the browser's own policy.
    ignoreDefaultArgs: autoplay ? [] : ['--autoplay-policy=no-user-gesture-required'],
  });
}

// A page in a context of its own: viewport, pixel ratio, what runs before the page's scripts and
// the functions of this script it may call (expose: {name: function}).
async function open(b, url, { width = 1280, height = 800, ratio = 1, init, expose = {},
                              downloads } = {}) {
  const context = await b.newContext({ viewport: { width, height }, deviceScaleFactor: ratio,
                                       acceptDownloads: !!downloads });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  // Keeps the pixels of the frames asked for, and counts every frame, as the kit presents them.
  await page.addInitScript((frames) => {
    window.vexFrames = {};
    window.vexFrameCount = 0;
    window.vexOnPresent = (canvas, frame) => {
      window.vexFrameCount = frame + 1;
      if (frames.includes(frame))
        window.vexFrames[frame] = canvas.getContext('2d').getImageData(0, 0, canvas.width,
                                                                        canvas.height);
    };
  }, [...CAPTURED_FRAMES, CAPTION_FRAME, SCENE_FRAME]);
  if (init) await page.addInitScript(init.fn, init.arg);
  for (const [name, fn] of Object.entries(expose)) await page.exposeFunction(name, fn);
  await page.goto(new URL(url, base).href);
  return page;
}

const text = async (url) => (await (await fetch(new URL(url, base))).text()).trim();

// The order and channel counts of an XM module, from its header.
async function songHeader(url) {
  const header = new DataView(await (await fetch(new URL(url, base))).arrayBuffer());
  return { orders: header.getUint16(64, true), channels: header.getUint16(68, true) };
}

const root = (page, name) => page.evaluate((n) => document.documentElement.dataset[n], name);

function check(ok, what) {
  if (!ok) throw new Error(what);
}

async function waitFor(page, fn, arg, what, timeout = 20000) {
  try {
    await page.waitForFunction(fn, arg, { timeout, polling: 50 });
  } catch (e) {
    throw new Error(`${what} (waited ${timeout / 1000} s)${page.errors.length ?
      ': ' + page.errors.join('; ') : ''}`);
  }
}

const waitState = (page, state, timeout) => waitFor(page,
  (s) => document.documentElement.dataset.state === s, state,
  `never ${state}`, timeout);

// Counts the pixels of a kept frame that differ from the capture's PNG of the same frame.
async function differingPixels(page, frame) {
  return page.evaluate(async (frame) => {
    const name = `test/frames/frame-${String(frame).padStart(6, '0')}.png`;
    const blob = await (await fetch(name)).blob();
    const image = await createImageBitmap(blob, { colorSpaceConversion: 'none',
                                                  premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(image.width, image.height);
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const want = g.getImageData(0, 0, image.width, image.height).data;
    const got = window.vexFrames[frame];
    if (got.width !== image.width || got.height !== image.height) return -1;
    let differ = 0;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] !== got.data[i] || want[i + 1] !== got.data[i + 1] ||
          want[i + 2] !== got.data[i + 2] || want[i + 3] !== got.data[i + 3]) differ++;
    return differ;
  }, frame);
}

// Non-black pixels of a kept frame: how many, and how many in each of a few screen regions.
function litPixels(page, frame) {
  return page.evaluate((frame) => {
    const { data, width, height } = window.vexFrames[frame];
    const lit = { all: 0, band: 0, ship: 0, top: 0, spread: new Set() };
    for (let y = 0; y < height; y++)
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        if (data[i] + data[i + 1] + data[i + 2] === 0) continue;
        lit.all++;
        if (y >= 80 && y < 130) lit.band++;          // the captions' rows
        if (x >= 145 && x < 190 && y >= 105 && y < 150) lit.ship++;
        if (y < 60) lit.top++;                        // the scroll text bobs up here
        lit.spread.add(`${x >> 6},${y >> 6}`);        // 64 x 64 tiles with something in
      }
    return { ...lit, spread: lit.spread.size };
  }, frame);
}

// The canvas's box in CSS pixels, with the viewport's and the pixel ratio.
const canvasBox = (page) => page.evaluate(() => {
  const r = document.getElementById('canvas').getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height, vw: innerWidth, vh: innerHeight,
           ratio: devicePixelRatio };
});

// A display's animation-frame clock in place of headless Chromium's, which draws frames on
// demand: at hz, each callback runs at the next tick of a fixed grid; at 0, at once, as a present
// that does not wait for the display. The time of every present is kept.
const displayClock = {
  fn: (hz) => {
    const counted = window.vexOnPresent;
    window.vexPresentTimes = [];
    window.vexOnPresent = (canvas, frame) => {
      window.vexPresentTimes.push(performance.now());
      counted(canvas, frame);
    };
    if (!hz) { // a task of its own, so that a page that never sleeps still takes calls
      const channel = new MessageChannel();
      let waiting = [];
      channel.port1.onmessage = () => {
        const run = waiting;
        waiting = [];
        for (const cb of run) cb(performance.now());
      };
      window.requestAnimationFrame = (cb) => {
        waiting.push(cb);
        channel.port2.postMessage(0);
        return waiting.length;
      };
      return;
    }
    const period = 1000 / hz;
    let waiting = [];
    const tick = () => {
      const now = performance.now();
      const run = waiting;
      waiting = [];
      for (const cb of run) cb(now);
      setTimeout(tick, period - (performance.now() % period));
    };
    setTimeout(tick, period - (performance.now() % period));
    window.requestAnimationFrame = (cb) => { waiting.push(cb); return waiting.length; };
  },
};

// The mean time from one present to the next over `seconds`, after a second to settle, in ms.
async function framePeriod(page, seconds) {
  await waitFor(page, () => window.vexPresentTimes.length > 0, null, 'no frames');
  await page.waitForTimeout(1000);
  const from = await page.evaluate(() => window.vexPresentTimes.length);
  await page.waitForTimeout(seconds * 1000);
  const t = await page.evaluate((from) => window.vexPresentTimes.slice(from - 1), from);
  return (t[t.length - 1] - t[0]) / (t.length - 1);
}

// Sets a range input as a user's drag ends: input, then change.
const setRange = (page, selector, value) => page.$eval(selector, (el, v) => {
  el.value = v;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
}, value);

const heardMs = async (page) => Number(await root(page, 'heardMs'));

const crc32 = (bytes) => (zlib.crc32 ? zlib.crc32(bytes) : crcTable(bytes)) >>> 0;
function crcTable(bytes) {
  let crc = 0xffffffff;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; k++) crc = crc & 1 ? 0xedb88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return ~crc;
}

const tests = {
  async 'intro: fixed seed and scripted timer draw the capture\'s frames'({ autoplay }) {
    const page = await open(autoplay, 'vexomarin.html?seed=1&dt=0.016666666666666666');
    await waitFor(page, (n) => window.vexFrameCount > n, 400, 'frame 400 never came', 60000);
    for (const frame of CAPTURED_FRAMES) {
      const differ = await differingPixels(page, frame);
      check(differ === 0, `frame ${frame}: ${differ < 0 ? 'size differs' : differ +
            ' pixels differ'} from vexomarin-capture's`);
    }
  },

  async 'intro: with the real clock, captions first, then sparkles, ship and scroll'({ autoplay }) {
    const page = await open(autoplay, 'vexomarin.html');
    await waitFor(page, (n) => window.vexFrameCount > n, CAPTION_FRAME, 'no caption frame');
    const caption = await litPixels(page, CAPTION_FRAME);
    check(caption.band > 50 && caption.band === caption.all,
          `frame ${CAPTION_FRAME}: ${caption.band} of ${caption.all} lit pixels in the caption rows`);
    await waitFor(page, (n) => window.vexFrameCount > n, SCENE_FRAME, 'no scene frame');
    await page.screenshot({ path: path.join(shots, 'intro-scene.png') });
    const scene = await litPixels(page, SCENE_FRAME);
    check(scene.ship > 40 && scene.top > 40 && scene.spread >= 15,
          `frame ${SCENE_FRAME}: ship ${scene.ship}, scroll ${scene.top}, tiles ${scene.spread}`);
  },

  async 'intro: on a steady display clock the scene keeps its pace and no more'({ autoplay }) {
    // A frame sleeps 16 ms less what its present waited for the display, rounded up to whole ms
    // (kit/present_pace.h). So on any display a frame takes 16 ms at least (less 0.1 ms: the wait
    // is read in the 0.1 ms steps of performance.now()), and where the present waits, on average
    // at most the longer of a frame with no wait and a refresh, and 1 ms more (the rounding up);
    // 0.5 ms more is left to the timers' jitter. Were the wait put on top of the sleep, a 60 Hz
    // frame would take two refreshes, 33 ms. The pages run at once: each sees the machine at the
    // same speed.
    const clocks = [0, 60, 144];
    const periods = await Promise.all(clocks.map(async (hz) => framePeriod(
      await open(autoplay, 'vexomarin.html', { init: { ...displayClock, arg: hz } }), 6)));
    const unwaited = periods[0];
    clocks.forEach((hz, i) => {
      const what = `${hz ? `${hz} Hz display` : 'no display wait'}: a frame every ` +
                   `${periods[i].toFixed(2)} ms (${(1000 / periods[i]).toFixed(1)} a second)`;
      check(periods[i] >= 15.9, `${what}, under the 16 ms budget`);
      const most = Math.max(unwaited, hz ? 1000 / hz : 0) + 1.5;
      check(periods[i] <= most, `${what}, over ${most.toFixed(2)} ms (${unwaited.toFixed(2)} ms ` +
            'with no display wait)');
    });
  },

  async 'intro: whole and centred at any viewport and pixel ratio'({ autoplay }) {
    const cases = [];
    for (const [width, height] of [[1280, 720], [390, 844], [800, 600]])
      for (const ratio of [1, 2, 3]) cases.push([width, height, ratio]);
    // All at once, each shown at a frame of the whole scene (ship, sparkles, scroll text).
    await Promise.all(cases.map(async ([width, height, ratio]) => {
        const page = await open(autoplay, 'vexomarin.html?dt=0.016666666666666666',
                                { width, height, ratio });
        await waitFor(page, (n) => window.vexFrameCount > n, SCENE_FRAME, 'no scene frame',
                      60000);
        const shot = `intro-${width}x${height}@${ratio}x.png`;
        await page.screenshot({ path: path.join(shots, shot) });
        const b = await canvasBox(page);
        const where = `${shot}: canvas at ${b.x}, ${b.y}, ${b.w} x ${b.h} in ${b.vw} x ${b.vh}`;
        check(b.x >= 0 && b.y >= 0 && b.x + b.w <= b.vw + 0.01 && b.y + b.h <= b.vh + 0.01,
              `${where}: not whole`);
        check(Math.abs(b.x - (b.vw - b.w) / 2) <= 1 && Math.abs(b.y - (b.vh - b.h) / 2) <= 1,
              `${where}: not centred`);
        // The largest whole scale in device pixels that fits (layout rounds to 1/64 px).
        const fits = Math.floor(Math.min(b.vw * b.ratio / 320, b.vh * b.ratio / 240));
        check(Math.abs(b.w * b.ratio - 320 * fits) < 0.5 && Math.abs(b.h * b.ratio - 240 * fits)
              < 0.5, `${where}: ${b.w * b.ratio} device pixels wide, ${fits} x 320 fits`);
        await page.context().close();
    }));
  },

  async 'intro: without autoplay it says why and waits for a click'({ gesture }) {
    // No polling until the sound is set up: Playwright's evaluations count as user gestures. The
    // page says when the cover is up instead, and then nothing may be drawn for a second.
    let shown;
    const covered = new Promise((resolve) => { shown = resolve; });
    const watch = () => new MutationObserver((changes, observer) => {
      if (!document.getElementById('click-to-start')) return;
      observer.disconnect();
      window.vexCoverShown();
    }).observe(document, { childList: true, subtree: true });
    const page = await open(gesture, 'vexomarin.html', { init: { fn: watch },
                                                        expose: { vexCoverShown: () => shown() } });
    let timer;
    await Promise.race([covered, new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error('no "click to start" (waited 60 s)')), 60000);
    })]).finally(() => clearTimeout(timer));
    await page.waitForTimeout(1000);
    const cover = await page.$('#click-to-start');
    check(cover !== null, 'no "click to start"');
    check(/click/i.test(await cover.textContent()), 'the cover does not say to click');
    check(await page.evaluate(() => window.vexFrameCount) === 0, 'frames drawn before the click');
    await page.screenshot({ path: path.join(shots, 'intro-click-to-start.png') });
    await page.click('#click-to-start');
    await waitFor(page, () => window.vexFrameCount > 10, null, 'no frames after the click');
  },

  async 'intro and player: from file:// they draw and play'({ autoplay }) {
    const intro = await open(autoplay, `${fileBase}vexomarin.html`);
    await waitFor(intro, () => window.vexFrameCount > 30, null, 'file:// intro draws nothing');
    await waitFor(intro, () => { const h = vexAudio.heard(); return h && h.left + h.right > 0; },
                  null, 'file:// intro plays nothing');
    const player = await open(autoplay, `${fileBase}player.html`);
    await waitFor(player, () => typeof vexAudio !== 'undefined' && vexAudio.ready(), null,
                  'file:// player has no sound');
    await player.setInputFiles('#file', path.join(binDir, 'test/short_a.xm'));
    await waitState(player, 'playing');
    await waitFor(player, () => Number(document.documentElement.dataset.heardMs) > 300, null,
                  'file:// player does not move on');
  },

  async 'player: what the worklet played is xmtool render\'s bytes'({ autoplay }) {
    const want = await text('test/song.crc');
    const page = await open(autoplay, 'player.html?song=test/song.xm&loop&checksum=200&rate=48000');
    await waitFor(page, () => document.documentElement.dataset.crc, null, 'no checksum');
    const crc = await root(page, 'crc');
    check(crc === want, `CRC-32 of the first 200 blocks played ${crc}, xmtool render's ${want}`);
  },

  async 'player: download WAV gives xmtool render\'s file'({ autoplay }) {
    const [want, size] = (await text('test/song.wav.crc')).split(' ');
    const page = await open(autoplay, 'player.html?song=test/song.xm', { downloads: true });
    await waitState(page, 'playing');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }),
                                          page.click('#wav')]);
    const bytes = fs.readFileSync(await download.path());
    const crc = crc32(bytes).toString(16).padStart(8, '0');
    check(bytes.length === Number(size) && crc === want,
          `WAV of ${bytes.length} bytes, CRC ${crc}; xmtool render's ${size} bytes, ${want}`);
    check(download.suggestedFilename() === 'song.wav', `named ${download.suggestedFilename()}`);
  },

  async 'player: title, time, meters in dB, names; pause stands still whatever has focus'({
    autoplay }) {
    const page = await open(autoplay, 'player.html?song=test/song.xm');
    await waitState(page, 'playing');
    check((await root(page, 'title')) !== '', 'no title');
    check((await page.title()).includes(await root(page, 'title')), 'title not in the tab');
    const [first, firstMs] = [await root(page, 'position'), await root(page, 'heardMs')];
    await waitFor(page, (p) => document.documentElement.dataset.position !== p, first,
                  `position stays at ${first}`);
    await waitFor(page, (ms) => document.documentElement.dataset.heardMs !== ms, firstMs,
                  `heard time stays at ${firstMs} ms`);
    const length = await page.textContent('#length');
    check(/^\d+:\d\d\.\d$/.test(length), `pass length shown as "${length}"`);
    const { channels } = await songHeader('test/song.xm');
    const meters = await page.$$eval('#channels .meter > div', (m) => m.length);
    check(meters === channels, `${meters} channel meters for ${channels} channels`);
    await waitFor(page, () => /^-\d+\.\d dB$/.test(document.getElementById('left-db').textContent),
                  null, 'no level in dB');
    check((await page.$$('#instruments li')).length > 0, 'no instrument names');
    await waitFor(page, () => document.querySelector('#pattern .now'), null, 'no row lit');
    const lit = await page.textContent('#pattern .now');
    const row = Number((await root(page, 'position')).split('.')[1]);
    check(Math.abs(parseInt(lit, 16) - row) <= 1, `row ${lit.slice(0, 2)} lit at row ${row}`);
    await page.screenshot({ path: path.join(shots, 'player.png') });
    await page.setViewportSize({ width: 390, height: 844 });
    await page.screenshot({ path: path.join(shots, 'player-390x844.png') });
    check(await page.isVisible('#pause') && (await page.$eval('#pause', (b) =>
          b.getBoundingClientRect().bottom)) < 844, 'pause below the fold on a phone');
    // Space pauses even with a button focused (it would press the button).
    await page.focus('#loop');
    await page.keyboard.press(' ');
    check((await root(page, 'state')) === 'paused', 'space did not pause');
    check((await root(page, 'loop')) === '0', 'space pressed the focused loop button');
    await page.waitForTimeout(500);
    const still = [await root(page, 'position'), await root(page, 'heardMs')];
    await page.waitForTimeout(1000);
    const later = [await root(page, 'position'), await root(page, 'heardMs')];
    check(still.join() === later.join(), `paused, yet ${still} became ${later}`);
    await page.keyboard.press(' ');
    await waitFor(page, (s) => document.documentElement.dataset.heardMs !== s, still[1],
                  'resumed, yet the time stands still');
  },

  async 'player: seek goes to the time asked, and the time heard follows'({ autoplay }) {
    const page = await open(autoplay, 'player.html?song=test/song.xm');
    await waitState(page, 'playing');
    await setRange(page, '#seek', 30000);
    await waitFor(page, () => Math.abs(Number(document.documentElement.dataset.heardMs) - 30000)
                  < 1500, null, `seek to 30 s heard at ${await heardMs(page)} ms`);
    check(Number((await root(page, 'position')).split('.')[0]) > 0, 'still in order 0 at 30 s');
    await page.keyboard.press('ArrowLeft');
    await waitFor(page, () => Math.abs(Number(document.documentElement.dataset.heardMs) - 25500)
                  < 1500, null, 'the left arrow did not go back 5 s');
  },

  async 'player: previous order wraps round to the last, the page ends with the pass'({
    autoplay }) {
    const page = await open(autoplay, 'player.html?song=test/short_a.xm');
    await waitState(page, 'playing');
    await page.keyboard.press('p');
    await waitFor(page, () => document.documentElement.dataset.position.split('.')[0] !== '0',
                  null, 'p at order 0 stayed there');
    const order = Number((await root(page, 'position')).split('.')[0]);
    const { orders } = await songHeader('test/short_a.xm');
    check(order === orders - 1, `p at order 0 went to order ${order} of ${orders}`);
    await waitState(page, 'ended', 10000);
    check(await page.isDisabled('#pause'), 'pause still offered after the end');
    check(!(await page.isDisabled('#replay')), 'no replay after the end');
    await page.click('#replay');
    await waitState(page, 'playing');
    await waitFor(page, () => Number(document.documentElement.dataset.heardMs) > 200, null,
                  'replay does not play');
  },

  async 'player: the loop toggle, either way, while it plays'({ autoplay }) {
    // [start with ?loop, when to press l, what must follow]
    const cases = [
      ['', 1000, 'plays on past its end', async (page) => {
        await waitFor(page, (end) => Number(document.documentElement.dataset.heardMs) > end,
                      SHORT_A_MS + 1000, 'did not loop', 10000);
        check((await root(page, 'state')) === 'playing', 'not playing after the end');
      }],
      ['&loop', SHORT_A_MS + 1000, 'ends at once', (page) => waitState(page, 'ended', 3000)],
    ];
    for (const [options, at, what, then] of cases) {
      const page = await open(autoplay, `player.html?song=test/short_a.xm${options}`);
      await waitState(page, 'playing');
      await waitFor(page, (t) => Number(document.documentElement.dataset.heardMs) > t, at,
                    `never at ${at} ms`, 10000);
      await page.keyboard.press('l');
      try {
        await then(page);
      } catch (e) {
        throw new Error(`loop ${options ? 'on' : 'off'}, l at ${at} ms: ${what}? ${e.message}`);
      }
      await page.context().close();
    }
  },

  async 'player: a playlist plays on, steps with ] and [, and stays in the address'({
    autoplay }) {
    const page = await open(autoplay, 'player.html?song=test/short_a.xm&song=test/short_b.xm');
    await waitState(page, 'playing');
    check((await root(page, 'title')) === 'web test a', 'the first song is not playing');
    check((await page.$$('#playlist li')).length === 2, 'not two songs in the playlist');
    await page.keyboard.press(']');
    await waitFor(page, () => document.documentElement.dataset.title === 'web test b', null,
                  '] did not play the next song');
    await page.keyboard.press('[');
    await waitFor(page, () => document.documentElement.dataset.title === 'web test a', null,
                  '[ did not go back');
    // At its end the next one plays, and the list ends with the last.
    await waitFor(page, () => document.documentElement.dataset.title === 'web test b', null,
                  'the next song did not follow the end', 10000);
    await waitState(page, 'ended', 10000);
    const songs = new URL(page.url()).searchParams.getAll('song');
    check(songs.join() === 'test/short_a.xm,test/short_b.xm', `address holds ${songs}`);
    // Files chosen together all join the list.
    await page.setInputFiles('#file', ['short_a.xm', 'short_b.xm'].map((f) =>
      path.join(binDir, 'test', f)));
    await waitFor(page, () => document.querySelectorAll('#playlist li').length === 4, null,
                  'two files chosen, yet not four songs listed');
    await waitState(page, 'playing');
  },

  async 'player: a song that does not start says why, and clears the last one'({ autoplay }) {
    // [a file chosen or a ?song= URL, words in the reason]; the loader's own words for a cut-off
    // module depend on where it ends: any will do.
    const cases = [
      ['file', 'noise.xm', 'not an XM module'],
      ['file', 'truncated.xm', ''],
      ['url', 'test/missing.xm', '404'],
      ['url', `${otherBase}test/short_a.xm`, 'CORS'],
    ];
    for (const [kind, song, reason] of cases) {
      // Each after a song that played, whose numbers must go.
      const page = await open(autoplay, 'player.html?song=test/short_a.xm');
      await waitState(page, 'playing');
      await waitFor(page, () => Number(document.documentElement.dataset.heardMs) > 300, null,
                    'short_a does not play');
      if (kind === 'file') await page.setInputFiles('#file', path.join(binDir, 'test', song));
      else await page.evaluate((s) => { location.search = `?song=${encodeURIComponent(s)}`; }, song);
      await waitState(page, 'error');
      const error = await root(page, 'error');
      check(error && error.includes(reason), `${song}: "${error}" does not say "${reason}"`);
      check((await page.textContent('#message')).includes(reason), `${song}: not on the page`);
      check((await root(page, 'heardMs')) === '0' && (await page.textContent('#time'))
            .startsWith('-') && (await page.$$('#channels > div')).length === 0,
            `${song}: the last song's numbers are still shown`);
      await page.context().close();
    }
  },

  async 'intro and player: inside an iframe of another origin they play'({ autoplay }) {
    // [page, what shows it plays]
    const cases = [
      ['vexomarin.html', () => window.vexFrameCount > 30 && vexAudio.heard() &&
                               vexAudio.heard().left > 0],
      ['player.html?song=test/short_a.xm',
       () => Number(document.documentElement.dataset.heardMs) > 300],
    ];
    for (const [url, plays] of cases) {
      const src = new URL(url, base).href;
      const page = await open(autoplay, `${otherBase}test/iframe.html?src=${encodeURIComponent(src)}`);
      const frame = await (await page.waitForSelector('#player')).contentFrame();
      try {
        await frame.waitForFunction(plays, null, { timeout: 20000, polling: 50 });
      } catch (e) {
        throw new Error(`${url} in an iframe does not play`);
      }
      await page.screenshot({ path: path.join(shots, `${url.split('.')[0]}-in-iframe.png`) });
      await page.context().close();
    }
  },

  async 'intro and player: f and a click toggle fullscreen'({ autoplay }) {
    for (const url of ['vexomarin.html', 'player.html']) {
      const page = await open(autoplay, url);
      await waitFor(page, () => typeof vexAudio !== 'undefined' && vexAudio.ready() &&
                    (window.vexFrameCount > 0 || !document.getElementById('canvas')), null,
                    `${url} never started`);
      const full = () => page.evaluate(() => document.fullscreenElement !== null);
      await page.keyboard.press('f');
      await waitFor(page, () => document.fullscreenElement !== null, null, `${url}: f, no fullscreen`);
      await page.keyboard.press('f');
      await waitFor(page, () => document.fullscreenElement === null, null, `${url}: f again stays`);
      if (url === 'vexomarin.html') {
        await page.mouse.click(100, 100);
        await waitFor(page, () => document.fullscreenElement !== null, null, 'a click, no fullscreen');
        check(await full(), 'not fullscreen');
      }
      await page.context().close();
    }
  },
};

const browsers = { autoplay: await browser({ autoplay: true }),
                   gesture: await browser({ autoplay: false }) };
let failed = 0, passed = 0;
const only = process.env.VEX_WEB_ONLY; // a part of a test name: run just those
for (const [name, test] of Object.entries(tests)) {
  if (only && !name.includes(only)) continue;
  const started = Date.now();
  try {
    await test(browsers);
    passed++;
    console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
  for (const b of Object.values(browsers))
    for (const context of b.contexts()) await context.close();
}
for (const b of Object.values(browsers)) await b.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
