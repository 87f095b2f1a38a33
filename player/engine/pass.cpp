/*
 * Keeps one bit for an order and row: pass_enter_row sets it and refuses a row whose bit is
 * already set, while pass_after_row clears the bits of the rows a pattern loop goes back over, so
 * it has to run before the next row is entered.
 */
#include "player/engine/pass.h"

#include <cstring>

namespace vex {

namespace {

constexpr uint32_t WORD_BITS = PASS_WORD_BITS;

// Order 3, row 5 gives 773, bit 5 of word 12; the masks keep the index inside the array.
uint32_t bit_of(int32_t order, int32_t row) {
    return (static_cast<uint32_t>(order) & 0xFF) << 8 | (static_cast<uint32_t>(row) & 0xFF);
}

} // namespace

void pass_reset(PassState& pass) {
    std::memset(pass.played, 0, sizeof pass.played);
    pass.end = PassEnd::none;
    pass.wraps = false;
    pass.end_order = pass.end_row = 0;
    pass.rows = 0;
}

bool pass_enter_row(PassState& pass, int32_t order, int32_t row) {
    const uint32_t bit = bit_of(order, row);
    uint64_t& word = pass.played[bit / WORD_BITS];
    const uint64_t mask = uint64_t{1} << (bit % WORD_BITS);
    if (pass.wraps || (word & mask)) {
        pass.end = pass.wraps ? PassEnd::order_list : PassEnd::goes_back;
        pass.end_order = order;
        pass.end_row = row;
        return false;
    }
    word |= mask;
    pass.rows += 1;
    return true;
}

void pass_after_row(PassState& pass, int32_t order, int32_t row, int32_t next_order,
                    int32_t next_row) {
    // Only a pattern loop sets the row alone; a jump or break sets the order too.
    if (next_order != -1 || next_row < 0 || next_row > row) return;
    // The current row is cleared too, since the loop plays it again.
    for (int32_t r = next_row; r <= row; ++r) {
        const uint32_t bit = bit_of(order, r);
        pass.played[bit / WORD_BITS] &= ~(uint64_t{1} << (bit % WORD_BITS));
    }
}

} // namespace vex
