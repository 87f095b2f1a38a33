/* Kept for existing callers: a read-only view of one song at a time, over the song handles of
 * <vexomarin/player.h>, which read any number of songs and are what new code uses:
 *
 *     music_view_open         vex_song_load_reported / vex_song_load_file_reported
 *     music_view_title        VexSongInfo.title_raw (vex_song_info), VexLoadReport.title
 *     music_view_song         vex_song_info
 *     music_view_pattern      vex_song_pattern
 *     music_view_instrument   vex_song_instrument
 *     music_view_sample       vex_song_sample
 *     music_view_close        vex_song_free
 *
 * The view's song is its own: it neither touches nor is touched by the one music_start plays,
 * nor offline.h's. Every pointer it hands out stays valid until music_view_close.
 *
 *     MusicViewSong song;
 *     if (music_view_open(bytes, size, SOURCE_MEMORY) && music_view_song(&song))
 *         printf("%u channels\n", song.channel_count);
 *     music_view_close();
 */
#ifndef VEXOMARIN_SONG_VIEW_H
#define VEXOMARIN_SONG_VIEW_H

#include <stdint.h>

#include <vexomarin/music.h> /* the source kinds and start flags */

#ifdef __cplusplus
extern "C" {
#endif

#define MUSIC_VIEW_CELL_BYTES 5u         /* note, instrument, volume column, effect, parameter */
#define MUSIC_VIEW_SAMPLE_SLOTS 16u      /* sample slots per instrument */
#define MUSIC_VIEW_SPARE_FRAMES 3u       /* frames after a sample's last: guard frame, two spares */
#define MUSIC_VIEW_LINEAR_FREQUENCIES 1u /* in MusicViewSong.flags */

/* The file header's fields, with the counts the player uses. */
typedef struct MusicViewSong {
    uint32_t channel_count; /* 1..64 */
    uint32_t song_length;   /* orders, 1..256 */
    uint32_t restart_position;
    uint32_t pattern_count;    /* the file's, plus blank ones for orders naming a missing one */
    uint32_t instrument_count; /* 0..255 */
    uint32_t flags;            /* MUSIC_VIEW_LINEAR_FREQUENCIES */
    uint32_t default_speed;
    uint32_t default_bpm;
    const uint8_t* orders; /* song_length pattern numbers */
} MusicViewSong;

typedef struct MusicViewPattern {
    uint32_t row_count;
    uint32_t packed_size; /* 0 for a pattern the file left empty or lacks */
    /* row_count x channel_count cells of MUSIC_VIEW_CELL_BYTES, row by row; NULL for an empty
     * pattern. A pattern with cells and packed_size 0 is a blank one added for a missing one. */
    const uint8_t* cells;
} MusicViewPattern;

typedef struct MusicViewInstrument {
    uint32_t sample_count;           /* samples in slots 0 .. sample_count - 1 */
    uint32_t fadeout;                /* the file's value doubled, 16 bits kept */
    uint32_t volume_envelope_flags;  /* 1 on, 2 sustain, 4 loop */
    uint32_t panning_envelope_flags; /* as the volume envelope's */
} MusicViewInstrument;

typedef struct MusicViewSample {
    uint32_t length; /* frames */
    uint32_t loop_start;
    uint32_t loop_length;
    uint32_t loop_type; /* 0 none, 1 forward, 2 ping-pong */
    uint32_t volume;
    int32_t finetune;
    uint32_t panning;
    int32_t relative_note;
    uint32_t is_16bit;
    uint32_t packing; /* 0xAD: 4-bit delta packed */
    /* length + MUSIC_VIEW_SPARE_FRAMES signed 16-bit frames, as the mixer reads them */
    const int16_t* frames;
} MusicViewSample;

/* Loads a song as music_render_open does (source, length and flags as for music_start; the
 * options are ignored) and releases any song loaded before. Returns 1, or 0 when it does not
 * load (a NULL source too): music_last_error (<vexomarin/music.h>) tells why, and
 * music_view_title still gives the name as far as it was read. */
int music_view_open(const void* source, uint32_t length, uint32_t flags);

/* The song's name as the loader read it: at most 20 printable characters; "" when none. */
const char* music_view_title(void);

/* Each fills in *out and returns 1, or returns 0 when no song is open, out is NULL or the index
 * is out of range (an instrument index counts from 0; a slot without a sample gives 0 too). */
int music_view_song(MusicViewSong* out);
int music_view_pattern(uint32_t pattern, MusicViewPattern* out);
int music_view_instrument(uint32_t instrument, MusicViewInstrument* out);
int music_view_sample(uint32_t instrument, uint32_t slot, MusicViewSample* out);

/* Releases the song and empties the title. */
void music_view_close(void);

#ifdef __cplusplus
}
#endif

#endif
