// The sound device's audio thread: plays the player's ring (16-bit stereo, 48000 frames/s) out of
// the program's shared memory and counts the bytes it has taken, as the native device callback
// does. The record it reads and writes is player/device/device_web.cpp's DevDevice.
//
// One code path for every rate: the ring is read at 48000 frames/s and, when the browser's
// context runs at another rate, interpolated linearly between neighbouring frames. At 48000 the
// step is exactly 1 and every output sample is one ring sample.
//
// On request ({checksumBytes: n}) it also computes the CRC-32 of the first n bytes it takes in
// each session and posts {crc, bytes, session} when they are done.

const RING = 0, RING_BYTES = 1, SESSION = 2, SUBMITTED = 3, PUBLISHED = 4; // 32-bit words
const PLAYED = 24;                                                          // byte offset, 64 bits
const RING_RATE = 48000;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

class VexRing extends AudioWorkletProcessor {
  constructor() {
    super();
    this.words = null;
    this.session = -1;
    this.step = RING_RATE / sampleRate;
    this.checksumBytes = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.memory) {
        this.words = new Uint32Array(m.memory, m.device, 6);
        this.played = new BigUint64Array(m.memory, m.device + PLAYED, 1);
        this.bytes = new Uint8Array(m.memory);
        this.samples = new Int16Array(m.memory);
        this.session = -1;
      }
      if (m.checksumBytes !== undefined) this.checksumBytes = m.checksumBytes;
    };
  }

  restart(session) {
    this.session = session;
    this.cursor = 0; // byte offset in the ring of the next frame to take
    this.count = 0;  // bytes taken in this session, wrapping at 2^32
    this.phase = 0;  // between the frame at the cursor and the next, 0 <= phase < 1
    this.crc = 0xffffffff;
    this.crcLeft = this.checksumBytes;
  }

  // Takes the frame at the cursor: counts it, checksums it, moves on.
  take(ringAddress, ringBytes) {
    if (this.crcLeft > 0) {
      let crc = this.crc;
      const at = ringAddress + this.cursor;
      for (let i = 0; i < 4; i++) crc = CRC_TABLE[(crc ^ this.bytes[at + i]) & 0xff] ^ (crc >>> 8);
      this.crc = crc;
      this.crcLeft -= 4;
      if (this.crcLeft === 0)
        this.port.postMessage({crc: (~crc) >>> 0, bytes: this.checksumBytes, session: this.session});
    }
    this.cursor = (this.cursor + 4) % ringBytes;
    this.count = (this.count + 4) >>> 0;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    const words = this.words;
    if (!words) return true; // outputs start as silence
    const session = Atomics.load(words, SESSION);
    if (session !== this.session) this.restart(session);
    if (!Atomics.load(words, SUBMITTED)) return true;
    Atomics.load(words, PUBLISHED); // the blocks written before the last poll are whole
    const ring = words[RING], ringBytes = words[RING_BYTES];
    const first = ring >> 1, samples = this.samples;
    for (let i = 0; i < left.length; i++) {
      const a = first + (this.cursor >> 1);
      const b = first + (((this.cursor + 4) % ringBytes) >> 1);
      const t = this.phase;
      left[i] = (samples[a] + (samples[b] - samples[a]) * t) / 32768;
      right[i] = (samples[a + 1] + (samples[b + 1] - samples[a + 1]) * t) / 32768;
      this.phase += this.step;
      while (this.phase >= 1) {
        this.phase -= 1;
        this.take(ring, ringBytes);
      }
    }
    Atomics.store(this.played, 0, (BigInt(session) << 32n) | BigInt(this.count));
    return true;
  }
}

registerProcessor('vex-ring', VexRing);
