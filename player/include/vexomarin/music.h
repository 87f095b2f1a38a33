/* Vexomarin module player: plays one XM song at a time on the default sound output, from an
 * output thread of its own.
 *
 * What it does: loads a song from memory, a file or a raw-data resource into a private heap,
 * renders it as 48000 Hz, 16-bit stereo sound and keeps the sound device fed until the song is
 * stopped or, with MUSIC_NO_LOOP, ends. What it does not do: play two songs at once, mix other
 * sound in, seek other than by order, or print anything (why a start failed is
 * music_last_error's, below). For all of those, <vexomarin/player.h> has song and player handles
 * that a program renders itself, at any rate; these ten operations are one such player on the
 * sound device.
 *
 * Threads: call every operation from one application thread (they are not safe against each
 * other; only a music_start or music_stop made from a second thread while one runs is made to
 * wait for it, so that such a mistake costs the first song, not the player's memory).
 * music_start loads the whole song and renders the first 16 blocks, about 0.34 s of sound, on
 * the calling thread before it returns; then the output thread keeps that ring of 16 blocks
 * filled behind the block the device plays. The sound already rendered, up to 0.34 s, plays
 * before a pause, resume, jump or volume change is heard (MUSIC_LOW_LATENCY, below, makes it
 * 30 ms at most). The output thread and the device's audio thread run at real-time priority
 * where the system grants it (as root, or within RLIMIT_RTPRIO), else as they are. The getters
 * read single words the output thread writes, so they are cheap to call often and may be one
 * block (21 ms) old.
 *
 * Signals: the player takes none. It installs no signal handler, and tells SDL not to install
 * its own before it starts SDL's audio (SDL_HINT_NO_SIGNAL_HANDLERS, at SDL's lowest priority,
 * so a program's own setting of it wins), so Ctrl-C and SIGTERM do what the program has them do
 * while a song plays. Neither the Windows (waveOut) nor the browser device handles a signal.
 *
 * Failures: music_start returns NULL and releases all it took. Idle (before the first start,
 * after music_stop, after a failed start and after a MUSIC_NO_LOOP song has ended), the three
 * statistics getters return 0 and the title is "".
 *
 *     if (music_start("song.xm", 0, SOURCE_FILE | MUSIC_NO_LOOP))
 *         while (music_get_play_time() != 0) sleep_a_little();   // ends with the song
 *     music_stop();
 *
 * Link with vexomarin-player (pkg-config vexomarin-player, or CMake's find_package(VexomarinPlayer)
 * and Vexomarin::player). C and C++.
 */
#ifndef VEXOMARIN_MUSIC_H
#define VEXOMARIN_MUSIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start flags, the third argument of music_start: one source kind (SOURCE_MEMORY wins when
 * SOURCE_FILE is set too) and any of the options. Other bits are ignored. */
#define SOURCE_RESOURCE 0u     /* source: resource name or id; length: module handle, 0 = program */
#define SOURCE_MEMORY 1u       /* source: the module's bytes; length: their count */
#define SOURCE_FILE 2u         /* source: a file name; length unused */
#define MUSIC_LOOP 0u          /* the default: at the end of the song go on at its restart */
#define MUSIC_NO_LOOP 8u       /* stop at the end of the song instead of looping */
#define MUSIC_START_PAUSED 16u /* start paused: silence until music_resume */
#define MUSIC_ONE_PASS 32u     /* stop after one pass: see below */
#define MUSIC_LOW_LATENCY 64u  /* controls heard within 30 ms: see below */

/* The source kinds under names of their own, for programs that keep SOURCE_ free. */
#define MUSIC_SOURCE_RESOURCE SOURCE_RESOURCE
#define MUSIC_SOURCE_MEMORY SOURCE_MEMORY
#define MUSIC_SOURCE_FILE SOURCE_FILE

/* MUSIC_ONE_PASS plays the song once through as a listener means it: through its last row, heard
 * in full, up to the first moment it would go back to a row it has already played, which is the
 * advance past the last order (to the restart position) or a jump or break to a row already
 * played. Rows that a pattern loop (E6y) or a pattern delay (EEy) repeats belong to the pass. The
 * sound is the looping song's, cut at the first frame of the row that would repeat. A song whose
 * pattern loops never let it go on plays until stopped. music_jump_to_order starts a new pass
 * from the order it goes to. With MUSIC_NO_LOOP too, whichever end comes first ends the song.
 * MUSIC_NO_LOOP alone stops when the last row of the last order begins (that row unheard) and
 * never ends a song that jumps back. Without either, the song loops for ever.
 *
 * At the end of a song (MUSIC_NO_LOOP or MUSIC_ONE_PASS) the sound already queued plays out: the
 * player counts as playing (music_get_play_time above 0) until the listener has heard the last
 * block that holds sound (by the heard clock of music_sync.h), about 0.36 s after the end was
 * rendered (the ring and what the sound server holds), plus what a device that cannot tell its
 * latency may still hold (waveOut under Wine: 0.13 s), and is idle from then on. A music_stop in
 * that time stops at once.
 *
 * MUSIC_LOW_LATENCY is for programs whose controls must be heard at once, a game's pause menu:
 * where the sound device has an audio thread of its own (PulseAudio and SDL on Linux), that
 * thread renders each piece it plays straight from the song as it asks for it, with the least
 * buffering the sound server keeps fed (25 ms), so that music_pause, music_resume,
 * music_set_volume and music_jump_to_order are heard within 30 ms. Then there is no ring and no
 * pre-render: music_start returns once the device plays, a no-loop song that ends at once is no
 * failure, a jump goes to its order at once (not at the next row) and the volume glides over 128
 * frames. The getters and music_sync.h work as without it. On waveOut and in a browser, whose
 * devices play the ring, the flag changes nothing. Without it (the default) the ring of 16
 * blocks stands between a control and the listener, 0.34 s, and the sound server holds 60 ms
 * more, which rides out a loaded machine's late wake-ups. */

/* Stops any song, loads this one and starts it. source and length by the source kind above:
 * SOURCE_MEMORY reads length bytes at source (they need not outlive the call); SOURCE_FILE opens
 * the file named by the zero-terminated string source; SOURCE_RESOURCE finds a raw-data resource
 * of the program (on Windows; elsewhere only resources the program registered with the player
 * are found, and this interface has no call to register one). Blocks for the load (which also
 * measures a pass for music_get_song_info) and the first 0.34 s of rendering.
 * Returns the address of the player's device handle on success (for nothing but a test against
 * NULL), NULL when the song does not load, the source cannot be read, no sound device opens, or
 * a MUSIC_NO_LOOP song ends within its first 0.34 s. A NULL source only stops and returns NULL. */
void* music_start(const void* source, uint32_t length, uint32_t flags);

/* Stops playback: waits for the output thread to end (at most one 5 ms poll), closes the sound
 * device, dropping what it and the sound server still hold, and frees the song. Does nothing when
 * idle. Closing the device is the cost: a few milliseconds through PulseAudio, about 25 ms through
 * SDL (which waits for its audio thread), so an intro or a game should not call it inside a frame
 * it needs on time. Also call it after a MUSIC_NO_LOOP song has ended by
 * itself: it reclaims the thread that song left behind. */
void music_stop(void);

/* Pause: the blocks rendered from now on are silent and the song stands still (its position and
 * play time do not move). Resume: it goes on where it stood. Either one while idle is forgotten
 * at the next start, which takes MUSIC_START_PAUSED instead. */
void music_pause(void);
void music_resume(void);

/* Levels of the block being heard: the left channel's average magnitude in the high 16 bits, the
 * right's in the low 16 bits, each 0..32767, after the master volume. 0 when idle. */
uint32_t music_get_levels(void);

/* Position of the block being heard: order index in the high 16 bits, row in the low 16 bits.
 * 0 when idle, and also at order 0, row 0. */
uint32_t music_get_position(void);

/* Milliseconds of song rendered so far, which runs up to 0.34 s ahead of what is heard and does
 * not move while paused. 0 when idle; above 0 from a start that is not paused on. So with
 * MUSIC_NO_LOOP, its return to 0 tells that the song has ended.
 * It is a count, not a clock: each stretch of rendering between two ticks adds its whole
 * milliseconds and drops the rest, so it falls behind the song by 3 to 6 % (more at fast tempos).
 * To follow the music as it is heard, use <vexomarin/music_sync.h>. */
uint32_t music_get_play_time(void);

/* The song's title: at most 20 printable characters, zero-terminated, in the player's own
 * storage. "" when idle. Copy it right after music_start: the next start or stop overwrites it,
 * and the output thread empties it when a MUSIC_NO_LOOP song ends. Never NULL. */
const char* music_get_title(void);

/* Continues the song at row 0 of this order from the next row on; only the low 16 bits count,
 * and an order past the end of the song's order list means order 0. No effect when idle. */
void music_jump_to_order(uint32_t order);

/* Master volume: level 0 (silent) .. 25 (unity, the default) in 2 dB steps; larger values mean
 * 25. Takes effect with the next block rendered. May be called at any time, also before the
 * first start; the level is kept across starts and stops. */
void music_set_volume(uint32_t level);

/* Why the last music_start, music_render_open, music_scan or music_view_open failed, in a few
 * words a user can act on: "cannot open song.xm: No such file or directory", "not an XM module",
 * "the file ends early in pattern 3", "more than 16 samples in instrument 3", "no sound device",
 * ... "" after a success and before the first start. In the player's own storage, overwritten by
 * the next of those calls; never NULL. The player itself still prints nothing. */
const char* music_last_error(void);
/* The same failure as a VexError (<vexomarin/player.h>): VEX_OK (0) after a success. Programs
 * compare this, not the words. */
int music_last_error_code(void);

#ifdef __cplusplus
}
#endif

#endif
