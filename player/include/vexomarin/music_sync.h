/* Vexomarin module player: what the player can tell beside the ten operations of music.h.
 * Application thread only, like those.
 */
#ifndef VEXOMARIN_MUSIC_SYNC_H
#define VEXOMARIN_MUSIC_SYNC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Why the last music_start, music_render_open or music_view_open failed, in a few words a user
 * can act on: "cannot open song.xm: No such file or directory", "not an XM module", "more than
 * 16 samples in instrument 3", "larger than 256 MiB", "no sound device", ... "" after a success
 * and before the first start. In the player's own storage, overwritten by the next of those
 * calls; never NULL. The player itself still prints nothing. */
const char* music_last_error(void);

#ifdef __cplusplus
}
#endif

#endif
