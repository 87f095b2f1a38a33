// vex_song_compose OUT.xm: writes the intro's song, an original chip tune in A minor, as XM bytes.
//
// The song is nine patterns of four bars, one bar = 16 rows (4 rows a beat; at speed 5 and
// 125 BPM a row is 100 ms). Each pattern is scored below as
//   - its chords, one a bar ("Am F C G"): the bass, the arpeggio and the pad follow them;
//   - the lead, in the track notation of notation.h;
//   - the bass style per bar (w whole note, d driving staccato eighths, h halves, q quarters);
//   - the arpeggio's pluck rhythm for one bar ("x" a pluck, "." it rings on), or "" for none;
//   - whether the pad plays;
//   - three drum grids (kick, snare, hats), one character a row.
// The echo channel is the lead again, three rows later, quieter and panned right.
//
// Channels: 0 lead, 1 echo, 2 bass, 3 arpeggio, 4 pad, 5 kick, 6 snare, 7 hats.
// Instruments: 1 pulse (25 % duty), 2 triangle, 3 noise. The tonal waves hold four cycles in
// their 128 frames, so a note sounds at its written pitch (C-4 plays 8363 / 32 = 261 Hz).
#include "intro/assets/song/notation.h"
#include "kit/png_encode.h"
#include "xmbuild/xm_builder.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace vex {
namespace {

constexpr uint32_t ROWS = 64;
constexpr uint32_t BAR_ROWS = 16;
constexpr uint32_t ECHO_DELAY_ROWS = 3;

constexpr uint8_t INS_PULSE = 1, INS_TRIANGLE = 2, INS_NOISE = 3;
constexpr uint8_t KEY_OFF = 97;
constexpr uint8_t FX_PANNING = 8, FX_PORTA_DOWN = 2, FX_EXTENDED = 14;
constexpr uint8_t VOL_SET = 0x10; // volume column: set volume v is 0x10 + v

enum Channel : uint32_t { LEAD, ECHO, BASS, ARP, PAD, KICK, SNARE, HATS, CHANNELS };

struct PatternScore {
    const char* chords;
    const char* lead;
    const char* bass_styles; // one letter a bar
    const char* arp_rhythm;  // one bar, repeated
    bool pad;
    const char* kick;
    const char* snare;
    const char* hats;
};

// clang-format off
constexpr PatternScore SCORE[] = {
    // 0: intro. Arpeggios and hats alone, the bass wakes up, the lead only picks up into the verse.
    {"Am F C G",
     "=:56 E-5:2 D-5:2 C-5:2 B-4:2",
     "wwdd", "x...x...x...x.x.", false,
     "................ ................ k=......k=...... k=......k=..k=..",
     "................ ................ ................ ....s.......s.ss",
     "h.h.h.h.h.h.h.h. h.h.h.h.h.h.h.h. h.h.h.h.h.h.h.h. h.h.h.h.h.h.h.ho"},
    // 1: verse.
    {"Am F C G",
     "E-5:2 = E-5:3 D-5:2 C-5:2 D-5:2 E-5:4 | F-5:3 E-5:3 C-5:2 A-4:6 =:2 | "
     "G-4:2 C-5:2 E-5:2 G-5:4 F-5:2 E-5:2 D-5:2 | D-5:2 -:4.446 B-4:2 G-4:4 =:4",
     "dddd", "x...x...x...x...", false,
     "k=......k=k=.... k=......k=k=.... k=......k=k=.... k=......k=..k=..",
     "....s.......s... ....s.......s... ....s.......s... ....s.......s..g",
     "h.h.h.h.h.h.h.ho h.h.h.h.h.h.h.ho h.h.h.h.h.h.h.ho h.h.h.h.h.h.hoh."},
    // 2: turn-around, after the verse and after the chorus.
    {"Dm Am F E",
     "F-5:2 A-5:2 F-5:2 D-5:2 E-5:2 F-5:2 E-5:2 D-5:2 | C-5:4 E-5:4 A-5:4 -:2.443 =:2 | "
     "A-5:2 G-5:2 F-5:2 E-5:2 F-5:3 E-5:3 C-5:2 | B-4:4 G#4:4 E-5:2 -:4.446 -:2.A08",
     "dddd", "x.x.x...x.x.x...", false,
     "k=......k=k=.... k=......k=k=.... k=......k=k=.... k=..k=..k=..k=k=",
     "....s.......s... ....s.......s... ....s.......s... ....s...s.s.srss",
     "h.hoh.h.h.hoh.h. h.hoh.h.h.hoh.h. h.hoh.h.h.hoh.h. h.h.h.h.h.h.h.h."},
    // 3: pre-chorus, climbing, with glides into the top.
    {"F G Em E",
     "C-5:4 F-5:4 A-5:4 G-5:4 | B-4:4 D-5:4 G-5:4 F-5:2 E-5:2 | "
     "E-5:4 G-5:4 B-5:6 A-5:2 | G#5:4 B-5:4.308 E-6:2.310 -:4.446 =:2",
     "qqqq", "x.x.x.x.x.x.x.x.", true,
     "k=..k=..k=..k=.. k=..k=..k=..k=.. k=..k=..k=..k=.. k=..k=..k=k=k=k=",
     "....s.......s... ....s.......s... ....s.......s.g. ggggrrrrrrrrssss",
     "c---h.h.h.h.h.h. h.h.h.h.h.h.h.h. c---h.h.h.h.h.h. hhhhhhhhhhhhhhhh"},
    // 4: chorus, played twice in a row.
    {"F G Am E",
     "A-5 = A-5:2 G-5:2 A-5:4 C-6:2 A-5:2 G-5:2 | G-5 = G-5:2 F-5:2 G-5:4 B-5:2 D-6:4 | "
     "E-6:2 -:4.446 D-6:2 C-6:2 B-5:2 A-5:4 | B-5:4 G#5:2 E-5:2 G#5:4 =:4",
     "dddd", "x.x.x.x.x.x.x.x.", true,
     "k=....k=k=....k= k=....k=k=....k= k=....k=k=....k= k=....k=k=..k=k=",
     "....s.......s... ....s.......s..g ....s.......s... ....s.......s.ss",
     "c---h.hoh.hoh.ho h.hoh.hoh.hoh.ho h.hoh.hoh.hoh.ho h.hoh.hoh.hoh.ho"},
    // 5: break. Drums thin out, long notes with vibrato, a scoop up into the last bar's top.
    {"Am F Dm E",
     "A-5:4 -:8.445 G-5:2 E-5:2 | F-5:4 -:4.444 E-5:4 C-5:4 | "
     "D-5:4 -:8.445 F-5:2 A-5:2 | G#5:6 -:2.106 B-5:4.444 =:4",
     "hhhh", "x.......x.......", true,
     "k=.............. k=.............. k=.............. k=......k=..k=..",
     "................ ........s....... ................ ........s...s.s.",
     "..h...h...h...h. ..h...h...h...h. ..h...h...h...h. ..h...h...h.h.h."},
    // 6: bridge, gliding, with a snare roll back into the chorus.
    {"C G Dm E",
     "E-5:4 G-5:4.310 C-6:3.308 -:5.445 | B-5:4 A-5:4 G-5:4 D-5:4 | "
     "F-5:4 A-5:4.310 D-6:3.308 -:5.445 | E-6:4 D-6:2 B-5:2 G#5:4 E-5:2 =:2",
     "qqqd", "x...x...x...x...", true,
     "k=......k=...... k=......k=...... k=......k=k=.... k=..k=..k=..k=k=",
     "....s.......s... ....s.......s... ....s.......s... rrrrrrrrssssssss",
     "h.h.h.h.h.h.h.h. h.h.h.h.h.h.h.h. h.h.h.h.h.h.h.h. h.h.h.h.hhhhhhhh"},
    // 7: variation over the verse's chords, higher, played twice before the verse returns.
    {"Am F C G",
     "A-5:2 E-5:2 A-5:2 B-5:2 C-6:4 B-5:2 A-5:2 | A-5:4 F-5:4 C-6:4 A-5:4 | "
     "G-5:2 E-5:2 G-5:2 A-5:2 G-5:4 E-5:2 C-5:2 | D-5:4 G-5:4 B-5:4 D-6:2 B-5:2",
     "dddd", "x.x.x.x.x.x.x.x.", true,
     "k=....k=k=....k= k=....k=k=....k= k=....k=k=....k= k=....k=k=..k=..",
     "....s.......s... ....s.......s..g ....s.......s... ....s.......s.gs",
     "c---hhhhhhhhhhhh hhhhhhhhhhhhhhhh hhhhhhhhhhhhhhhh hhhhhhhhhhhhh.ho"},
    // 8: a coda that no order plays, kept for an ending that stops.
    {"Am F E Am",
     "A-5:8 E-5:8 | F-5:8 C-5:8 | G#5:8 B-5:8 | A-5:2 -:10.445 =:4",
     "wwhw", "x.......x.......", true,
     "k=.............. k=.............. k=.............. k=..............",
     "................ ................ ................ ................",
     "c---............ ................ ................ c---............"},
};
// clang-format on

constexpr uint8_t ORDERS[] = {0, 1, 1, 2, 3, 4, 4, 5, 6, 4, 4, 2, 7, 7, 1, 1};

const GridHit KICK_HITS[] = {
    // Triangle thump: the pitch falls three semitones a tick until the key-off of the next row.
    {'k',
     {.note = 39,
      .instrument = INS_TRIANGLE,
      .volume_column = VOL_SET + 0x26,
      .effect = FX_PORTA_DOWN,
      .param = 0x30}},
    {'=', {.note = KEY_OFF}},
};
const GridHit SNARE_HITS[] = {
    {'s',
     {.note = 73,
      .instrument = INS_NOISE,
      .volume_column = VOL_SET + 0x2C,
      .effect = FX_EXTENDED,
      .param = 0xC4}},
    {'r',
     {.note = 73,
      .instrument = INS_NOISE,
      .volume_column = VOL_SET + 0x1C,
      .effect = FX_EXTENDED,
      .param = 0xC2}},
    {'g',
     {.note = 73,
      .instrument = INS_NOISE,
      .volume_column = VOL_SET + 0x10,
      .effect = FX_EXTENDED,
      .param = 0xC2}},
};
const GridHit HAT_HITS[] = {
    {'h',
     {.note = 96,
      .instrument = INS_NOISE,
      .volume_column = VOL_SET + 0x16,
      .effect = FX_EXTENDED,
      .param = 0xC1}},
    {'o',
     {.note = 96,
      .instrument = INS_NOISE,
      .volume_column = VOL_SET + 0x1A,
      .effect = FX_EXTENDED,
      .param = 0xC3}},
    // Crash: a lower noise that the rows marked '-' fade out (volume slide 15 a row).
    {'c', {.note = 85, .instrument = INS_NOISE, .volume_column = VOL_SET + 0x28}},
    {'-', {.volume_column = 0x63}},
};

const TrackStyle LEAD_STYLE{.instrument = INS_PULSE, .volume = 0x34, .hold_volume_column = 0x81};
const TrackStyle BASS_STYLE{.instrument = INS_TRIANGLE, .volume = 0x28};
// Plucked: the ringing rows slide the volume down 5 a row.
const TrackStyle ARP_STYLE{.instrument = INS_PULSE, .volume = 0x16, .hold_volume_column = 0x61};
const TrackStyle PAD_STYLE{.instrument = INS_TRIANGLE, .volume = 0x12};

struct Chord {
    int root; // semitone above C
    bool minor;
};

bool parse_chord(const std::string& name, Chord& chord) {
    static constexpr int SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    if (name.empty() || name[0] < 'A' || name[0] > 'G') return false;
    size_t i = 1;
    chord.root = SEMITONE[name[0] - 'A'];
    if (i < name.size() && name[i] == '#') chord.root = (chord.root + 1) % 12, ++i;
    chord.minor = i < name.size() && name[i] == 'm';
    if (chord.minor) ++i;
    return i == name.size();
}

std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::string word;
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == 0) {
            if (!word.empty()) out.push_back(word);
            word.clear();
            if (*p == 0) break;
        } else {
            word += *p;
        }
    }
    return out;
}

// XM note number (1 = C-0) to its text.
std::string note_text(int note) {
    static constexpr const char* NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
    const int n = note - 1;
    return NAMES[n % 12] + std::to_string(n / 12);
}

// The chord's root as an XM note in the octave that starts at `lowest`.
int root_from(const Chord& chord, int lowest) {
    int note = lowest;
    while ((note - 1) % 12 != chord.root) ++note;
    return note;
}

constexpr int BASS_LOWEST = 29; // E-2
constexpr int ARP_LOWEST = 53;  // E-4
constexpr int PAD_LOWEST = 54;  // F-4

std::string bass_bar(const Chord& chord, char style) {
    const int r = root_from(chord, BASS_LOWEST), fifth = r + 7, up = r + 12;
    const std::string R = note_text(r), F = note_text(fifth), U = note_text(up);
    switch (style) {
    case 'w': return R + ":12 =:4 ";
    case 'h': return R + ":8 " + F + ":4 " + U + ":4 ";
    case 'q': return R + ":3 = " + U + ":3 = " + R + ":3 = " + F + ":3 = ";
    default: { // 'd': staccato eighths
        std::string s;
        for (const std::string& n : {R, R, U, R, R, F, U, R}) s += n + " = ";
        return s;
    }
    }
}

std::string arp_bar(const Chord& chord, const char* rhythm) {
    const std::string root = note_text(root_from(chord, ARP_LOWEST));
    const char* shape = chord.minor ? ".037" : ".047";
    std::string s;
    for (uint32_t i = 0; i < BAR_ROWS;) {
        uint32_t length = 1;
        while (i + length < BAR_ROWS && rhythm[i + length] == '.') ++length;
        s += (rhythm[i] == 'x' ? root : std::string("-")) + ":" + std::to_string(length) + shape +
             " ";
        i += length;
    }
    return s;
}

// The chord's third, held for the bar, panned left.
std::string pad_bar(const Chord& chord) {
    Chord third{(chord.root + (chord.minor ? 3 : 4)) % 12, false};
    return note_text(root_from(third, PAD_LOWEST)) + ":16.860 ";
}

// The lead three rows later at 3/8 of its volume, panned right. A key-off opens each pattern,
// since the tail of whichever pattern came before is not known here.
std::vector<XmCell> echo_of(const std::vector<XmCell>& lead) {
    std::vector<XmCell> echo(ROWS);
    echo[0].note = KEY_OFF;
    for (uint32_t row = 0; row + ECHO_DELAY_ROWS < ROWS; ++row) {
        const XmCell& from = lead[row];
        XmCell& to = echo[row + ECHO_DELAY_ROWS];
        to = XmCell{.note = from.note, .instrument = from.instrument};
        if (from.volume_column >= VOL_SET && from.volume_column <= VOL_SET + 0x40)
            to.volume_column =
                static_cast<uint8_t>(VOL_SET + (from.volume_column - VOL_SET) * 3 / 8);
        else
            to.volume_column = from.volume_column;
        if (from.note != 0 && from.note != KEY_OFF) {
            to.effect = FX_PANNING;
            to.param = 0xB0;
        }
    }
    return echo;
}

struct Failure {
    std::string what;
};

void put_column(XmPattern& pattern, uint32_t channel, const std::vector<XmCell>& cells) {
    for (uint32_t row = 0; row < cells.size(); ++row) {
        const XmCell& c = cells[row];
        if (c.note || c.instrument || c.volume_column || c.effect || c.param)
            pattern.cell(row, channel, c);
    }
}

std::vector<XmCell> track(const std::string& text, const TrackStyle& style, const char* name) {
    std::vector<XmCell> cells;
    std::string error;
    if (!notation_track(text, style, ROWS, cells, error))
        throw Failure{std::string(name) + ": " + error};
    return cells;
}

std::vector<XmCell> grid(const char* text, std::span<const GridHit> hits, const char* name) {
    std::vector<XmCell> cells;
    std::string error;
    if (!notation_grid(text, hits, ROWS, cells, error))
        throw Failure{std::string(name) + ": " + error};
    return cells;
}

void compose_pattern(XmPattern& pattern, const PatternScore& score) {
    std::vector<Chord> chords;
    for (const std::string& name : words(score.chords)) {
        Chord chord{};
        if (!parse_chord(name, chord)) throw Failure{"chord '" + name + "' is not a chord name"};
        chords.push_back(chord);
    }
    if (chords.size() != ROWS / BAR_ROWS) throw Failure{"a pattern has four chords"};
    if (std::string(score.bass_styles).size() != chords.size())
        throw Failure{"a pattern has one bass style per bar"};

    std::string bass, arp, pad;
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        bass += bass_bar(chords[bar], score.bass_styles[bar]);
        arp += score.arp_rhythm[0] ? arp_bar(chords[bar], score.arp_rhythm) : "=:16 ";
        pad += score.pad ? pad_bar(chords[bar]) : "=:16 ";
    }
    const std::vector<XmCell> lead = track(score.lead, LEAD_STYLE, "lead");
    put_column(pattern, LEAD, lead);
    put_column(pattern, ECHO, echo_of(lead));
    put_column(pattern, BASS, track(bass, BASS_STYLE, "bass"));
    put_column(pattern, ARP, track(arp, ARP_STYLE, "arpeggio"));
    put_column(pattern, PAD, track(pad, PAD_STYLE, "pad"));
    put_column(pattern, KICK, grid(score.kick, KICK_HITS, "kick"));
    put_column(pattern, SNARE, grid(score.snare, SNARE_HITS, "snare"));
    put_column(pattern, HATS, grid(score.hats, HAT_HITS, "hats"));
}

// Four cycles of 32 frames: a quarter high, the rest low, balanced so the wave has no offset.
XmSample pulse_wave() {
    std::vector<int8_t> frames(128);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = i % 32 < 8 ? 84 : -28;
    return XmSample::pcm8(std::move(frames));
}

XmSample triangle_wave() {
    std::vector<int8_t> frames(128);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int phase = static_cast<int>(i % 32);
        const int rise = phase < 16 ? phase : 32 - phase; // 0..16
        frames[i] = static_cast<int8_t>(-104 + rise * 13);
    }
    return XmSample::pcm8(std::move(frames));
}

// A fixed linear congruential sequence, so every build writes the same bytes.
XmSample noise_burst() {
    std::vector<int8_t> frames(64);
    uint32_t state = 0x1234567u;
    for (int8_t& f : frames) {
        state = state * 1103515245u + 12345u;
        f = static_cast<int8_t>(static_cast<int>((state >> 16) % 145) - 72);
    }
    return XmSample::pcm8(std::move(frames));
}

void add_instrument(XmBuilder& b, const char* name, XmSample sample) {
    const uint32_t frames = sample.frames();
    b.instrument()
        .name(name)
        .fadeout(32767)
        .volume_envelope({{0, 64}, {16, 64}}, 0)
        .panning_envelope({{0, 32}, {16, 32}}, 0)
        .sample(std::move(sample.loop_forward(0, frames).volume(64).panning(128).name(name)));
}

XmBuilder compose() {
    XmBuilder b;
    b.name("Vexomarin").tracker("vex_song_compose").channels(CHANNELS).speed(5).bpm(125).restart(0);
    b.order(std::vector<uint8_t>(std::begin(ORDERS), std::end(ORDERS)));
    for (size_t p = 0; p < std::size(SCORE); ++p) {
        try {
            compose_pattern(b.pattern(ROWS), SCORE[p]);
        } catch (const Failure& f) {
            throw Failure{"pattern " + std::to_string(p) + ", " + f.what};
        }
    }
    add_instrument(b, "pulse", pulse_wave());
    add_instrument(b, "triangle", triangle_wave());
    add_instrument(b, "noise", noise_burst());
    return b;
}

} // namespace
} // namespace vex

namespace {

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vex_song_compose OUT.xm [PACKED]\n"
                             "  PACKED: the same bytes as a zlib stream, for the intro program\n");
        return 2;
    }
    try {
        const vex::XmBuilder song = vex::compose();
        if (!song.save(argv[1])) {
            std::fprintf(stderr, "vex_song_compose: cannot write %s\n", argv[1]);
            return 1;
        }
        if (argc == 3 && !write_file(argv[2], vex::kit_zlib_compress(song.build()))) {
            std::fprintf(stderr, "vex_song_compose: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const vex::Failure& f) {
        std::fprintf(stderr, "vex_song_compose: %s\n", f.what.c_str());
        return 1;
    }
    return 0;
}
