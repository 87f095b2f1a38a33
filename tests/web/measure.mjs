// Measures the web build in headless Chromium (scripts/web --measure): time to first sound of
// both pages and the intro's frame rate on a steady display clock. Figures, not tests: each is
// the median of several runs, with the lowest and highest.
//   node measure.mjs BASE_URL [RUNS]
import { chromium } from 'playwright-core';

const [base, runsArg] = process.argv.slice(2);
const RUNS = Number(runsArg) || 7;

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });

function summary(values, unit, digits = 0) {
  const v = [...values].sort((a, b) => a - b);
  const median = v[v.length >> 1];
  return `median ${median.toFixed(digits)} ${unit} (${v[0].toFixed(digits)} to ` +
         `${v[v.length - 1].toFixed(digits)}, ${v.length} runs)`;
}

// When the first sound is heard, in ms after the page began to load: the worklet stamps each
// report with the context time it is heard at, and the page turns that into performance.now().
async function firstSound(url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(new URL(url, base).href);
  const handle = await page.waitForFunction(() => {
    const h = typeof vexAudio !== 'undefined' && vexAudio.ready() && vexAudio.heard();
    return h && h.left + h.right > 0 ? vexAudio.performanceTime(h.time) : 0;
  }, null, { timeout: 20000, polling: 5 });
  const ms = await handle.jsonValue();
  await context.close();
  return ms;
}

async function fps(hz) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(() => {
    window.vexFrameCount = 0;
    window.vexOnPresent = (canvas, frame) => { window.vexFrameCount = frame + 1; };
  });
  await page.addInitScript((hz) => {
    const period = 1000 / hz;
    let waiting = [];
    const tick = () => {
      const run = waiting;
      waiting = [];
      for (const cb of run) cb(performance.now());
      setTimeout(tick, period - (performance.now() % period));
    };
    setTimeout(tick, period - (performance.now() % period));
    window.requestAnimationFrame = (cb) => { waiting.push(cb); return waiting.length; };
  }, hz);
  await page.goto(new URL('vexomarin.html', base).href);
  await page.waitForFunction(() => window.vexFrameCount > 0);
  await page.waitForTimeout(1000);
  const [f0, t0] = await page.evaluate(() => [window.vexFrameCount, performance.now()]);
  await page.waitForTimeout(3000);
  const [f1, t1] = await page.evaluate(() => [window.vexFrameCount, performance.now()]);
  await context.close();
  return (f1 - f0) / ((t1 - t0) / 1000);
}

async function repeat(what, run) {
  const values = [];
  for (let i = 0; i < RUNS; i++) values.push(await run());
  return values;
}

for (const [name, url] of [['intro', 'vexomarin.html'],
                           ['player', 'player.html?song=test/song.xm']])
  console.log(`time to first sound, ${name}: ${summary(await repeat(name, () => firstSound(url)),
                                                      'ms')}`);
for (const hz of [60, 120, 144])
  console.log(`intro on a steady ${hz} Hz clock: ${summary(await repeat(hz, () => fps(hz)),
                                                          'frames/s', 1)}`);
await browser.close();
