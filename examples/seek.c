/* seek: goes straight to a time in a song, as a position slider does.
 *
 *   seek [--seconds S] FILE.xm TIME [OUT.raw]
 *
 * Seeks to TIME seconds into the song (played once) and prints where it landed, the start of the
 * row playing at that time: its time and its order and row. With OUT (- is standard output, and
 * the line goes to standard error) it renders S seconds from there, 3 by default, or up to the
 * song's end: 48000 Hz stereo, 32-bit floats, left then right, in the machine's byte order. Exit
 * code 0 when done, 1 when the song could not be loaded or OUT not written (the reason is
 * printed), 2 for bad arguments.
 */
#include <vexomarin/player.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RATE 48000u
#define CHUNK 1024u

static int usage(FILE* to, int code) {
    fprintf(to, "usage: seek [--seconds S] FILE.xm TIME [OUT.raw]   (- is stdout)\n");
    return code;
}

/* A number of seconds, at least 0; -1 when the text is none. */
static double seconds_of(const char* text) {
    char* end;
    const double s = strtod(text, &end);
    return *end != '\0' || end == text || s < 0 ? -1 : s;
}

int main(int argc, char** argv) {
    const char* paths[3] = {NULL, NULL, NULL}; /* song, time, output */
    double seconds = 3, at;
    int given = 0, i, error, failed = 0;
    static float buffer[2 * CHUNK];
    uint64_t ms, landed_ms, total, done;
    size_t got;
    VexSong* song;
    VexPlayer* player;
    FILE *out = NULL, *info = stdout;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
            return usage(stdout, 0);
        else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = seconds_of(argv[++i]);
        else if (given == 3 || (argv[i][0] == '-' && argv[i][1] != '\0'))
            return usage(stderr, 2);
        else
            paths[given++] = argv[i];
    }
    if (given < 2 || seconds < 0 || (at = seconds_of(paths[1])) < 0) return usage(stderr, 2);
    ms = (uint64_t)(at * 1000 + 0.5);
    total = (uint64_t)(seconds * RATE);

    if ((error = vex_song_load_file(paths[0], &song)) != VEX_OK ||
        (error = vex_player_create(song, RATE, VEX_PLAY_ONE_PASS, &player)) != VEX_OK) {
        fprintf(stderr, "seek: %s: %s\n", paths[0], vex_error_string(error));
        vex_song_free(song);
        return 1;
    }
    if (paths[2] && strcmp(paths[2], "-") == 0) {
        out = stdout;
        info = stderr;
    } else if (paths[2] && !(out = fopen(paths[2], "wb"))) {
        perror(paths[2]);
        failed = 1;
    }

    if (!failed) {
        vex_player_seek_ms(player, ms, &landed_ms);
        /* The position is the row of the last frame rendered: one frame in, the row landed on. */
        got = vex_player_render_f32(player, buffer, 1);
        if (got == 0)
            fprintf(info, "asked %lu ms, the song ends at %lu ms\n", (unsigned long)ms,
                    (unsigned long)landed_ms);
        else
            fprintf(info, "asked %lu ms, landed at %lu ms: order %u, row %u\n", (unsigned long)ms,
                    (unsigned long)landed_ms, (unsigned)(vex_player_position(player) >> 16),
                    (unsigned)(vex_player_position(player) & 0xFFFF));
        if (out && total > 0) fwrite(buffer, sizeof buffer[0] * 2, got, out);
        for (done = got; out && done < total; done += got) {
            const size_t want = total - done < CHUNK ? (size_t)(total - done) : CHUNK;
            got = vex_player_render_f32(player, buffer, want);
            fwrite(buffer, sizeof buffer[0] * 2, got, out);
            if (got < want) break; /* the end of the song */
        }
    }
    if (out) {
        failed = fflush(out) != 0 || ferror(out);
        if (out != stdout && fclose(out) != 0) failed = 1;
        if (failed) perror(paths[2]);
    }
    vex_player_free(player);
    vex_song_free(song);
    return failed;
}
