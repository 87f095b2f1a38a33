/* sync: moves with the music as a demo or a game would, through <vexomarin/music_sync.h>.
 *
 *   sync [--channel N] FILE.xm
 *
 * Plays the song once and, about 60 times a second, prints the time heard so far and a bar that
 * flashes on every note started on channel N (1 = the first, the default) and fades within a
 * tenth of a second. The clock and the notes are those of the sound the device is playing, not
 * of what the player has rendered ahead. Exit code 0 when the song was played, 1 when it could
 * not be started (the reason is printed), 2 for bad arguments.
 */
#include "sleep_ms.h" /* first: it asks the C library for nanosleep */

#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FRAME_MS 16u /* about 60 frames a second */
#define FLASH_FRAMES 6u

static int usage(const char* program) {
    fprintf(stderr, "usage: %s [--channel N] FILE.xm\n", program);
    return 2;
}

int main(int argc, char** argv) {
    const char* path = NULL;
    unsigned long channel = 1;
    MusicSongInfo info;
    uint32_t seen = 0, hits = 0;
    unsigned flash = 0;
    int i;

    for (i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
            char* end;
            channel = strtoul(argv[++i], &end, 10);
            if (*end != '\0' || channel == 0) return usage(argv[0]);
        } else if (path || argv[i][0] == '-') {
            return usage(argv[0]);
        } else {
            path = argv[i];
        }
    }
    if (!path) return usage(argv[0]);

    if (!music_start(path, 0, SOURCE_FILE | MUSIC_NO_LOOP)) {
        fprintf(stderr, "%s: cannot play %s: %s\n", argv[0], path, music_last_error());
        return 1;
    }
    music_get_song_info(&info);
    if (channel > info.channels) {
        fprintf(stderr, "%s: the song has %u channels\n", argv[0], (unsigned)info.channels);
        music_stop();
        return 2;
    }

    while (music_is_playing()) {
        MusicChannelState state;
        const uint64_t ms = music_get_heard_frames() * 1000 / MUSIC_FRAMES_PER_SECOND;
        /* The count misses no note, however seldom this loop looks. */
        if (music_get_channel((uint32_t)(channel - 1), &state) && state.note_starts != seen) {
            hits += state.note_starts - seen;
            seen = state.note_starts;
            flash = FLASH_FRAMES;
        }
        printf("\r%3u:%02u.%03u  channel %lu  [%-*.*s]  %u notes", (unsigned)(ms / 60000),
               (unsigned)(ms / 1000 % 60), (unsigned)(ms % 1000), channel, (int)FLASH_FRAMES,
               (int)flash, "######", (unsigned)hits);
        fflush(stdout);
        if (flash > 0) flash--;
        sleep_ms(FRAME_MS);
    }
    printf("\n");
    music_stop(); /* joins the output thread the finished song left behind */
    return 0;
}
