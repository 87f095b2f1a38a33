// One pass through a song as a listener hears it: the rows played so far, so that the sequencer
// can tell the first return to one of them (MUSIC_ONE_PASS, music_scan). Rows that a pattern loop
// repeats belong to the pass. Part of each player's state; nothing allocated.
#pragma once

#include <cstdint>

namespace vex {

enum class PassEnd : uint8_t {
    none,       // still in the pass
    order_list, // the last order's last row has played; the song would restart
    goes_back,  // a jump or break leads to a row already played
};

// One bit per order (256 at most) and row (256 at most; breaks reach 165).
constexpr uint32_t PASS_WORD_BITS = 64;
constexpr uint32_t PASS_WORDS = 256 * 256 / PASS_WORD_BITS;

struct PassState {
    PassEnd end;
    bool wraps;        // the advance past the last order is due: the next row tick ends the pass
    int32_t end_order; // the position the song would go on at once the pass has ended
    int32_t end_row;
    uint32_t rows; // row ticks played, repeats of pattern loops included
    uint64_t played[PASS_WORDS];
};

// A fresh pass: nothing played yet.
void pass_reset(PassState& pass);
// At a row tick, after the position has been taken: false (and the end recorded) when the row
// would start a second pass; otherwise the row counts as played.
bool pass_enter_row(PassState& pass, int32_t order, int32_t row);
// After the row's cells: a pattern loop going back to an earlier row of this order replays rows
// of the pass, so they count as unplayed again.
void pass_after_row(PassState& pass, int32_t order, int32_t row, int32_t next_order,
                    int32_t next_row);

} // namespace vex
