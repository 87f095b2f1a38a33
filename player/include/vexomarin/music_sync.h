/* Vexomarin module player: what the player can tell beside the ten operations of music.h, for
 * programs that move with the music. Application thread only, like those.
 *
 * The getters here go by what the listener hears now, not by what has been rendered (up to
 * 0.34 s ahead, and more that the sound server holds): the frames heard so far, and each channel
 * in the block being heard with the notes heard on it. They read words the rendering thread
 * publishes with every block and the device's clock, take no lock and allocate nothing, so a
 * frame loop may call them as often as it likes:
 *
 *     uint32_t hits = 0;
 *     while (music_is_playing()) {
 *         MusicChannelState kick;
 *         if (music_get_channel(0, &kick) && kick.note_starts != hits) {
 *             hits = kick.note_starts;
 *             flash();
 *         }
 *         draw(music_get_heard_frames() / (double)MUSIC_FRAMES_PER_SECOND);
 *     }
 */
#ifndef VEXOMARIN_MUSIC_SYNC_H
#define VEXOMARIN_MUSIC_SYNC_H

#include <stdint.h>

#include <vexomarin/music.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MUSIC_FRAMES_PER_SECOND 48000u
#define MUSIC_NOTE_KEY_OFF 97u /* MusicChannelState.note after a key off */

/* Frames of the song the listener has heard since the start, on the listener's time: the
 * device's clock with the latency after the device taken off (the sound server's and its sink's,
 * as PulseAudio reports them; waveOut's position is taken as the speaker's), carried on between
 * the device's readings by the monotonic clock at the pace the device is measured to play at, so
 * that it moves smoothly from one call to the next and never goes back. It is exact to what the
 * backend reports: through PulseAudio its median offset from what the sink plays was +0.07 to
 * +0.6 ms in bench_heard_clock's runs against a recording of the sink, at most 2.6 ms ahead and,
 * with every core busy, 4.4 ms (README: the figures); through SDL, which
 * reports no latency, its buffers are taken as the latency. Stands still while paused (the
 * silence of a pause is not song) once the sound rendered before the pause has been heard. 0 when
 * idle. */
uint64_t music_get_heard_frames(void);

/* 1 once the sound device has stopped taking sound for good while a song plays: its sound server
 * ended, or the device was unplugged. The song then goes on standing where the device left it
 * (music_is_playing stays 1) until music_stop. waveOut has no word for it: there the device is
 * lost once its position has stood still for the ring's 0.34 s and a second more while it plays
 * (a pause plays silence, which moves it), as seen by these calls: asked ten times a second or
 * more, it tells then; asked seldom, later. 0 when idle, and always in the browser. */
int music_device_lost(void);

/* One channel in the block being heard: its sound at the end of that block, its notes as far as
 * they have been heard. */
typedef struct MusicChannelState {
    uint32_t note;        /* the last note started: 1..96, MUSIC_NOTE_KEY_OFF, 0 none yet */
    uint32_t instrument;  /* its instrument, 1..128; 0 none yet */
    uint32_t volume;      /* the final volume as mixed, 0..127 */
    uint32_t panning;     /* the final panning as mixed, 0 left .. 255 right */
    uint32_t level;       /* the channel's average output magnitude in the block, 0..32767 (an
                             estimate; in the units of music_get_levels) */
    uint32_t note_starts; /* notes started on the channel since the start that the listener has
                             heard begin: it grows by one with every note, on the frame the note
                             is heard (two between two calls count two) */
    uint64_t note_frame;  /* the frame, in music_get_heard_frames' count, at which the last of
                             those notes starts; 0 before the first */
} MusicChannelState;

/* Fills in *out for channel 0 .. channels - 1 and returns 1; returns 0 (out untouched) for a
 * channel the song lacks, a null out, or when idle. */
int music_get_channel(uint32_t channel, MusicChannelState* out);

/* The facts of the song playing. */
typedef struct MusicSongInfo {
    uint32_t channels;
    uint32_t orders;   /* entries in the order list */
    uint32_t patterns; /* with the blank ones added for orders naming a missing pattern */
    uint32_t instruments;
    uint32_t speed; /* ticks per row at the start */
    uint32_t bpm;   /* tempo at the start */
    uint32_t restart_position;
    uint64_t pass_frames; /* one pass of the song in frames; 0 when it is not known */
} MusicSongInfo;

/* Fills in *out and returns 1 while a song plays; returns 0 (out untouched) when idle. */
int music_get_song_info(MusicSongInfo* out);

/* 1 from a successful music_start until the song has ended or was stopped, paused or not; 0
 * otherwise. */
int music_is_playing(void);

/* music_last_error and music_last_error_code are declared in <vexomarin/music.h>. */

#ifdef __cplusplus
}
#endif

#endif
