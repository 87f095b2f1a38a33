/* The public headers compile as strict C99, and the shared library answers through them as
 * documented while no song is loaded. */
#include <vexomarin/music.h>
#include <vexomarin/music_sync.h>
#include <vexomarin/offline.h>
#include <vexomarin/player.h>
#include <vexomarin/song_view.h>

#include <stdio.h>
#include <string.h>

static int failures;

/* Counts a failure and carries on, so one run reports each failed check; main turns the count into
   the exit code. */
static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        failures++;
    }
}

int main(void) {
    static unsigned char block[MUSIC_RENDER_BLOCK_BYTES];
    /* Static storage starts zeroed, so this holds no module signature and the loads below must
       fail. */
    static const unsigned char not_a_module[64];
    MusicBlockInfo info;

    /* These checks come before any load attempt, so they see the library's initial state. */
    expect(music_start(NULL, 0, SOURCE_MEMORY) == NULL, "a null source only stops");
    music_stop();
    expect(music_get_levels() == 0, "levels 0 when idle");
    expect(music_get_position() == 0, "position 0 when idle");
    expect(music_get_play_time() == 0, "play time 0 when idle");
    expect(music_get_title() != NULL && strcmp(music_get_title(), "") == 0, "title empty");

    expect(music_render_open(not_a_module, sizeof not_a_module, SOURCE_MEMORY, 25) == 0,
           "64 zero bytes are no module");
    expect(strcmp(music_get_title(), "") == 0, "no title after a failed load");
    /* The text is only required to be non-empty; its wording is not fixed here. */
    expect(music_last_error_code() == VEX_ERROR_NOT_XM && music_last_error()[0] != 0,
           "the reason of a failed load");
    expect(music_last_error_code() == VEX_ERROR_NOT_XM, "and its code");
    expect(music_render_block(block, &info) == 0, "nothing to render");
    /* Called after a failed open, so closing must cope with nothing being open. */
    music_render_close();

    {
        MusicViewSong song;
        expect(music_view_open(not_a_module, sizeof not_a_module, SOURCE_MEMORY) == 0,
               "no view of a non-module");
        expect(music_view_song(&song) == 0, "no song in the view");
        music_view_close();
    }

    {
        /* Starts as NULL, so the check below shows that the failed load left no handle behind. */
        VexSong* song = NULL;
        expect(vex_song_load(not_a_module, sizeof not_a_module, &song) == VEX_ERROR_NOT_XM &&
                   song == NULL,
               "a handle load gives the code");
        expect(strcmp(vex_error_string(VEX_ERROR_NOT_XM), "not an XM module") == 0, "its words");
        /* Freeing NULL must do nothing; a crash here fails the test. */
        vex_song_free(NULL);
        vex_player_free(NULL);
    }

    /* Reduced to 1 because an exit status commonly keeps 8 bits: a count of 256 would read as
       success. */
    return failures ? 1 : 0;
}
