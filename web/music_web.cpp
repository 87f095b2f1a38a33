// The intro's music_start in the browser: the song goes to the page's AudioWorklet, which runs a
// player of its own (vexAudio in vex-audio.js). The intro calls music_start alone and needs no
// answer, so the other operations are not here.
#include <vexomarin/music.h>

#include <emscripten.h>

// clang-format off
EM_JS(int, web_music_start, (const void* bytes, uint32_t length, uint32_t flags), {
    if (typeof vexAudio === 'undefined' || !vexAudio.ready()) return 0;
    const loop = (flags & 40) === 0; // neither MUSIC_NO_LOOP nor MUSIC_ONE_PASS
    vexAudio.load(HEAPU8.slice(bytes, bytes + length), {loop, play: (flags & 16) === 0});
    return 1;
});
// clang-format on

extern "C" void* music_start(const void* source, uint32_t length, uint32_t flags) {
    static_assert(MUSIC_NO_LOOP == 8 && MUSIC_ONE_PASS == 32 && MUSIC_START_PAUSED == 16);
    if (!(flags & SOURCE_MEMORY) || !source) return nullptr; // the page has no files
    static int playing;                                      // any address that is not null
    return web_music_start(source, length, flags) ? &playing : nullptr;
}
