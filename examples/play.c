/* play: plays an XM module file through the Vexomarin player, using only its public header.
 *
 *   play [--loop] FILE.xm
 *
 * Prints the song's title, then a position line every half second. Without --loop the song is
 * started with MUSIC_NO_LOOP and the program ends with it: the player releases a finished song by
 * itself, and its play time, above 0 while a song plays, reads 0 again. With --loop it plays
 * until interrupted. Exit code 0 when the song was played, 1 when it could not be started, 2 for
 * bad arguments.
 */
#include "sleep_ms.h" /* first: it asks the C library for nanosleep */

#include <vexomarin/music.h>

#include <stdio.h>
#include <string.h>

static int usage(const char* program) {
    fprintf(stderr, "usage: %s [--loop] FILE.xm\n", program);
    return 2;
}

int main(int argc, char** argv) {
    const char* path = NULL;
    uint32_t flags = SOURCE_FILE | MUSIC_NO_LOOP;
    char title[21];
    unsigned tick;
    int i;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--loop") == 0)
            flags &= ~MUSIC_NO_LOOP;
        else if (path || argv[i][0] == '-')
            return usage(argv[0]);
        else
            path = argv[i];
    }
    if (!path) return usage(argv[0]);

    /* The player tells only "no": the file does not load, or there is no sound device. */
    if (!music_start(path, 0, flags)) {
        fprintf(stderr, "%s: cannot play %s\n", argv[0], path);
        return 1;
    }
    /* Copied at once: a no-loop song's title is emptied when the song ends. */
    strncpy(title, music_get_title(), sizeof title - 1);
    title[sizeof title - 1] = '\0';
    printf("playing \"%s\"\n", title);

    for (tick = 0; music_get_play_time() != 0; tick++) {
        if (tick % 50 == 0) {
            const uint32_t position = music_get_position();
            const uint32_t ms = music_get_play_time();
            const uint32_t levels = music_get_levels();
            printf("order %3u  row %3u  %3u.%u s  levels %5u %5u\n", (unsigned)(position >> 16),
                   (unsigned)(position & 0xFFFF), (unsigned)(ms / 1000), (unsigned)(ms / 100 % 10),
                   (unsigned)(levels >> 16), (unsigned)(levels & 0xFFFF));
            fflush(stdout);
        }
        sleep_ms(10);
    }
    music_stop(); /* joins the output thread the finished song left behind */
    printf("done\n");
    return 0;
}
