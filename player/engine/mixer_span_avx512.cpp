// The span kernel sixteen frames a round at 512 bits (AVX-512 F, BW, DQ and VNNI), where the
// CPU has them: the steps of the 256-bit rounds (mixer_span_rounds.h), twice as wide, which
// halves the instructions a frame takes (on the CPU measured a 512-bit round took about as long
// as a 256-bit one: a steady span 0.21 ns a voice-frame against 0.40).
// Lanes hold frames 0 1 8 9 | 2 3 10 11 | 4 5 12 13 | 6 7 14 15, so that the in-lane unpacks
// give frames 0..7 and 8..15.
#include "player/engine/mixer_span.h"
#include "player/engine/simd.h"

#if defined(__x86_64__)

namespace vex {

namespace {

#define VEX_AVX512W __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl,avx512vnni")))

constexpr uint32_t LANE_FRAME[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
// The frame pairs of a round lie within 62 frames of its first where 15 steps are at most 62
// frames: two 32-frame loads and one word permute.
constexpr int64_t REACH = 62;
constexpr uint32_t LOAD_FRAMES = 64;

// a + c, saturated where the sum's sign differs from both.
VEX_AVX512W inline __m512i add_saturated(__m512i a, __m512i c) {
    const __m512i sum = _mm512_add_epi32(a, c);
    const __mmask16 over =
        _mm512_movepi32_mask(_mm512_and_si512(_mm512_xor_si512(a, sum), _mm512_xor_si512(c, sum)));
    const __m512i limit = _mm512_xor_si512(_mm512_srai_epi32(a, 31), _mm512_set1_epi32(INT32_MAX));
    return _mm512_mask_blend_epi32(over, sum, limit);
}

// Frames one by one where the contiguous loads do not serve.
template <bool Wrap>
VEX_AVX512W inline __m512i load_pairs(const int16_t* data, const SpanWalk& walk, uint64_t q) {
    alignas(64) int32_t pairs[16];
    for (int lane = 0; lane < 16; ++lane)
        pairs[lane] = frame_pair(data, walk.at<Wrap>(q, LANE_FRAME[lane]));
    return _mm512_load_si512(pairs);
}

struct Wide {
    __m512i pick_b0, pick_b1, pick_a, s0_256, s0_32767, sixty_four;
    __m512i kf, words; // the contiguous pairs' carries and word indices (mixer_span_avx2.cpp)
    int64_t origin;    // the loads start this far from the round's first frame
    uint64_t last;     // the last first frame whose loads stay readable
    bool usable;       // the step keeps a round within the loads
    VEX_AVX512W explicit Wide(const MixSpan& s) {
        pick_b0 = _mm512_load_si512(PICK_B0.b), pick_b1 = _mm512_load_si512(PICK_B1.b);
        pick_a = _mm512_load_si512(PICK_A.b);
        s0_256 = _mm512_set1_epi32(256), s0_32767 = _mm512_set1_epi32(32767);
        sixty_four = _mm512_set1_epi32(64);
        const bool backward = static_cast<int64_t>(s.step) < 0;
        const uint64_t magnitude = backward ? 0 - s.step : s.step;
        usable =
            magnitude <= (static_cast<uint64_t>(REACH) << 32) / 15 && s.readable >= LOAD_FRAMES;
        origin = backward ? -REACH : 0;
        last = usable ? s.readable - LOAD_FRAMES : 0;
        alignas(64) int32_t f[16], w[16];
        for (int lane = 0; lane < 16; ++lane) {
            const uint64_t k = LANE_FRAME[lane] * s.step;
            f[lane] = static_cast<int32_t>(static_cast<uint32_t>(k));
            const uint32_t offset = static_cast<uint32_t>(k >> 32) - static_cast<uint32_t>(origin);
            w[lane] = static_cast<int32_t>(offset | (offset + 1) << 16);
        }
        kf = _mm512_load_si512(f);
        words = _mm512_load_si512(w);
    }
    bool fits(uint64_t q) const { return (q >> 32) + origin <= last; }
    VEX_AVX512W __m512i contiguous(const int16_t* data, uint64_t q, __m512i fraction) const {
        const int16_t* from = data + static_cast<int64_t>(q >> 32) + origin;
        const __m512i low = _mm512_loadu_si512(from), high = _mm512_loadu_si512(from + 32);
        const __mmask16 carry = _mm512_cmplt_epu32_mask(fraction, kf);
        const __m512i index =
            _mm512_mask_add_epi32(words, carry, words, _mm512_set1_epi32(0x10001));
        return _mm512_permutex2var_epi16(low, index, high);
    }
};

// The round's contributions to words 0..15 (frames 0..7) and 16..31 (frames 8..15): the
// interpolation of the 256-bit rounds, then either the steady multiply (ga holds G, the gain over
// 128, of every word) or the split gain products with (g, 0) pairs ga, gb and (0, g) pairs ha, hb.
template <bool Steady>
VEX_AVX512W inline void contributions(const Wide& k, __m512i pairs, __m512i fraction, __m512i ga,
                                      __m512i ha, __m512i gb, __m512i hb, __m512i& ca,
                                      __m512i& cb) {
    const __m512i f = _mm512_srli_epi32(fraction, 1);
    // (-x, x) from (x, x): the low words negated under a mask.
    const __m512i b0 = _mm512_shuffle_epi8(f, k.pick_b0), b1 = _mm512_shuffle_epi8(f, k.pick_b1);
    const __m512i w0 = _mm512_mask_sub_epi16(b0, 0x55555555, _mm512_setzero_si512(), b0);
    const __m512i w1 = _mm512_add_epi16(
        _mm512_mask_sub_epi16(b1, 0x55555555, _mm512_setzero_si512(), b1), k.s0_256);
    const __m512i wa = _mm512_xor_si512(_mm512_shuffle_epi8(f, k.pick_a), k.s0_32767);
    __m512i t = _mm512_srai_epi32(_mm512_madd_epi16(pairs, w0), 8);
    t = _mm512_srai_epi32(_mm512_dpwssd_epi32(t, pairs, w1), 8);
    // The interpolated value v is x >> 9.
    const __m512i x = _mm512_dpwssd_epi32(t, pairs, wa);
    if constexpr (Steady) {
        (void)ha, (void)gb, (void)hb;
        const __m512i v = _mm512_srai_epi32(x, 9);
        ca = _mm512_mullo_epi32(_mm512_unpacklo_epi32(v, v), ga);
        cb = _mm512_mullo_epi32(_mm512_unpackhi_epi32(v, v), ga);
    } else {
        // (v & 127, v >> 7) as words: bits 9..15 of x shifted into the low word, x's high word
        // as it is.
        const __m512i split = _mm512_mask_srli_epi16(x, 0x55555555, x, 9);
        const __m512i bias = _mm512_and_si512(_mm512_srai_epi32(x, 31), k.sixty_four);
        const __m512i split_a = _mm512_unpacklo_epi32(split, split);
        const __m512i split_b = _mm512_unpackhi_epi32(split, split);
        const __m512i bias_a = _mm512_unpacklo_epi32(bias, bias);
        const __m512i bias_b = _mm512_unpackhi_epi32(bias, bias);
        ca = _mm512_dpwssd_epi32(_mm512_srai_epi32(_mm512_dpwssd_epi32(bias_a, split_a, ga), 7),
                                 split_a, ha);
        cb = _mm512_dpwssd_epi32(_mm512_srai_epi32(_mm512_dpwssd_epi32(bias_b, split_b, gb), 7),
                                 split_b, hb);
    }
}

// Whole rounds of the span, then its last 1 to 15 frames in one round under a mask where the
// contiguous loads serve it and it does not reach the loop end; leaves s at what is left.
template <bool Ramp, bool Saturate, bool Wrap, bool Steady>
VEX_AVX512W void mix_wide(int32_t* out, MixSpan& s) {
    const uint32_t rounds = s.frames / 16;
    const uint64_t step = s.step;
    const uint32_t p32 = static_cast<uint32_t>(s.position), s32 = static_cast<uint32_t>(step);
    const Wide k(s);
    const SpanWalk walk(s);
    const int16_t* const data = s.data;
    const int32_t l = s.left, r = s.right, rl = s.ramp_left, rr = s.ramp_right;
    alignas(64) int32_t fr[16], lo_a[16], hi_a[16], lo_b[16], hi_b[16];
    for (int lane = 0; lane < 16; ++lane)
        fr[lane] = static_cast<int32_t>(p32 + LANE_FRAME[lane] * s32);
    for (int w = 0; w < 16; ++w) {
        // Word w of the first and of the second half: frame w / 2 and 8 + w / 2, left or right.
        const int32_t g0 = w % 2 ? r : l, ramp = w % 2 ? rr : rl;
        const int32_t ga = g0 + (w / 2) * ramp, gb = g0 + (8 + w / 2) * ramp;
        lo_a[w] = Steady ? ga >> 7 : ga & 0xFFFF;
        hi_a[w] = static_cast<int32_t>(static_cast<uint32_t>(ga) << 16);
        lo_b[w] = gb & 0xFFFF;
        hi_b[w] = static_cast<int32_t>(static_cast<uint32_t>(gb) << 16);
    }
    __m512i fraction = _mm512_load_si512(fr);
    const __m512i fraction_step = _mm512_set1_epi32(static_cast<int32_t>(16 * s32));
    __m512i ga = _mm512_load_si512(lo_a), ha = _mm512_load_si512(hi_a);
    __m512i gb = _mm512_load_si512(lo_b), hb = _mm512_load_si512(hi_b);
    alignas(64) int32_t ramp_words[16];
    for (int w = 0; w < 16; ++w) ramp_words[w] = 16 * (w % 2 ? rr : rl);
    const __m512i ramp16 = _mm512_load_si512(ramp_words);
    const __m512i ramp_low = _mm512_and_si512(ramp16, _mm512_set1_epi32(0xFFFF));
    const __m512i ramp_high = _mm512_slli_epi32(ramp16, 16);
    uint64_t q = s.position;

    for (uint32_t round = 0; round < rounds; ++round) {
        const bool wraps = Wrap && walk.at<false>(q, 15) >= walk.wrap_end;
        const __m512i pairs = wraps                   ? load_pairs<true>(data, walk, q)
                              : k.usable && k.fits(q) ? k.contiguous(data, q, fraction)
                                                      : load_pairs<false>(data, walk, q);
        q = walk.at<Wrap>(q, 16);
        __m512i ca, cb;
        contributions<Steady>(k, pairs, fraction, ga, ha, gb, hb, ca, cb);
        fraction = _mm512_add_epi32(fraction, fraction_step);
        const __m512i oa = _mm512_loadu_si512(out), ob = _mm512_loadu_si512(out + 16);
        if constexpr (Saturate) {
            _mm512_storeu_si512(out, add_saturated(oa, ca));
            _mm512_storeu_si512(out + 16, add_saturated(ob, cb));
        } else {
            _mm512_storeu_si512(out, _mm512_add_epi32(oa, ca));
            _mm512_storeu_si512(out + 16, _mm512_add_epi32(ob, cb));
        }
        out += 32;
        if constexpr (Ramp) {
            ga = _mm512_add_epi16(ga, ramp_low);
            gb = _mm512_add_epi16(gb, ramp_low);
            ha = _mm512_add_epi16(ha, ramp_high);
            hb = _mm512_add_epi16(hb, ramp_high);
        }
    }
    uint32_t done = 16 * rounds;
    const uint32_t tail = s.frames - done;
    if (tail != 0 && k.usable && k.fits(q) &&
        !(Wrap && walk.at<false>(q, tail - 1) >= walk.wrap_end)) {
        const __m512i pairs = k.contiguous(data, q, fraction);
        __m512i ca, cb;
        contributions<Steady>(k, pairs, fraction, ga, ha, gb, hb, ca, cb);
        // Words 0 .. 2 tail - 1 of the 32.
        const uint64_t words = (uint64_t{1} << (2 * tail)) - 1;
        const __mmask16 ma = static_cast<__mmask16>(words),
                        mb = static_cast<__mmask16>(words >> 16);
        const __m512i oa = _mm512_maskz_loadu_epi32(ma, out);
        const __m512i ob = _mm512_maskz_loadu_epi32(mb, out + 16);
        if constexpr (Saturate) {
            _mm512_mask_storeu_epi32(out, ma, add_saturated(oa, ca));
            _mm512_mask_storeu_epi32(out + 16, mb, add_saturated(ob, cb));
        } else {
            _mm512_mask_storeu_epi32(out, ma, _mm512_add_epi32(oa, ca));
            _mm512_mask_storeu_epi32(out + 16, mb, _mm512_add_epi32(ob, cb));
        }
        q = walk.at<Wrap>(q, tail);
        done += tail;
    }
    s.position = q;
    s.left = static_cast<int32_t>(static_cast<uint32_t>(l) + done * static_cast<uint32_t>(rl));
    s.right = static_cast<int32_t>(static_cast<uint32_t>(r) + done * static_cast<uint32_t>(rr));
    s.frames -= done;
}

} // namespace

uint32_t mix_span_avx512_wide(int32_t* out, MixSpan& s, bool saturate) {
    // A loop run through must be at least 16 steps long, so that a round wraps at most once.
    if (s.wrap_length != 0 && 16 * s.step >= s.wrap_length) return 0;
    const uint32_t frames = s.frames;
    const bool ramp = (s.ramp_left | s.ramp_right) != 0;
    if (!ramp && ((s.left | s.right) & 127) == 0)
        with_flags(false, saturate, s.wrap_length != 0, [&]<bool, bool Saturate, bool Wrap>() {
            mix_wide<false, Saturate, Wrap, true>(out, s);
        });
    else
        with_flags(ramp, saturate, s.wrap_length != 0, [&]<bool Ramp, bool Saturate, bool Wrap>() {
            mix_wide<Ramp, Saturate, Wrap, false>(out, s);
        });
    return frames - s.frames;
}

} // namespace vex

#endif
