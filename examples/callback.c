/* callback: the music pulled from a player inside the program's own SDL audio callback, with a
 * sound effect mixed over it, as a game does it.
 *
 *   callback [--seconds S] FILE.xm              plays through the sound device
 *   callback --frames N --out FILE.raw FILE.xm  runs the callback N frames without a device
 *
 * Opens a 44100 Hz float stereo device and plays the song once, with a short blip at the start of
 * every second, until the song ends or S seconds have passed; Ctrl-C and SIGTERM end it as they
 * end any program, by the signal. Without a device (--frames) the same callback is called 512
 * frames at a time and what it produces, 32-bit floats, left then right, in the machine's byte
 * order, goes to FILE.raw (- is standard output), up to N frames or the end of the song. Exit
 * code 0 when the song was played, 1 when it could not be loaded or played (the reason is
 * printed), 2 for bad arguments.
 */
#define SDL_MAIN_HANDLED /* main is our own */
#include <SDL.h>

#include <vexomarin/player.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RATE 44100
#define CHUNK 512               /* frames per callback */
#define BLIP_FRAMES (RATE / 20) /* 50 ms */
#define BLIP_HALF_WAVE 22       /* frames: about 1 kHz */

typedef struct Mix {
    VexPlayer* music;
    uint64_t frame;     /* frames produced so far: the effect's clock */
    SDL_atomic_t ended; /* set by the callback once the song has ended */
} Mix;

/* The effect: a square blip fading out over the first 50 ms of every second. */
static float blip(uint64_t frame) {
    const uint32_t t = (uint32_t)(frame % RATE);
    if (t >= BLIP_FRAMES) return 0.0f;
    return (t / BLIP_HALF_WAVE % 2 ? 0.2f : -0.2f) * (float)(BLIP_FRAMES - t) / BLIP_FRAMES;
}

/* The audio callback: the music, then the effect over it. It allocates nothing, takes no lock
 * and does no I/O, as an audio thread must not. */
static void SDLCALL fill(void* userdata, Uint8* stream, int len) {
    Mix* mix = (Mix*)userdata;
    float* out = (float*)stream;
    const size_t frames = (size_t)len / (2 * sizeof *out);
    const size_t got = vex_player_render_f32(mix->music, out, frames);
    size_t i;
    memset(out + 2 * got, 0, (frames - got) * 2 * sizeof *out); /* silence after the end */
    for (i = 0; i < frames; i++) {
        const float effect = blip(mix->frame++);
        out[2 * i] += effect;
        out[2 * i + 1] += effect;
    }
    if (got < frames) SDL_AtomicSet(&mix->ended, 1);
}

/* Calls the callback as a device would, without one, and writes what it produces. */
static int run_headless(Mix* mix, unsigned long frames, const char* path) {
    static float buffer[2 * CHUNK];
    FILE* out = strcmp(path, "-") == 0 ? stdout : fopen(path, "wb");
    unsigned long done = 0;
    int failed;
    if (!out) {
        perror(path);
        return 1;
    }
    while (done < frames && !SDL_AtomicGet(&mix->ended)) {
        const size_t n = frames - done < CHUNK ? (size_t)(frames - done) : CHUNK;
        fill(mix, (Uint8*)buffer, (int)(n * sizeof buffer[0] * 2));
        fwrite(buffer, sizeof buffer[0] * 2, n, out);
        done += n;
    }
    failed = fflush(out) != 0 || ferror(out);
    if (out != stdout && fclose(out) != 0) failed = 1;
    if (failed) perror(path);
    return failed;
}

static int run_device(Mix* mix, const char* title, double seconds) {
    SDL_AudioSpec want;
    SDL_AudioDeviceID device;
    const Uint32 start = SDL_GetTicks();
    memset(&want, 0, sizeof want);
    want.freq = RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = CHUNK;
    want.callback = fill;
    want.userdata = mix;
    /* SDL would turn Ctrl-C and SIGTERM into a quit event, which a program without a window
     * never reads: they keep their own effect, ending the program. */
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    /* Nothing obtained, nothing allowed to change: SDL converts to what the device wants. */
    if (SDL_Init(SDL_INIT_AUDIO) != 0 ||
        (device = SDL_OpenAudioDevice(NULL, 0, &want, NULL, 0)) == 0) {
        fprintf(stderr, "callback: no sound device: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    printf("playing \"%s\"\n", title);
    fflush(stdout);
    SDL_PauseAudioDevice(device, 0);
    while (!SDL_AtomicGet(&mix->ended) &&
           (seconds <= 0 || SDL_GetTicks() - start < (Uint32)(seconds * 1000)))
        SDL_Delay(10);
    if (SDL_AtomicGet(&mix->ended)) SDL_Delay(2000u * CHUNK / RATE + 1); /* the last buffers */
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}

static int usage(FILE* to, int code) {
    fprintf(to, "usage: callback [--seconds S] FILE.xm\n"
                "       callback --frames N --out FILE.raw FILE.xm   (no device; - is stdout)\n");
    return code;
}

int main(int argc, char** argv) {
    const char *path = NULL, *out = NULL;
    double seconds = 0;
    unsigned long frames = 0;
    VexSong* song;
    VexSongInfo info;
    Mix mix;
    int i, error, code;

    for (i = 1; i < argc; i++) {
        char* end = NULL;
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
            return usage(stdout, 0);
        else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = strtod(argv[++i], &end);
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = strtoul(argv[++i], &end, 10);
        else if (strcmp(argv[i], "--out") == 0 && i + 1 < argc)
            out = argv[++i];
        else if (path || argv[i][0] == '-')
            return usage(stderr, 2);
        else
            path = argv[i];
        if (end && (*end != '\0' || end == argv[i])) return usage(stderr, 2);
    }
    if (!path || (frames > 0) != (out != NULL) || seconds < 0) return usage(stderr, 2);

    if ((error = vex_song_load_file(path, &song)) != VEX_OK) {
        fprintf(stderr, "callback: %s: %s\n", path, vex_error_string(error));
        return 1;
    }
    memset(&mix, 0, sizeof mix);
    if ((error = vex_player_create(song, RATE, VEX_PLAY_ONE_PASS, &mix.music)) != VEX_OK) {
        fprintf(stderr, "callback: %s: %s\n", path, vex_error_string(error));
        vex_song_free(song);
        return 1;
    }
    if (out) {
        code = run_headless(&mix, frames, out);
    } else {
        vex_song_info(song, &info);
        code = run_device(&mix, info.title, seconds);
    }
    vex_player_free(mix.music);
    vex_song_free(song);
    return code;
}
