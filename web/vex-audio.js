// The page's side of the sound device: an AudioContext at 48000 Hz with the ring-playing worklet
// (vex-audio-worklet.js), set up before the program runs. Browsers start sound only after a user
// gesture, so until the context runs a "click to start" cover lies over the page; with autoplay
// allowed it never shows. Without Web Audio (or without the cross-origin isolation that shared
// memory needs) the device does not open and the program runs silent.
//
//   vexAudio.start()          resolves once sound may play (or never will): run the program then
//   vexAudio.attach(mem, at)  called by dev_open: hands the device record to the worklet
//   vexAudio.checksum(bytes)  asks for the CRC-32 of the first bytes played in each session;
//                             vexAudio.onchecksum({crc, bytes, session}) receives them
'use strict';

const vexAudio = {
  context: null,
  node: null,
  onchecksum: null,
  checksumBytes: 0,

  async start() {
    try {
      await this.open();
    } catch (e) {
      console.warn('no sound:', e);
      this.node = null;
      return;
    }
    if (this.context.state !== 'running') await this.gesture();
  },

  async open() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.crossOriginIsolated) throw new Error('no shared-memory Web Audio');
    try {
      this.context = new Context({sampleRate: 48000, latencyHint: 'interactive'});
    } catch (e) {
      this.context = new Context(); // the worklet converts from 48000 then
    }
    await this.context.audioWorklet.addModule('vex-audio-worklet.js');
    this.node = new AudioWorkletNode(this.context, 'vex-ring',
                                     {numberOfInputs: 0, outputChannelCount: [2]});
    this.node.connect(this.context.destination);
    this.node.port.onmessage = (event) => { if (this.onchecksum) this.onchecksum(event.data); };
    if (this.checksumBytes) this.node.port.postMessage({checksumBytes: this.checksumBytes});
  },

  gesture() {
    const cover = document.createElement('div');
    cover.id = 'click-to-start';
    cover.textContent = 'click to start';
    cover.style.cssText = 'position:fixed;inset:0;display:flex;align-items:center;' +
        'justify-content:center;background:#000;color:#ccc;font:24px monospace;' +
        'cursor:pointer;z-index:10';
    document.body.appendChild(cover);
    return new Promise((resolve) => {
      const go = () => {
        this.context.resume().then(() => {
          cover.remove();
          removeEventListener('keydown', go);
          resolve();
        });
      };
      cover.addEventListener('click', go);
      addEventListener('keydown', go);
    });
  },

  attach(memory, device) {
    if (!this.node) return false;
    this.node.port.postMessage({memory, device});
    return true;
  },

  checksum(bytes) {
    this.checksumBytes = bytes;
    if (this.node) this.node.port.postMessage({checksumBytes: bytes});
  },
};
