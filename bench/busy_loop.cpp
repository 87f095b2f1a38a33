// busy_loop ROUNDS: integer work with eight independent chains a round, touching no memory: as
// many instructions a cycle as a render keeps in flight, with nothing shared between copies. Run
// several at once (bench/batch_efficiency.sh), it shows what the cores give each other when
// nothing but the processor itself is shared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: busy_loop ROUNDS\n");
        return 2;
    }
    const uint64_t rounds = std::strtoull(argv[1], nullptr, 10);
    uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
    for (uint64_t i = 0; i < rounds; ++i) {
        a = a * 3 + 1, b = b * 5 + 1, c = c * 7 + 1, d = d * 9 + 1;
        e += a ^ b, f += c ^ d, g += e >> 3, h += f >> 5;
        // Kept in registers and kept apart: no vectorising, no folding into a closed form.
        __asm__ volatile(""
                         : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
    }
    return static_cast<int>((a + b + c + d + e + f + g + h) & 1);
}
