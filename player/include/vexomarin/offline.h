/* Kept for existing callers: offline rendering of one song at a time in 4096-byte blocks, the
 * blocks music_start would write into the device's ring, over the player handles of
 * <vexomarin/player.h>, which render any number of songs at any rate and are what new code uses:
 *
 *     music_render_open       vex_song_load_reported, vex_player_create, vex_player_set_volume
 *     music_render_block      vex_player_render_s16 (1024 frames), vex_player_stats
 *     music_render_set_trace  vex_player_set_trace
 *     music_render_close      vex_player_free, vex_song_free
 *     music_scan              vex_song_load, then vex_song_info (pass_frames, pass_rows,
 *                             pass_end, pass_loop_order, pass_loop_row)
 *
 * It runs on the caller's thread and starts none of its own; its song is its own, so it may run
 * beside music_start's playback.
 *
 *     MusicBlockInfo info;
 *     if (music_render_open(bytes, size, SOURCE_MEMORY | MUSIC_NO_LOOP, 25))
 *         while (music_render_block(block, &info)) write_somewhere(block,
 * MUSIC_RENDER_BLOCK_BYTES);
 */
#ifndef VEXOMARIN_OFFLINE_H
#define VEXOMARIN_OFFLINE_H

#include <stdint.h>

#include <vexomarin/music.h>  /* the source kinds and start flags */
#include <vexomarin/player.h> /* VEX_PASS_* */

#ifdef __cplusplus
extern "C" {
#endif

#define MUSIC_RENDER_BLOCK_FRAMES 1024u /* stereo frames per block */
#define MUSIC_RENDER_BLOCK_BYTES 4096u  /* signed 16-bit, left then right, host byte order */

/* What the player's statistics recorded for one rendered block. */
typedef struct MusicBlockInfo {
    uint32_t position;     /* order << 16 | row at the end of the block */
    uint32_t levels;       /* left << 16 | right: average output magnitudes of the block */
    uint32_t play_time_ms; /* milliseconds of song rendered, this block included */
    uint32_t frames;       /* frames of the block that belong to the song: all 1024, but fewer in
                              the last block of a MUSIC_ONE_PASS song, whose rest is silent */
} MusicBlockInfo;

/* Loads a song. source, length and flags as for music_start (source kind, MUSIC_NO_LOOP,
 * MUSIC_ONE_PASS, MUSIC_START_PAUSED: then every block is silent and the song never moves);
 * volume_level as for music_set_volume (0 silent .. 25 unity, larger = 25). Releases any song
 * loaded before. Returns 1 on success, 0 when the song does not load (the source cannot be read,
 * is NULL or is no module); music_last_error (<vexomarin/music.h>) then tells why. */
int music_render_open(const void* source, uint32_t length, uint32_t flags, uint32_t volume_level);

/* Renders the next block into out (MUSIC_RENDER_BLOCK_BYTES bytes) and, when info is not null,
 * fills in its statistics. Returns 1, or 0 when no song is loaded or the song has ended, and then
 * the song is released; 0 and nothing rendered for a NULL out. A MUSIC_NO_LOOP song ends at the row
 * tick of its last row: the block in which that comes is abandoned, not output. A MUSIC_ONE_PASS
 * song ends at the first frame of the row that would start a second pass: the block holding that
 * frame is output when any frame of it is the song's (info->frames says how many; the rest is
 * silence), and the next call returns 0. Cut at info->frames, the blocks are the looping song's
 * stream exactly. */
int music_render_block(void* out, MusicBlockInfo* info);

/* One channel's state right after its update on one tick: <vexomarin/player.h>'s. */
typedef VexTraceLine MusicTraceLine;
typedef VexTraceFunction MusicTraceFunction;

/* Calls function with every channel's line on every tick that music_render_block renders, in
 * the order they run: channel 0 first. Lines come as ticks run, so the last row of a
 * MUSIC_NO_LOOP song is traced although its block is not output. Call it after
 * music_render_open; NULL turns it off, and so does music_render_close. */
void music_render_set_trace(MusicTraceFunction function, void* user);

/* Releases the song, if one is loaded; music_render_block then returns 0. */
void music_render_close(void);

/* How a pass ends (MusicPass.end). */
#define MUSIC_PASS_ENDS VEX_PASS_ENDS           /* the song ends by itself */
#define MUSIC_PASS_GOES_BACK VEX_PASS_GOES_BACK /* goes back to loop_order, loop_row */
#define MUSIC_PASS_NO_END VEX_PASS_NO_END       /* no end within max_frames */
#define MUSIC_PASS_MAX_TICKS VEX_PASS_MAX_TICKS /* a scan counts no more ticks (see music_scan) */

/* One pass through a song, as MUSIC_ONE_PASS plays it (see <vexomarin/music.h>). */
typedef struct MusicPass {
    uint64_t frames;    /* its length in frames at 48000 per second: exactly the frames that the
                           MUSIC_ONE_PASS render holds (at most max_frames) */
    uint32_t rows;      /* rows played, the repeats of pattern loops included */
    uint32_t end;       /* MUSIC_PASS_ENDS, MUSIC_PASS_GOES_BACK or MUSIC_PASS_NO_END */
    int32_t loop_order; /* MUSIC_PASS_GOES_BACK: the order and row the song goes back to; */
    int32_t loop_row;   /* otherwise -1 */
} MusicPass;

/* Loads a song (source, length and the source kind in flags as for music_start; other bits are
 * ignored), runs its sequencer alone over one pass without mixing any sound, fills in *pass (when
 * pass is not NULL) and releases the song. Counting stops at max_frames (then end is
 * MUSIC_PASS_NO_END and frames is max_frames or a tick more), or after MUSIC_PASS_MAX_TICKS
 * ticks, nearly three times what an hour holds at the fastest tempo a tracker sets (255 BPM),
 * which only a header's tempo past that reaches (then end is MUSIC_PASS_NO_END and frames the
 * frames of those ticks). Returns 1, or 0 when the song does not load (music_last_error tells why).
 * A few microseconds to a few milliseconds for a whole song, most of it the load, which scans the
 * pass itself: a max_frames of an hour at 48000, or one the pass ends within, takes that scan, and
 * only another limit scans again. It loads a song of its own: neither music_start's nor one open
 * for music_render_block is touched. */
int music_scan(const void* source, uint32_t length, uint32_t flags, uint64_t max_frames,
               MusicPass* pass);

#ifdef __cplusplus
}
#endif

#endif
