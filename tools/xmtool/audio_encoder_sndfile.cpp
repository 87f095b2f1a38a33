// The encoded formats through libsndfile. Its writes go through the output's stdio stream (its
// virtual I/O), so the encoders' small writes reach the system in the stream's large chunks and a
// failure is the output's, with the system's reason.
//
// libsndfile is loaded when one of its formats is first asked for, not linked: it brings eight
// codec libraries, whose loading would otherwise be paid by every start of xmtool.
#include "tools/xmtool/audio_encoder.h"

#include <vexomarin/music_sync.h>

#include <dlfcn.h>
#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex::xmtool {

struct SoundEncoder {
    cli::OutputFile* out;
    bool floats;
    SNDFILE* file = nullptr;
};

namespace {

FILE* stream_of(void* user) {
    return static_cast<SoundEncoder*>(user)->out->stream();
}

sf_count_t io_length(void* user) {
    FILE* f = stream_of(user);
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end;
}

sf_count_t io_seek(sf_count_t offset, int whence, void* user) {
    FILE* f = stream_of(user);
    if (std::fseek(f, static_cast<long>(offset), whence) != 0) return -1;
    return std::ftell(f);
}

sf_count_t io_read(void* ptr, sf_count_t count, void* user) {
    return static_cast<sf_count_t>(std::fread(ptr, 1, static_cast<size_t>(count), stream_of(user)));
}

sf_count_t io_write(const void* ptr, sf_count_t count, void* user) {
    SoundEncoder* e = static_cast<SoundEncoder*>(user);
    return e->out->write(ptr, static_cast<size_t>(count)) ? count : 0;
}

sf_count_t io_tell(void* user) {
    return std::ftell(stream_of(user));
}

SF_VIRTUAL_IO IO = {io_length, io_seek, io_read, io_write, io_tell};

struct SndfileCalls {
    decltype(&sf_format_check) format_check;
    decltype(&sf_open_virtual) open_virtual;
    decltype(&sf_writef_short) writef_short;
    decltype(&sf_writef_float) writef_float;
    decltype(&sf_close) close;
    decltype(&sf_strerror) strerror;
};

template <typename F> bool resolve(void* lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

// Null when libsndfile is not installed. Loaded once, for the life of the process.
const SndfileCalls* sndfile() {
    static const SndfileCalls* const calls = []() -> const SndfileCalls* {
        static SndfileCalls c;
        void* lib = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        const bool ok = resolve(lib, "sf_format_check", c.format_check) &&
                        resolve(lib, "sf_open_virtual", c.open_virtual) &&
                        resolve(lib, "sf_writef_short", c.writef_short) &&
                        resolve(lib, "sf_writef_float", c.writef_float) &&
                        resolve(lib, "sf_close", c.close) &&
                        resolve(lib, "sf_strerror", c.strerror);
        return ok ? &c : nullptr;
    }();
    return calls;
}

// The file's format and sample type; 0 where libsndfile has none for float samples (Vorbis
// keeps no sample type; FLAC has a code, which the check refuses).
int format_code(AudioFormat format, bool floats) {
    const int sample = floats ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16;
    switch (format) {
    case AudioFormat::flac: return SF_FORMAT_FLAC | sample;
    case AudioFormat::ogg: return floats ? 0 : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case AudioFormat::aiff: return SF_FORMAT_AIFF | sample;
    case AudioFormat::raw:
    case AudioFormat::wav: break;
    }
    return 0;
}

bool sndfile_writes(AudioFormat format, bool floats) {
    const SndfileCalls* sf = sndfile();
    SF_INFO info{};
    info.samplerate = MUSIC_FRAMES_PER_SECOND; // any rate: the check is of the format
    info.channels = 2;
    info.format = format_code(format, floats);
    return sf && info.format != 0 && sf->format_check(&info) != 0;
}

} // namespace

// Raw PCM and WAV are AudioWriter's own.
bool audio_format_available(AudioFormat format) {
    return format == AudioFormat::raw || format == AudioFormat::wav ||
           sndfile_writes(format, false);
}

bool audio_format_holds_float(AudioFormat format) {
    return format == AudioFormat::raw || format == AudioFormat::wav || sndfile_writes(format, true);
}

SoundEncoder* encoder_open(cli::OutputFile& out, AudioFormat format, const PcmLayout& layout) {
    const SndfileCalls* sf = sndfile();
    if (!sf) {
        out.fail(std::string("cannot load libsndfile.so.1 for ") + audio_format_extension(format));
        return nullptr;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(layout.rate);
    info.channels = 2;
    info.format = format_code(format, layout.floats);
    auto* e = new SoundEncoder{&out, layout.floats};
    e->file = sf->open_virtual(&IO, SFM_WRITE, &info, e);
    if (!e->file) {
        out.fail(sf->strerror(nullptr));
        delete e;
        return nullptr;
    }
    return e;
}

bool encoder_write(SoundEncoder& e, const void* frames, size_t frame_count) {
    const SndfileCalls* sf = sndfile(); // loaded: e was opened
    const sf_count_t n = static_cast<sf_count_t>(frame_count);
    const sf_count_t written =
        e.floats ? sf->writef_float(e.file, static_cast<const float*>(frames), n)
                 : sf->writef_short(e.file, static_cast<const int16_t*>(frames), n);
    if (written != n) e.out->fail(sf->strerror(e.file));
    return !e.out->failed();
}

bool encoder_close(SoundEncoder* e) {
    const bool ok = sndfile()->close(e->file) == 0 && !e->out->failed();
    delete e;
    return ok;
}

} // namespace vex::xmtool
