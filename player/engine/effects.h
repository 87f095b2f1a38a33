// Effect-column effects, extended sub-commands and volume-column commands: handler tables indexed
// by command number. Handlers run inside row and tick processing on the rendering thread.
#pragma once

#include <cstdint>

namespace vex {

// Effect-column effects by number, as cells hold them (trackers show the letter in the comment).
constexpr uint8_t FX_ARPEGGIO = 0;
constexpr uint8_t FX_PORTA_UP = 1;
constexpr uint8_t FX_PORTA_DOWN = 2;
constexpr uint8_t FX_TONE_PORTA = 3;
constexpr uint8_t FX_VIBRATO = 4;
constexpr uint8_t FX_TONE_PORTA_VOLSLIDE = 5;
constexpr uint8_t FX_VIBRATO_VOLSLIDE = 6;
constexpr uint8_t FX_TREMOLO = 7;
constexpr uint8_t FX_SET_PANNING = 8;
constexpr uint8_t FX_SAMPLE_OFFSET = 9;
constexpr uint8_t FX_VOLUME_SLIDE = 10;      // A
constexpr uint8_t FX_POSITION_JUMP = 11;     // B
constexpr uint8_t FX_SET_VOLUME = 12;        // C
constexpr uint8_t FX_PATTERN_BREAK = 13;     // D
constexpr uint8_t FX_EXTENDED = 14;          // E
constexpr uint8_t FX_SPEED_TEMPO = 15;       // F
constexpr uint8_t FX_GLOBAL_VOLUME = 16;     // G
constexpr uint8_t FX_GLOBAL_SLIDE = 17;      // H
constexpr uint8_t FX_KEY_OFF = 20;           // K
constexpr uint8_t FX_ENVELOPE_POSITION = 21; // L
constexpr uint8_t FX_PANNING_SLIDE = 25;     // P
constexpr uint8_t FX_MULTI_RETRIG = 27;      // R
constexpr uint8_t FX_TREMOR = 29;            // T
constexpr uint8_t FX_XFINE_PORTA = 33;       // X

// A cell's note from this value up is a key-off; 1 up to it are the notes.
constexpr uint8_t NOTE_KEY_OFF = 97;

struct MusicChannel;
struct Cell;
struct Instrument;
struct Sample;
struct PlayState;

// What a handler is given. The saved values and jump_seen are meaningful at the row tick only.
struct FxContext {
    PlayState& play; // the song position and tempo, the channels
    MusicChannel& channel;
    const Cell& cell;
    const Instrument& instrument;
    const Sample& sample;
    int8_t& finetune; // the sample's, as this play has it (set-finetune writes it)
    bool& jump_seen;
    int32_t saved_period;
    int32_t saved_volume;
    int32_t saved_panning;
};

using FxHandler = void (*)(FxContext&);

constexpr int FX_ROW_COUNT = 33;  // effects 1..33, entry e - 1
constexpr int FX_TICK_COUNT = 30; // effects 0..29, entry e
extern const FxHandler fx_row_table[FX_ROW_COUNT];
extern const FxHandler fx_tick_table[FX_TICK_COUNT];

void fx_volume_column_row(FxContext& ctx, uint8_t byte);
void fx_volume_column_tick(FxContext& ctx, uint8_t byte);

} // namespace vex
