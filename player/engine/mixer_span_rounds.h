// The rounds of the span kernel (mixer_span_avx2.cpp), once per instruction set: the including
// file defines VEX_ROUNDS_TARGET (the function attribute) and VEX_ROUNDS_PAIRS (where the frame
// pairs come from) and includes this inside a namespace of its own. No include guard on purpose.

// The round's contributions to output words 0..7 (frames 0..3) and 8..15 (frames 4..7).
struct RoundConstants {
    __m256i pick_b0, pick_b1, pick_a, signs, s0_256, s0_32767, sixty_four;
    VEX_ROUNDS_TARGET RoundConstants()
        : pick_b0(byte_picks(PICK_B0)), pick_b1(byte_picks(PICK_B1)), pick_a(byte_picks(PICK_A)),
          signs(_mm256_set1_epi32(0x0001FFFF)), // words (-1, 1)
          s0_256(_mm256_set1_epi32(256)), s0_32767(_mm256_set1_epi32(32767)),
          sixty_four(_mm256_set1_epi32(64)) {}
};

// Steady: no ramp and both gains whole multiples of 128, g = 128 G, where the contribution
// floor((v g + 64 [v g < 0]) / 128) is exactly v G: low03 and low47 hold the G of each word and
// one 32-bit multiply takes the place of the split and four word multiplies.
template <bool Steady>
VEX_ROUNDS_TARGET inline void
contributions(const RoundConstants& k, __m256i pairs, __m256i fraction, __m256i low03,
              __m256i high03, __m256i low47, __m256i high47, __m256i& c03, __m256i& c47) {
    // The pieces of f = fraction >> 1 as word pairs (b0, b0), (b1, b1) and (a, a), taken by a
    // byte shuffle, made the weights (-b0, b0), (256 - b1, b1) and (32767 - a, a): the
    // interpolation's three products (mixer_span.cpp) with 64 s0 folded into them, 256 s0 in
    // the second (one s0 out of its division by 256) and 32767 s0 in the third.
    const __m256i f = _mm256_srli_epi32(fraction, 1);
    const __m256i w0 = _mm256_sign_epi16(_mm256_shuffle_epi8(f, k.pick_b0), k.signs);
    const __m256i w1 =
        _mm256_add_epi16(_mm256_sign_epi16(_mm256_shuffle_epi8(f, k.pick_b1), k.signs), k.s0_256);
    const __m256i wa = _mm256_xor_si256(_mm256_shuffle_epi8(f, k.pick_a), k.s0_32767);
    __m256i t = _mm256_srai_epi32(_mm256_madd_epi16(pairs, w0), 8);
    t = _mm256_srai_epi32(madd_add(t, pairs, w1), 8);
    // The interpolated value v is x >> 9.
    const __m256i x = madd_add(t, pairs, wa);
    if constexpr (Steady) {
        const __m256i v = _mm256_srai_epi32(x, 9);
        c03 = _mm256_mullo_epi32(_mm256_unpacklo_epi32(v, v), low03);
        c47 = _mm256_mullo_epi32(_mm256_unpackhi_epi32(v, v), low47);
        return;
    }

    // (v & 127, v >> 7) as words: bits 9..15 of x in the low word, x's high word as it is.
    const __m256i split = _mm256_blend_epi16(x, _mm256_srli_epi16(x, 9), 0x55);
    const __m256i bias = _mm256_and_si256(_mm256_srai_epi32(x, 31), k.sixty_four);
    const __m256i split03 = _mm256_unpacklo_epi32(split, split);
    const __m256i split47 = _mm256_unpackhi_epi32(split, split);
    const __m256i bias03 = _mm256_unpacklo_epi32(bias, bias);
    const __m256i bias47 = _mm256_unpackhi_epi32(bias, bias);
    c03 = madd_add(_mm256_srai_epi32(madd_add(bias03, split03, low03), 7), split03, high03);
    c47 = madd_add(_mm256_srai_epi32(madd_add(bias47, split47, low47), 7), split47, high47);
}

template <bool Ramp, bool Saturate, bool Wrap, bool Steady>
VEX_ROUNDS_TARGET void mix_rounds(int32_t* out, MixSpan& s, uint32_t rounds) {
    const uint64_t step = s.step, p = s.position;
    // The fractions of frames 0 1 4 5 | 2 3 6 7. Low halves of 64-bit sums are the 32-bit sums of
    // low halves.
    const uint32_t p32 = static_cast<uint32_t>(p), s32 = static_cast<uint32_t>(step);
    auto fraction_of = [&](uint32_t k) { return static_cast<int32_t>(p32 + k * s32); };
    __m256i fraction =
        _mm256_setr_epi32(fraction_of(0), fraction_of(1), fraction_of(4), fraction_of(5),
                          fraction_of(2), fraction_of(3), fraction_of(6), fraction_of(7));
    const __m256i fraction_step = _mm256_set1_epi32(static_cast<int32_t>(8 * s32));
    const RoundConstants k;
    const SpanWalk walk(s);
    const int16_t* const data = s.data;
    const VEX_ROUNDS_PAIRS pairs_at(s);
    uint64_t q = p;

    const int32_t l = s.left, r = s.right, rl = s.ramp_left, rr = s.ramp_right;
    const __m256i gain03 =
        _mm256_setr_epi32(l, r, l + rl, r + rr, l + 2 * rl, r + 2 * rr, l + 3 * rl, r + 3 * rr);
    const __m256i ramp4 =
        _mm256_setr_epi32(4 * rl, 4 * rr, 4 * rl, 4 * rr, 4 * rl, 4 * rr, 4 * rl, 4 * rr);
    const __m256i gain47 = _mm256_add_epi32(gain03, ramp4);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    __m256i low03 = _mm256_and_si256(gain03, low16), high03 = _mm256_slli_epi32(gain03, 16);
    __m256i low47 = _mm256_and_si256(gain47, low16), high47 = _mm256_slli_epi32(gain47, 16);
    if constexpr (Steady) {
        static_assert(!Ramp);
        low03 = low47 = _mm256_srli_epi32(gain03, 7);
    }
    const __m256i ramp8 = _mm256_add_epi32(ramp4, ramp4);
    const __m256i ramp_low = _mm256_and_si256(ramp8, low16);
    const __m256i ramp_high = _mm256_slli_epi32(ramp8, 16);

    for (uint32_t round = 0; round < rounds; ++round) {
        // Most rounds of a looping span stay short of the loop end: only the others test every
        // frame for the wrap.
        const bool wraps = Wrap && walk.at<false>(q, 7) >= walk.wrap_end;
        const __m256i pairs = wraps ? load_pairs<true>(data, walk, q)
                              : pairs_at.at.usable && pairs_at.at.fits(q)
                                  ? pairs_at.load(data, q, fraction)
                                  : load_pairs<false>(data, walk, q);
        q = walk.at<Wrap>(q, 8);

        __m256i c03, c47;
        contributions<Steady>(k, pairs, fraction, low03, high03, low47, high47, c03, c47);
        fraction = _mm256_add_epi32(fraction, fraction_step);

        __m256i* o = reinterpret_cast<__m256i*>(out);
        const __m256i o03 = _mm256_loadu_si256(o), o47 = _mm256_loadu_si256(o + 1);
        if constexpr (Saturate) {
            _mm256_storeu_si256(o, add_saturated(o03, c03));
            _mm256_storeu_si256(o + 1, add_saturated(o47, c47));
        } else {
            _mm256_storeu_si256(o, _mm256_add_epi32(o03, c03));
            _mm256_storeu_si256(o + 1, _mm256_add_epi32(o47, c47));
        }
        out += 16;
        if constexpr (Ramp) {
            low03 = _mm256_add_epi16(low03, ramp_low);
            low47 = _mm256_add_epi16(low47, ramp_low);
            high03 = _mm256_add_epi16(high03, ramp_high);
            high47 = _mm256_add_epi16(high47, ramp_high);
        }
    }
    uint32_t done = 8 * rounds;
    // The frames left, fewer than 8, in one more round where its pairs come from the contiguous
    // loads (they never leave the readable frames, whatever the lanes past the span read) and it
    // does not reach the loop end: the words past the span are neither read nor written.
    const uint32_t tail = s.frames - done;
    if (tail != 0 && pairs_at.at.usable && pairs_at.at.fits(q) &&
        !(Wrap && walk.at<false>(q, tail - 1) >= walk.wrap_end)) {
        const __m256i pairs = pairs_at.load(data, q, fraction);
        __m256i c03, c47;
        contributions<Steady>(k, pairs, fraction, low03, high03, low47, high47, c03, c47);
        const __m256i words = _mm256_set1_epi32(static_cast<int32_t>(2 * tail));
        const __m256i m03 = _mm256_cmpgt_epi32(words, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i m47 =
            _mm256_cmpgt_epi32(words, _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15));
        const __m256i o03 = _mm256_maskload_epi32(out, m03);
        const __m256i o47 = _mm256_maskload_epi32(out + 8, m47);
        if constexpr (Saturate) {
            _mm256_maskstore_epi32(out, m03, add_saturated(o03, c03));
            _mm256_maskstore_epi32(out + 8, m47, add_saturated(o47, c47));
        } else {
            _mm256_maskstore_epi32(out, m03, _mm256_add_epi32(o03, c03));
            _mm256_maskstore_epi32(out + 8, m47, _mm256_add_epi32(o47, c47));
        }
        q = walk.at<Wrap>(q, tail);
        done += tail;
    }
    s.position = q;
    s.left = static_cast<int32_t>(static_cast<uint32_t>(l) + done * static_cast<uint32_t>(rl));
    s.right = static_cast<int32_t>(static_cast<uint32_t>(r) + done * static_cast<uint32_t>(rr));
    s.frames -= done;
}
