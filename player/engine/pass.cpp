#include "player/engine/pass.h"

#include <cstring>

namespace vex {

PassState g_pass;

namespace {

// One bit per order (256 at most) and row (256 at most; breaks reach 165).
constexpr uint32_t WORD_BITS = 64;
uint64_t played[256 * 256 / WORD_BITS];

uint32_t bit_of(int32_t order, int32_t row) {
    return (static_cast<uint32_t>(order) & 0xFF) << 8 | (static_cast<uint32_t>(row) & 0xFF);
}

} // namespace

void pass_reset() {
    std::memset(played, 0, sizeof played);
    g_pass = PassState{};
}

bool pass_enter_row(int32_t order, int32_t row) {
    const uint32_t bit = bit_of(order, row);
    uint64_t& word = played[bit / WORD_BITS];
    const uint64_t mask = uint64_t{1} << (bit % WORD_BITS);
    if (g_pass.wraps || (word & mask)) {
        g_pass.end = g_pass.wraps ? PassEnd::order_list : PassEnd::goes_back;
        g_pass.end_order = order;
        g_pass.end_row = row;
        return false;
    }
    word |= mask;
    g_pass.rows += 1;
    return true;
}

void pass_after_row(int32_t order, int32_t row, int32_t next_order, int32_t next_row) {
    // Only a pattern loop sets the row alone; a jump or break sets the order too.
    if (next_order != -1 || next_row < 0 || next_row > row) return;
    for (int32_t r = next_row; r <= row; ++r) {
        const uint32_t bit = bit_of(order, r);
        played[bit / WORD_BITS] &= ~(uint64_t{1} << (bit % WORD_BITS));
    }
}

} // namespace vex
