// Writes starting inputs for the fuzz targets: small songs made with the XM builder that reach
// the loader's and the engine's main paths, print texts and a PNG. Usage: make_fuzz_seeds DIR
// (files land in DIR/load, DIR/render, DIR/print and DIR/png).
#include "kit/kit.h"
#include "kit/png_encode.h"
#include "xmbuild/xm_builder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vex;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes square_song() {
    XmBuilder b;
    b.name("seed square").channels(2).order({0, 1, 0});
    b.pattern(16)
        .cell(0, 0, {.note = 49, .instrument = 1})
        .cell(8, 1, {.note = 61, .instrument = 1});
    b.pattern(8).cell(0, 0, {.note = 97}).cell(4, 1, {.effect = 0x0B, .param = 0});
    b.instrument().sample(XmSample::square8(64).loop_forward(0, 64));
    return b.build();
}

// Envelopes with sustain and loop, auto-vibrato, 16-bit and ping-pong samples, a keymap.
Bytes envelope_song() {
    XmBuilder b;
    b.channels(4).speed(3).bpm(140).order({0});
    b.pattern(32)
        .cell(0, 0, {.note = 37, .instrument = 1, .volume_column = 0x40})
        .cell(0, 1, {.note = 49, .instrument = 2, .effect = 0x04, .param = 0x46})
        .cell(2, 2, {.note = 61, .instrument = 1, .effect = 0x03, .param = 0x10})
        .cell(16, 0, {.note = 97})
        .cell(20, 3, {.note = 25, .instrument = 2, .effect = 0x0E, .param = 0xD2});
    XmInstrument& lead = b.instrument();
    lead.volume_envelope({{0, 0}, {4, 64}, {16, 32}, {40, 0}}, 7, 1, 1, 2)
        .panning_envelope({{0, 32}, {8, 0}, {16, 64}}, 5, 0, 0, 2)
        .vibrato(1, 8, 4, 16)
        .fadeout(512)
        .sample(XmSample::square16(200).loop_pingpong(20, 150).relative_note(12));
    XmInstrument& bass = b.instrument();
    bass.keymap_all(0).keymap(40, 1);
    bass.sample(XmSample::pcm8({0, 30, 60, 90, 60, 30, 0, -30, -60, -90, -60, -30}));
    bass.sample(
        XmSample::packed4({0, 4, 8, 12, 16, 20, 24, 28, -4, -8, -12, -16, -20, -24, -28, -32},
                          {1, 2, 3, 9, 10, 11, 1, 2}));
    return b.build();
}

// Effects across the table: slides, arpeggio, tremolo, retrigger, pattern loop and delay,
// breaks and jumps, global volume, tempo and speed.
Bytes effects_song() {
    XmBuilder b;
    b.channels(3).order({0, 1, 2, 1});
    XmPattern& p = b.pattern(16);
    const XmCell cells[] = {
        {.note = 49, .instrument = 1, .effect = 0x00, .param = 0x37},
        {.note = 52, .instrument = 1, .effect = 0x01, .param = 0x08},
        {.note = 55, .instrument = 1, .effect = 0x07, .param = 0x88},
        {.effect = 0x0A, .param = 0x0F},
        {.note = 60, .instrument = 1, .effect = 0x1B, .param = 0x34},
        {.effect = 0x0E, .param = 0x60},
        {.effect = 0x0E, .param = 0x62},
        {.effect = 0x10, .param = 0x20},
        {.effect = 0x11, .param = 0x0F},
        {.effect = 0x0F, .param = 0x03},
        {.effect = 0x0F, .param = 0x7D},
        {.note = 40, .instrument = 1, .effect = 0x09, .param = 0x10},
        {.effect = 0x1D, .param = 0x21},
        {.effect = 0x0E, .param = 0xE2},
        {.volume_column = 0xB4, .effect = 0x19, .param = 0x22},
        {.effect = 0x0D, .param = 0x04},
    };
    for (uint32_t r = 0; r < 16; ++r) p.cell(r, r % 3, cells[r]);
    b.pattern(8)
        .packing(XmPacking::full)
        .cell(0, 0, {.note = 30, .instrument = 1})
        .cell(7, 1, {.effect = 0x0B, .param = 2});
    b.pattern(0).empty();
    b.instrument().sample(XmSample::square8(32).loop_forward(8, 16).finetune(-16));
    return b.build();
}

void write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
}

// fuzz_render's input: the song, a script and its trailer byte.
Bytes with_script(Bytes song, const Bytes& script, uint8_t trailer_flags) {
    song.insert(song.end(), script.begin(), script.end());
    song.push_back(static_cast<uint8_t>(script.size() | trailer_flags));
    return song;
}

// fuzz_print's input: 20 x 12 bitmap at (x, y), opaque white, then the text.
Bytes print_input(int16_t x, int16_t y, const std::string& text) {
    Bytes b = {20,  12,  uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 255,
               255, 255, 255};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

} // namespace

int main(int argc, char** argv) {
    const std::string arg = argc == 2 ? argv[1] : "";
    if (arg == "-h" || arg == "--help") {
        std::printf("usage: make_fuzz_seeds DIR\nWrites the fuzz targets' starting inputs into "
                    "DIR/load, DIR/render, DIR/print and DIR/png.\n");
        return 0;
    }
    // An option is never a directory: "--help" once made one.
    if (argc != 2 || arg.empty() || arg[0] == '-') {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    for (const char* sub : {"load", "render", "print", "png"}) fs::create_directories(dir / sub);

    const Bytes songs[] = {square_song(), envelope_song(), effects_song()};
    const Bytes scripts[] = {
        {0x07},                               // eight blocks, nothing else
        {0x03, 0x42, 0x03, 0xC7},             // jump to order 2, volume 7
        {0x81, 0x02, 0x80, 0x41, 0x0F, 0xDF}, // pause, resume, jump, unity
    };
    for (size_t i = 0; i < std::size(songs); ++i) {
        write(dir / "load" / ("song" + std::to_string(i) + ".xm"), songs[i]);
        write(dir / "render" / ("song" + std::to_string(i) + ".bin"),
              with_script(songs[i], scripts[i], i == 1 ? 32 : 0));
    }

    write(dir / "print" / "ascii.bin", print_input(2, 1, "Hello, World!\r\n0123 ?!"));
    write(dir / "print" / "utf8.bin",
          print_input(-5, 3, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80\xC3"));
    write(dir / "print" / "clipped.bin", print_input(18, -4, "WWW\nMMM"));

    Bitmap* bmp = kit_bitmap(7, 5);
    for (int i = 0; i < 35; ++i)
        bmp->pix[i] =
            kit_rgba(uint8_t(i * 7), uint8_t(255 - i * 7), uint8_t(i * 3), uint8_t(i * 7));
    const Bytes png = kit_png_encode(*bmp);
    write(dir / "png" / "gradient.png", png);
    kit_free(bmp);
    // Inputs that are no PNG, or stop being one part of the way, so the fuzzer also explores
    // the refusals.
    write(dir / "png" / "cut.png", Bytes(png.begin(), png.begin() + long(png.size() / 2)));
    write(dir / "png" / "signature-only.png", Bytes(png.begin(), png.begin() + 8));
    write(dir / "png" / "jpeg.bin", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0});
    write(dir / "png" / "gif.bin", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    write(dir / "png" / "text.bin", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    return 0;
}
