// rate_compare A.wav B.wav: how close two 16-bit stereo WAV renders of one song at one rate are,
// as a listener would judge them rather than sample by sample: the log-spectral distance (the
// RMS over 2048-frame Hann windows of the difference of their power spectra in dB, up to 20 kHz,
// each bin floored at -90 dBFS so that what neither has heard does not count), and the SNR of B
// against A at the lag that fits best within 50 ms.
// Used by bench/rate_quality.sh.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t WINDOW = 2048;

struct Wav {
    uint32_t rate = 0;
    std::vector<float> mono; // (left + right) / 2, full scale 1
};

bool read_wav(const char* path, Wav& out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return false;
    uint16_t channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size;
        std::memcpy(&size, b.data() + at + 4, 4);
        const uint8_t* body = b.data() + at + 8;
        if (!std::memcmp(b.data() + at, "fmt ", 4) && size >= 16) {
            std::memcpy(&channels, body + 2, 2);
            std::memcpy(&out.rate, body + 4, 4);
            std::memcpy(&bits, body + 14, 2);
        } else if (!std::memcmp(b.data() + at, "data", 4)) {
            if (channels != 2 || bits != 16) return false;
            const size_t frames = std::min<size_t>(size, b.size() - at - 8) / 4;
            out.mono.resize(frames);
            for (size_t f = 0; f < frames; ++f) {
                int16_t s[2];
                std::memcpy(s, body + 4 * f, 4);
                out.mono[f] = (s[0] + s[1]) / 65536.0f;
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> x = 1;
            for (size_t k = 0; k < len / 2; ++k, x *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * x;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Power spectrum in dB of the window at frame `at`.
std::vector<double> spectrum_db(const std::vector<float>& s, size_t at) {
    std::vector<std::complex<double>> a(WINDOW);
    for (size_t i = 0; i < WINDOW; ++i)
        a[i] = s[at + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(WINDOW)));
    fft(a);
    std::vector<double> db(WINDOW / 2);
    for (size_t k = 0; k < WINDOW / 2; ++k) db[k] = 10 * std::log10(std::norm(a[k]) + 1e-20);
    return db;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) == "--help") {
        std::fprintf(argc == 2 ? stdout : stderr, "usage: rate_compare A.wav B.wav\n");
        return argc == 2 ? 0 : 2;
    }
    Wav a, b;
    if (!read_wav(argv[1], a) || !read_wav(argv[2], b) || a.rate != b.rate) {
        std::fprintf(stderr, "rate_compare: two 16-bit stereo WAV files of one rate, please\n");
        return 1;
    }
    const size_t frames = std::min(a.mono.size(), b.mono.size());
    // The lag of B that fits A best, from the cross-correlation of the first 10 s.
    const long max_lag = long(a.rate / 20);
    const size_t span = std::min<size_t>(frames - size_t(max_lag), a.rate * 10);
    long best = 0;
    double best_dot = -1e300;
    for (long lag = -max_lag; lag <= max_lag; ++lag) {
        double dot = 0;
        for (size_t i = size_t(max_lag); i < span; i += 4) dot += a.mono[i] * b.mono[i + lag];
        if (dot > best_dot) best_dot = dot, best = lag;
    }
    double signal = 0, noise = 0;
    for (size_t i = size_t(max_lag); i + size_t(max_lag) < frames; ++i) {
        const double d = double(a.mono[i]) - b.mono[i + best];
        signal += double(a.mono[i]) * a.mono[i];
        noise += d * d;
    }
    // Log-spectral distance over the windows both have, bins heard in either.
    const double floor_db = 10 * std::log10(std::pow(WINDOW / 4.0 * std::pow(10, -90 / 20.0), 2));
    double sum = 0;
    size_t bins = 0;
    const size_t top = std::min<size_t>(WINDOW / 2, size_t(20000.0 * WINDOW / a.rate));
    for (size_t at = 0; at + WINDOW <= frames; at += WINDOW) {
        const std::vector<double> x = spectrum_db(a.mono, at), y = spectrum_db(b.mono, at);
        for (size_t k = 1; k < top; ++k) {
            if (x[k] < floor_db && y[k] < floor_db) continue;
            const double d = std::max(x[k], floor_db) - std::max(y[k], floor_db);
            sum += d * d;
            ++bins;
        }
    }
    std::printf("lsd_db %.2f snr_db %.1f lag %ld\n", bins ? std::sqrt(sum / double(bins)) : 0.0,
                10 * std::log10(signal / (noise + 1e-30)), best);
    return 0;
}
