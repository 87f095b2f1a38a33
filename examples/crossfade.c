/* crossfade: one song into another, two players at once, rendered offline.
 *
 *   crossfade [--at S] A.xm B.xm OUT.raw
 *
 * A plays once from its start. At S seconds, by default two seconds before A's end, B starts
 * from its own start and over two seconds A fades out as B fades in; then B plays once to its
 * end, and so does the output. OUT (- is standard output) gets 48000 Hz stereo, 32-bit floats,
 * left then right, in the machine's byte order. Exit code 0 when it was written, 1 when a song
 * could not be loaded or OUT not written (the reason is printed), 2 for bad arguments.
 */
#include <vexomarin/player.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RATE MUSIC_FRAMES_PER_SECOND /* the rate VexSongInfo's pass_frames counts in */
#define FADE_FRAMES (2u * RATE)
#define CHUNK 1024u

/* Renders and writes up to frames frames of one player alone; returns the frames rendered. */
static uint64_t solo(VexPlayer* player, uint64_t frames, FILE* out) {
    static float buffer[2 * CHUNK];
    uint64_t done = 0;
    while (done < frames) {
        const size_t want = frames - done < CHUNK ? (size_t)(frames - done) : CHUNK;
        const size_t got = vex_player_render_f32(player, buffer, want);
        fwrite(buffer, sizeof buffer[0] * 2, got, out);
        done += got;
        if (got < want) break;
    }
    return done;
}

/* Both players at once, A's gain going from 1 to 0 as B's goes from 0 to 1. */
static void fade(VexPlayer* a, VexPlayer* b, FILE* out) {
    static float mixed[2 * CHUNK], from_b[2 * CHUNK];
    uint32_t t = 0;
    while (t < FADE_FRAMES) {
        const size_t n = FADE_FRAMES - t < CHUNK ? FADE_FRAMES - t : CHUNK;
        const size_t got_a = vex_player_render_f32(a, mixed, n);
        const size_t got_b = vex_player_render_f32(b, from_b, n);
        size_t i;
        /* Either may end within the fade: silence from there. */
        memset(mixed + 2 * got_a, 0, (n - got_a) * 2 * sizeof mixed[0]);
        memset(from_b + 2 * got_b, 0, (n - got_b) * 2 * sizeof from_b[0]);
        for (i = 0; i < 2 * n; i++) {
            const float gain_b = (float)(t + i / 2) / FADE_FRAMES;
            mixed[i] = mixed[i] * (1.0f - gain_b) + from_b[i] * gain_b;
        }
        fwrite(mixed, sizeof mixed[0] * 2, n, out);
        t += (uint32_t)n;
        if (got_b < n) break; /* the output ends with B */
    }
}

/* A song and a player of it, once through; 0 (and the reason printed) when it does not load. */
static int load(const char* path, VexSong** song, VexPlayer** player) {
    int error = vex_song_load_file(path, song);
    if (error == VEX_OK) error = vex_player_create(*song, RATE, VEX_PLAY_ONE_PASS, player);
    if (error != VEX_OK) fprintf(stderr, "crossfade: %s: %s\n", path, vex_error_string(error));
    return error == VEX_OK;
}

/* A alone up to start, the fade, then B alone; 0 when all of it was written. */
static int render(VexPlayer* a, VexPlayer* b, uint64_t start, const char* path) {
    FILE* out = strcmp(path, "-") == 0 ? stdout : fopen(path, "wb");
    int failed;
    if (!out) {
        perror(path);
        return 1;
    }
    solo(a, start, out); /* should A end before start, B comes in there */
    fade(a, b, out);
    solo(b, UINT64_MAX, out);
    failed = fflush(out) != 0 || ferror(out);
    if (out != stdout && fclose(out) != 0) failed = 1;
    if (failed) perror(path);
    return failed;
}

static int usage(FILE* to, int code) {
    fprintf(to, "usage: crossfade [--at S] A.xm B.xm OUT.raw   (- is stdout)\n");
    return code;
}

int main(int argc, char** argv) {
    const char* paths[3] = {NULL, NULL, NULL}; /* A, B, OUT */
    double at = -1;
    int given = 0, i, code = 1;
    VexSong* songs[2] = {NULL, NULL};
    VexPlayer* players[2] = {NULL, NULL};

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            return usage(stdout, 0);
        } else if (strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            char* end;
            at = strtod(argv[++i], &end);
            if (*end != '\0' || end == argv[i] || at < 0) return usage(stderr, 2);
        } else if (given == 3 || (argv[i][0] == '-' && argv[i][1] != '\0')) {
            return usage(stderr, 2);
        } else {
            paths[given++] = argv[i];
        }
    }
    if (given != 3) return usage(stderr, 2);

    if (load(paths[0], &songs[0], &players[0]) && load(paths[1], &songs[1], &players[1])) {
        VexSongInfo a, b;
        vex_song_info(songs[0], &a);
        vex_song_info(songs[1], &b);
        if (at < 0 && a.pass_frames == 0) {
            fprintf(stderr, "crossfade: %s does not end within an hour: give --at\n", paths[0]);
        } else {
            uint64_t start = a.pass_frames > FADE_FRAMES ? a.pass_frames - FADE_FRAMES : 0;
            if (at >= 0) start = (uint64_t)(at * RATE);
            if (a.pass_frames > 0 && start > a.pass_frames) start = a.pass_frames; /* A's end */
            fprintf(stderr, "\"%s\" into \"%s\" at %u.%03u s\n", a.title, b.title,
                    (unsigned)(start / RATE), (unsigned)(start % RATE * 1000 / RATE));
            code = render(players[0], players[1], start, paths[2]);
        }
    }
    for (i = 0; i < 2; i++) {
        vex_player_free(players[i]);
        vex_song_free(songs[i]);
    }
    return code;
}
