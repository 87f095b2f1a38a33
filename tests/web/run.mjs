// Browser tests of the web build in headless Chromium (scripts/web runs them).
//   node run.mjs BASE_URL SHOTS_DIR
// BASE_URL serves build-web/bin with test/ beside the pages: frames/frame-NNNNNN.png from
// vexomarin-capture, song.xm (a corpus song) with song.crc (the CRC-32 of xmtool render's first
// 200 blocks of it), and the files that must not start. Screenshots go to SHOTS_DIR.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [base, shots] = process.argv.slice(2);
fs.mkdirSync(shots, { recursive: true });

const CAPTURED_FRAMES = [40, 150, 400];
const CAPTION_FRAME = 40, SCENE_FRAME = 320; // clock 5 (first caption), clock 40 (all of it)

async function browser({ autoplay }) {
  // Playwright adds --headless itself.
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  if (autoplay) args.push('--autoplay-policy=no-user-gesture-required');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vex-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium', headless: true, args,
    // Playwright allows autoplay by default; the click test wants the browser's own policy.
    ignoreDefaultArgs: autoplay ? [] : ['--autoplay-policy=no-user-gesture-required'],
    viewport: { width: 1280, height: 800 },
  });
  context.profile = profile;
  return context;
}

async function close(context) {
  await context.close();
  fs.rmSync(context.profile, { recursive: true, force: true });
}

async function open(context, url) {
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
  await page.goto(new URL(url, base).href);
  return page;
}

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

const tests = {
  async 'intro: fixed seed and scripted timer draw the capture\'s frames'(autoplay) {
    const page = await open(autoplay, 'vexomarin.html?seed=1&dt=0.016666666666666666');
    await waitFor(page, (n) => window.vexFrameCount > n, 400, 'frame 400 never came', 60000);
    for (const frame of CAPTURED_FRAMES) {
      const differ = await differingPixels(page, frame);
      check(differ === 0, `frame ${frame}: ${differ < 0 ? 'size differs' : differ +
            ' pixels differ'} from vexomarin-capture's`);
    }
  },

  async 'intro: with the real clock, captions first, then sparkles, ship and scroll'(autoplay) {
    const page = await open(autoplay, 'vexomarin.html');
    await waitFor(page, (n) => window.vexFrameCount > n, CAPTION_FRAME, 'no caption frame');
    await page.screenshot({ path: path.join(shots, 'intro-captions.png') });
    const caption = await litPixels(page, CAPTION_FRAME);
    check(caption.band > 50 && caption.band === caption.all,
          `frame ${CAPTION_FRAME}: ${caption.band} of ${caption.all} lit pixels in the caption rows`);
    await waitFor(page, (n) => window.vexFrameCount > n, SCENE_FRAME, 'no scene frame');
    await page.screenshot({ path: path.join(shots, 'intro-scene.png') });
    const scene = await litPixels(page, SCENE_FRAME);
    check(scene.ship > 40 && scene.top > 40 && scene.spread >= 15,
          `frame ${SCENE_FRAME}: ship ${scene.ship}, scroll ${scene.top}, tiles ${scene.spread}`);
    // A whole-number scale of at least 3, centred in the viewport.
    const box = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, vw: innerWidth, vh: innerHeight };
    });
    const scale = box.w / 320;
    check(Number.isInteger(scale) && scale >= 3 && box.h === 240 * scale,
          `canvas shown at ${box.w} x ${box.h}`);
    check(Math.abs(box.x - (box.vw - box.w) / 2) <= 0.5 && Math.abs(box.y - (box.vh - box.h) / 2)
          <= 0.5, `canvas at ${box.x}, ${box.y} is not centred`);
  },

  async 'intro: without autoplay it waits for a click'(_, gesture) {
    const page = await open(gesture, 'vexomarin.html');
    // No polling until the sound is set up: Playwright's evaluations count as user gestures.
    await page.waitForTimeout(3000);
    check(await page.$('#click-to-start') !== null, 'no "click to start"');
    check(await page.evaluate(() => window.vexFrameCount) === 0, 'frames drawn before the click');
    await page.screenshot({ path: path.join(shots, 'intro-click-to-start.png') });
    await page.click('#click-to-start');
    await waitFor(page, () => window.vexFrameCount > 10, null, 'no frames after the click');
  },

  async 'player: what the worklet played is xmtool render\'s bytes'(autoplay) {
    const want = (await (await fetch(new URL('test/song.crc', base))).text()).trim();
    const page = await open(autoplay, 'player.html?song=test/song.xm&loop&checksum=200');
    await waitFor(page, () => document.documentElement.dataset.crc, null, 'no checksum');
    const crc = await root(page, 'crc');
    check(crc === want, `CRC-32 of the first 200 blocks played ${crc}, xmtool render's ${want}`);
  },

  async 'player: title, moving position and time, channel meters, pause stands still'(autoplay) {
    const page = await open(autoplay, 'player.html?song=test/song.xm');
    await waitFor(page, () => document.documentElement.dataset.state === 'playing', null,
                  'never playing');
    check((await root(page, 'title')) !== '', 'no title');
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
    await waitFor(page, () => [...document.querySelectorAll('#channels .meter > div')]
                    .some((m) => parseFloat(m.style.width) > 0), null, 'no channel meter moves');
    await page.screenshot({ path: path.join(shots, 'player.png') });
    await page.keyboard.press(' ');
    check((await root(page, 'state')) === 'paused', 'space did not pause');
    // What was rendered before the pause, up to 0.34 s of song, is still heard.
    await page.waitForTimeout(500);
    const still = [await root(page, 'position'), await root(page, 'heardMs')];
    await page.waitForTimeout(1000);
    const later = [await root(page, 'position'), await root(page, 'heardMs')];
    check(still.join() === later.join(), `paused, yet ${still} became ${later}`);
    await page.keyboard.press(' ');
    await waitFor(page, (s) => document.documentElement.dataset.heardMs !== s, still[1],
                  'resumed, yet the time stands still');
  },

  async 'player: previous order wraps round to the last, the page ends with the pass'(autoplay) {
    const page = await open(autoplay, 'player.html?song=test/song.xm');
    await waitFor(page, () => document.documentElement.dataset.state === 'playing', null,
                  'never playing');
    await page.keyboard.press('p');
    await waitFor(page, () => document.documentElement.dataset.position.split('.')[0] !== '0',
                  null, 'p at order 0 stayed there');
    const order = Number((await root(page, 'position')).split('.')[0]);
    const { orders } = await songHeader('test/song.xm');
    check(order === orders - 1, `p at order 0 went to order ${order} of ${orders}`);
    await waitFor(page, () => document.documentElement.dataset.state === 'ended', null,
                  'the last order played on', 30000);
    check(await page.isDisabled('#pause'), 'pause still offered after the end');
  },

  async 'player: a file that does not start says why'(autoplay) {
    // The loader's own words for a truncated module depend on where it ends: any will do.
    const cases = [['test/noise.xm', 'not an XM module'], ['test/truncated.xm', '']];
    for (const [song, reason] of cases) {
      const page = await open(autoplay, `player.html?song=${song}`);
      await waitFor(page, () => document.documentElement.dataset.state === 'error', null,
                    `${song} did not fail`);
      const error = await root(page, 'error');
      check(error && error.includes(reason), `${song}: "${error}" does not say "${reason}"`);
      await page.close();
    }
  },
};

const autoplay = await browser({ autoplay: true });
const gesture = await browser({ autoplay: false });
let failed = 0;
const only = process.env.VEX_WEB_ONLY; // a part of a test name: run just those
for (const [name, test] of Object.entries(tests)) {
  if (only && !name.includes(only)) continue;
  const started = Date.now();
  try {
    await test(autoplay, gesture);
    console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    failed++;
    console.log(`FAIL ${name}: ${e.message}`);
  }
  for (const page of [...autoplay.pages(), ...gesture.pages()]) await page.close();
}
await close(autoplay);
await close(gesture);
console.log(failed ? `${failed} of ${Object.keys(tests).length} failed` : 'all passed');
process.exit(failed ? 1 : 0);
