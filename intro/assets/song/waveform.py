#!/usr/bin/env python3
"""Draws a rendered song as a waveform PNG, for listening with the eyes.

    xmtool render intro_song.xm song.wav
    python3 waveform.py song.wav docs/song-waveform.png [SECONDS_PER_MARK]

Left channel above, right below. Each column shows the peak range of its stretch of frames
(light) and its RMS level (dark); red lines mark half scale (-6 dB), grey lines mark every
SECONDS_PER_MARK seconds (default 6.4, one pattern at speed 5 and 125 BPM). Only the standard
library is used: 16-bit PCM WAV in, an 8-bit RGB PNG out.
"""
import array
import math
import struct
import sys
import wave
import zlib

WIDTH, HALF_HEIGHT = 1600, 150
BACKGROUND, PEAK, RMS = (16, 18, 28), (110, 170, 230), (30, 80, 150)
HALF_SCALE, MARK, AXIS = (200, 60, 60), (70, 70, 80), (90, 90, 100)


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 2:
            sys.exit(f"{path}: need 16-bit stereo PCM")
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return rate, samples[0::2], samples[1::2]


def write_png(path, pixels, width, height):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw.extend(pixels[y * width * 3:(y + 1) * width * 3])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    mark_seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 6.4
    rate, left, right = read_wav(sys.argv[1])
    frames = len(left)
    height = HALF_HEIGHT * 2 + 1
    pixels = bytearray(BACKGROUND * (WIDTH * height))

    def plot(x, y, colour):
        i = (y * WIDTH + x) * 3
        pixels[i:i + 3] = bytes(colour)

    for x in range(WIDTH):
        first, last = frames * x // WIDTH, max(frames * (x + 1) // WIDTH, frames * x // WIDTH + 1)
        for channel, middle in ((left, HALF_HEIGHT // 2), (right, HALF_HEIGHT + HALF_HEIGHT // 2)):
            part = channel[first:last]
            scale = (HALF_HEIGHT // 2 - 1) / 32768
            low, high = middle - round(max(part) * scale), middle - round(min(part) * scale)
            rms = math.sqrt(sum(v * v for v in part) / len(part)) * scale
            for y in range(low, high + 1):
                plot(x, y, PEAK)
            for y in range(middle - round(rms), middle + round(rms) + 1):
                plot(x, y, RMS)
            plot(x, middle, AXIS)
            for sign in (-1, 1):
                plot(x, middle + sign * round(16384 * scale), HALF_SCALE)
        if int(first / rate / mark_seconds) != int(last / rate / mark_seconds):
            for y in range(height):
                if pixels[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3] == bytes(BACKGROUND):
                    plot(x, y, MARK)
    write_png(sys.argv[2], pixels, WIDTH, height)


if __name__ == "__main__":
    main()
