// The block conversion's rounds, written once over the vector width W (engine/simd.h): 2 W::WORDS
// words a round, the same values as convert.cpp's output_magnitude (quotients() has the
// rounding); the saturating pack to 16 bits is the clamp, and the volume is (2q x volume) >> 16 in
// 16 bits. A kernel file includes this once, having defined VEX_KERNEL_TARGET (the attribute of
// its instruction set, empty for SSE2); everything here is that file's own.
#pragma once

#include "player/core/constants.h"
#include "player/engine/simd.h"

#if !defined(VEX_KERNEL_TARGET)
#error "define VEX_KERNEL_TARGET before including convert_rounds.h"
#endif

namespace vex {
namespace {

static_assert(OUT_MIX_DIVISOR == 16320, "quotients() divides by 16320");

// round(|s| / 16320), halves up, per lane, as the scalar quotient (convert.cpp), for the mix
// divisor 16320 = 64 x 255: t = (m + 8160) >> 6 and floor(t / 255) = floor((m + 8160) / 16320).
// That quotient in integers: with u = t + 1 = (m + 8160 + 64) >> 6 and a = u + (u >> 8),
// (a + (a >> 16)) >> 8 equals floor(t / 255) up to t = 255 x 32767 + 254, where the clamp starts,
// and stays at 32767 or more above, up to t's largest, 2^25 + 127, which the caller's saturating
// pack clamps.
template <class W, class V = typename W::V>
VEX_KERNEL_TARGET inline __attribute__((always_inline)) V quotients(V s) {
    const V m = W::abs32(s); // 2^31 stays unsigned
    const V u = W::srli32(W::add32(m, W::set1(16320 / 2 + 64)), 6);
    const V a = W::add32(u, W::srli32(u, 8));
    return W::srli32(W::add32(a, W::srli32(a, 16)), 8);
}

// The whole rounds of the words; returns the words done. The magnitudes of even and odd words are
// added to left_sum and right_sum.
template <class W>
VEX_KERNEL_TARGET uint32_t convert_rounds(const int32_t* mix, int16_t* out, uint32_t words,
                                          uint32_t master_volume, uint32_t& left_sum,
                                          uint32_t& right_sum) {
    using V = typename W::V;
    const V volume = W::set1_16(static_cast<int16_t>(master_volume)); // 1..32768
    const V left_ones = W::set1(1), right_ones = W::set1(1 << 16);
    V left = W::set1(0), right = W::set1(0);
    uint32_t i = 0;
    for (; i + 2 * W::WORDS <= words; i += 2 * W::WORDS) {
        const V s0 = W::loadu(mix + i), s1 = W::loadu(mix + i + W::WORDS);
        const V q = W::pack_words(quotients<W>(s0), quotients<W>(s1)); // clamped to 32767
        const V v = W::mulhi_u16(W::slli16(q, 1), volume);
        W::storeu(out + i, W::copy_signs(v, s0, s1));
        left = W::madd_add(left, v, left_ones);
        right = W::madd_add(right, v, right_ones);
    }
    alignas(64) uint32_t l[W::WORDS], r[W::WORDS];
    W::storeu(l, left);
    W::storeu(r, right);
    for (uint32_t k = 0; k < W::WORDS; ++k) {
        left_sum += l[k];
        right_sum += r[k];
    }
    return i;
}

} // namespace
} // namespace vex
