/* Vexomarin module player: plays an XM song on the sound device from its own output thread.
 *
 * All operations are called from one application thread. music_start loads the whole song and
 * renders the first 16 blocks (about 0.34 s) before it returns; afterwards the output thread keeps
 * up to 15 blocks ahead of the device. The player never prints; failures are reported by a null
 * result only. Getters return 0 (and the title "") while no song is loaded.
 */
#ifndef VEXOMARIN_MUSIC_H
#define VEXOMARIN_MUSIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Start flags: the source kind (bit 0 wins over bit 1) and playback options. */
#define SOURCE_RESOURCE 0u     /* source: resource name or id; length: module handle, 0 = program */
#define SOURCE_MEMORY 1u       /* source: the module's bytes; length: their count */
#define SOURCE_FILE 2u         /* source: a file name; length unused */
#define MUSIC_NO_LOOP 8u       /* stop at the end of the song instead of looping */
#define MUSIC_START_PAUSED 16u /* start paused: silence until music_resume */

/* Stops any song, loads this one and starts it. Returns the address of the player's device
 * handle on success, NULL on failure (bad song, unreadable source, no sound device). */
void* music_start(const void* source, uint32_t length, uint32_t flags);
/* Stops playback and releases thread, device and song. Does nothing when idle. */
void music_stop(void);
void music_pause(void);
void music_resume(void);
/* Levels of the block just heard: left average in the high 16 bits, right in the low 16. */
uint32_t music_get_levels(void);
/* Order index in the high 16 bits, row in the low 16 bits, of the block being heard. */
uint32_t music_get_position(void);
/* Milliseconds of song rendered so far. */
uint32_t music_get_play_time(void);
/* The song's title, at most 20 printable characters; "" when idle. */
const char* music_get_title(void);
/* Continues at row 0 of this order (0 when past the end) from the next row on. */
void music_jump_to_order(uint32_t order);
/* Master volume level 0 (silent) .. 25 (unity) in 2 dB steps; larger values mean 25. */
void music_set_volume(uint32_t level);

#ifdef __cplusplus
}
#endif

#endif
