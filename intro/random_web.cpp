// The C library's random generator as the GNU C library has it (its default additive feedback
// generator), under a name of ours: with the same seed the page's sparkles fall as those of the
// Linux program and vexomarin-capture, which draw from the GNU C library's rand().
//
// State: r[i] = r[i - 31] + r[i - 3] (mod 2^32) after a seed-filled start, the first 310 values
// discarded; each rand() is the next value shifted right by one.
#include "intro/random.h"

#include <cstdint>

namespace {

constexpr int DEGREE = 31, SEPARATION = 3, DISCARDED = 310;

uint32_t state[DEGREE];
int front = SEPARATION, rear = 0; // r[i - 3] and r[i - 31] in the ring

uint32_t next() {
    state[front] += state[rear];
    const uint32_t value = state[front];
    front = (front + 1) % DEGREE;
    rear = (rear + 1) % DEGREE;
    return value;
}

} // namespace

namespace vex {

void intro_srand(unsigned seed) {
    int32_t word = seed == 0 ? 1 : int32_t(seed);
    state[0] = uint32_t(word);
    for (int i = 1; i < DEGREE; i++) {
        // 16807 * word mod (2^31 - 1), without overflow (Schrage's method).
        const int32_t hi = word / 127773, lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) word += 2147483647;
        state[i] = uint32_t(word);
    }
    front = SEPARATION;
    rear = 0;
    for (int i = 0; i < DISCARDED; i++) next();
}

int intro_rand() {
    return int(next() >> 1);
}

} // namespace vex
