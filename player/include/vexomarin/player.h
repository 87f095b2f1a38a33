/* Vexomarin module player, the core: songs and players as handles, pulled at the caller's own
 * rate. Nothing here opens a sound device or starts a thread; the caller renders as many frames
 * as it wants, whenever it wants (an audio callback, a game loop, an offline tool).
 *
 *     VexSong* song;
 *     VexPlayer* player;
 *     if (vex_song_load(bytes, size, &song) == VEX_OK &&
 *         vex_player_create(song, 44100, VEX_PLAY_ONE_PASS, &player) == VEX_OK) {
 *         float frames[2 * 512];
 *         size_t n;
 *         while ((n = vex_player_render_f32(player, frames, 512)) > 0) play(frames, n);
 *         vex_player_free(player);
 *     }
 *     vex_song_free(song);                         (accepts NULL)
 *
 * A song (VexSong) is a loaded module: immutable and shared by any number of players, each of
 * which holds it: vex_song_free may come before the players are freed, and the last of them
 * frees the song. A player (VexPlayer) is one playing instance of a song: its position, channels,
 * voices and gain. <vexomarin/music.h>'s ten operations are one default player on the sound
 * device, built on this.
 *
 * The real-time contract, marked beside each call:
 *   [allocates]  vex_song_load*, vex_song_free, vex_player_create and vex_player_free allocate
 *                (or free) and may read a file: call them outside an audio callback.
 *   [real-time]  every other call allocates nothing, takes no lock and does no I/O, so it may
 *                run inside an audio callback. vex_player_seek_ms runs the sequencer from the
 *                song's start up to the target without mixing: 1 to 6 ms per minute of song
 *                here, which a callback with a short buffer should not spend.
 *   Threads: different players may be used on different threads at once, also players of one
 *   song. One player is used by one thread at a time. A song's calls may be made from any
 *   thread, and so may the frees of a song and of its players.
 *
 * NULL: every call takes NULL for any pointer. A NULL song, source or path is
 * VEX_ERROR_NO_SONG, a NULL player or place for a result VEX_ERROR_ARGUMENT; the calls that
 * return no VexError then do nothing, render nothing or return 0, and the free calls accept it.
 * vex_player_seek_ms's landed_ms and vex_player_note_events's out may be NULL by design.
 *
 * Sound: interleaved stereo, left then right, natively mixed at the player's rate (8000 to
 * 192000 frames per second: tick lengths and pitches computed for that rate, no resampling). At
 * 48000 the 16-bit stream is the one the ten operations play and xmtool renders, bit for bit,
 * whatever the sizes of the calls.
 */
#ifndef VEXOMARIN_PLAYER_H
#define VEXOMARIN_PLAYER_H

#include <stddef.h>
#include <stdint.h>

#include <vexomarin/music_sync.h> /* MusicChannelState */

#ifdef __cplusplus
extern "C" {
#endif

/* Errors: every failing call returns one of these; vex_error_string names it. */
#define VEX_ERRORS(X)                                                                              \
    X(VEX_OK, 0, "no error")                                                                       \
    X(VEX_ERROR_ARGUMENT, 1, "invalid argument")                                                   \
    X(VEX_ERROR_NO_SONG, 2, "no song given")                                                       \
    X(VEX_ERROR_OUT_OF_MEMORY, 3, "out of memory")                                                 \
    X(VEX_ERROR_TOO_LARGE, 4, "larger than 256 MiB")                                               \
    X(VEX_ERROR_CANNOT_OPEN, 5, "cannot open the file")                                            \
    X(VEX_ERROR_NO_RESOURCE, 6, "no such resource")                                                \
    X(VEX_ERROR_NOT_XM, 7, "not an XM module")                                                     \
    X(VEX_ERROR_NO_PATTERNS, 8, "no patterns")                                                     \
    X(VEX_ERROR_SONG_LENGTH, 9, "song length outside 1 to 256")                                    \
    X(VEX_ERROR_CHANNELS, 10, "channel count outside 1 to 64")                                     \
    X(VEX_ERROR_PATTERN_ROWS, 11, "pattern rows outside 1 to 256")                                 \
    X(VEX_ERROR_SAMPLE_COUNT, 12, "more than 16 samples in an instrument")                         \
    X(VEX_ERROR_SAMPLE_HEADER, 13, "sample headers longer than 40 bytes")                          \
    X(VEX_ERROR_SAMPLE_LENGTH, 14, "a sample of 4194304 frames or more")                           \
    X(VEX_ERROR_RATE, 15, "rate outside 8000 to 192000")                                           \
    X(VEX_ERROR_ORDER, 16, "order past the end of the song")                                       \
    X(VEX_ERROR_ENDS_AT_ONCE, 17, "the song ends within the first 0.34 s")                         \
    X(VEX_ERROR_NO_DEVICE, 18, "no sound device")                                                  \
    X(VEX_ERROR_THREAD, 19, "cannot start the output thread")                                      \
    X(VEX_ERROR_VORBIS, 20, "a compressed sample that does not decode")                            \
    X(VEX_ERROR_ENDS_EARLY, 21, "the file ends early")                                             \
    X(VEX_ERROR_VERSION, 22, "an XM version other than 1.04")                                      \
    X(VEX_ERROR_FLAGS, 23, "flag bits this player does not know")

#define VEX_ERROR_ENUM_ENTRY(name, value, text) name = value,
typedef enum VexError { VEX_ERRORS(VEX_ERROR_ENUM_ENTRY) VEX_ERROR_COUNT } VexError;
#undef VEX_ERROR_ENUM_ENTRY

/* The error's name in a few words: "not an XM module". Never NULL; "unknown error" for a number
 * that is no VexError. */
const char* vex_error_string(int error);

typedef struct VexSong VexSong;
typedef struct VexPlayer VexPlayer;

/* [allocates] Loads an XM module from bytes (they need not outlive the call), or from a file, and
 * scans one pass of it for its length. On success *out is the song and the result VEX_OK;
 * otherwise *out is NULL and the result says why. */
int vex_song_load(const void* data, size_t bytes, VexSong** out);
int vex_song_load_file(const char* path, VexSong** out);

/* What a load tells besides its result, for a person: the loader's own words and the song's name
 * as far as it was read. */
typedef struct VexLoadReport {
    int error;        /* the result, as returned */
    char reason[128]; /* "" after a success; else where and why: "the file ends early in pattern
                         3", "cannot open a.xm: Permission denied", "not an XM module" */
    char title[24];   /* the song's name as far as it was read: also after a failure */
} VexLoadReport;
/* [allocates] vex_song_load and vex_song_load_file that also fill in *report (which may be NULL).
 */
int vex_song_load_reported(const void* data, size_t bytes, VexSong** out, VexLoadReport* report);
int vex_song_load_file_reported(const char* path, VexSong** out, VexLoadReport* report);
/* [allocates] Lets go of the song: it is freed now, or with the last of its players when some
 * are left (they play on). NULL is accepted. */
void vex_song_free(VexSong* song);

/* How one pass ends (VexSongInfo.pass_end). */
#define VEX_PASS_ENDS 0u      /* the last order's last row has played: the song ends by itself */
#define VEX_PASS_GOES_BACK 1u /* a jump or break goes back to pass_loop_order, pass_loop_row */
#define VEX_PASS_NO_END 2u    /* no end within an hour (pattern loops that never let go) */
/* A pass is followed for at most this many ticks: nearly three times what an hour holds at the
 * fastest tempo a tracker sets (255 BPM); only a header's tempo past that reaches it. */
#define VEX_PASS_MAX_TICKS 1048576u

/* A song's facts. Names hold the file's printable bytes: title and tracker without the spaces
 * that pad them, title_raw and tracker_raw as they stand (music_get_title's). */
typedef struct VexSongInfo {
    uint32_t channels;          /* 1..64 */
    uint32_t orders;            /* entries in the order list, 1..256 */
    uint32_t patterns;          /* with the blank ones added for orders naming a missing one */
    uint32_t instruments;       /* 0..255 */
    uint32_t speed;             /* ticks per row at the start */
    uint32_t bpm;               /* tempo at the start */
    uint32_t restart_position;  /* the order a looping song goes on at */
    uint32_t linear;            /* 1: linear frequencies, 0: Amiga periods */
    char title[24];             /* at most 20 printable characters */
    char tracker[24];           /* the tracker that wrote it, as the file says, at most 20 */
    uint64_t pass_frames;       /* one pass (as VEX_PLAY_ONE_PASS plays it) in frames at 48000 per
                                   second (vex_song_pass_frames: at any rate); 0 when it does not
                                   end within an hour or VEX_PASS_MAX_TICKS ticks */
    uint64_t pass_counted;      /* the frames the scan went through: pass_frames, or where it
                                   stopped in a pass without an end */
    uint32_t pass_rows;         /* rows the pass plays, the repeats of pattern loops included */
    uint32_t pass_end;          /* VEX_PASS_ENDS, VEX_PASS_GOES_BACK or VEX_PASS_NO_END */
    int32_t pass_loop_order;    /* VEX_PASS_GOES_BACK: the order and row it goes back to; */
    int32_t pass_loop_row;      /* otherwise -1 */
    const uint8_t* order_table; /* orders entries: the pattern of each order */
    char title_raw[24];
    char tracker_raw[24];
    uint32_t flags;   /* the header's flags word as the file has it (bit 0: linear) */
    uint32_t version; /* the header's format version word: 0x0104 for XM 1.04 */
} VexSongInfo;

/* [real-time] Fills in *out: VEX_OK, or VEX_ERROR_ARGUMENT for a NULL song or out. */
int vex_song_info(const VexSong* song, VexSongInfo* out);
/* One pass at rate frames per second (8000..192000), exactly the frames a VEX_PLAY_ONE_PASS
 * player at that rate renders; 0 when it has no end (as pass_frames) or for a NULL song or a
 * rate outside the limits. [real-time] at 48000; [allocates] at other rates, where the song's
 * sequencer runs over the pass (about what its load took). */
uint64_t vex_song_pass_frames(const VexSong* song, uint32_t rate);

/* What a view of the song reads, valid as long as the song: the pattern data, the instruments and
 * their samples as loaded. Each call fills in *out and returns VEX_OK, or VEX_ERROR_ARGUMENT for a
 * NULL song or out or an index the song lacks (instruments count from 0; a slot without a
 * sample too). [real-time] */
typedef struct VexCell {
    uint8_t note;          /* 0 none, 1..96 a note, 97 and above key-off */
    uint8_t instrument;    /* 0 none, 1..instruments */
    uint8_t volume_column; /* the volume-column byte */
    uint8_t effect;
    uint8_t param;
} VexCell;
typedef struct VexPattern {
    uint32_t rows;
    uint32_t packed_size; /* the file's; 0 for a pattern it left empty or lacks */
    /* rows x channels cells, row by row; NULL for an empty pattern, which plays rows on which
     * nothing happens. Cells with packed_size 0: a blank pattern for an order naming a missing one.
     */
    const VexCell* cells;
} VexPattern;
int vex_song_pattern(const VexSong* song, uint32_t pattern, VexPattern* out);

typedef struct VexInstrument {
    char name[24];                   /* at most 22 printable characters, padding trimmed */
    uint32_t samples;                /* samples in slots 0 .. samples - 1 */
    uint32_t fadeout;                /* the file's value doubled, 16 bits kept */
    uint32_t volume_envelope_flags;  /* 1 on, 2 sustain, 4 loop */
    uint32_t panning_envelope_flags; /* as the volume envelope's */
    const uint8_t* keymap;           /* the sample slot of each note 0..95 */
} VexInstrument;
int vex_song_instrument(const VexSong* song, uint32_t instrument, VexInstrument* out);

typedef struct VexSample {
    char name[24];   /* at most 22 printable characters, padding trimmed */
    uint32_t length; /* frames */
    uint32_t loop_start;
    uint32_t loop_length;
    uint32_t loop_type; /* 0 none, 1 forward, 2 ping-pong */
    uint32_t volume;    /* 0..64 */
    int32_t finetune;
    uint32_t panning;
    int32_t relative_note;
    uint32_t is_16bit;
    uint32_t packing; /* 0xAD: 4-bit delta packed in the file */
    /* length + 3 signed 16-bit frames as the mixer reads them: the guard frame and two spares */
    const int16_t* frames;
} VexSample;
int vex_song_sample(const VexSong* song, uint32_t instrument, uint32_t slot, VexSample* out);

/* [real-time] The names alone, as the records above give them: NULL for an instrument or slot
 * the song lacks. */
const char* vex_song_instrument_name(const VexSong* song, uint32_t instrument);
const char* vex_song_sample_name(const VexSong* song, uint32_t instrument, uint32_t sample);

/* Player flags: how the song ends. */
#define VEX_PLAY_LOOP 0u /* for ever: at the end of the order list it goes on at the restart */
#define VEX_PLAY_NO_LOOP                                                                           \
    8u                        /* as MUSIC_NO_LOOP: ends when the last row of the last order begins \
                               */
#define VEX_PLAY_ONE_PASS 32u /* as MUSIC_ONE_PASS: one pass through, as a listener means it */

/* [allocates] A player of the song at rate frames per second (8000..192000), from the song's start,
 * at full volume. On success *out is the player and the result VEX_OK; otherwise *out is NULL:
 * VEX_ERROR_RATE for a rate outside those limits, VEX_ERROR_FLAGS for a flag bit other than the
 * VEX_PLAY_ ones. */
int vex_player_create(const VexSong* song, uint32_t rate, uint32_t flags, VexPlayer** out);
/* [allocates] Frees the player, and its song if the song was freed and this was its last player.
 * NULL is accepted. */
void vex_player_free(VexPlayer* player);

/* [real-time] Renders up to frames stereo frames into out (2 x frames values). Returns the frames
 * rendered: all of them, or fewer when the song ends (then 0 on every later call). f32 is the
 * 16-bit value divided by 32768. NULL player or out renders nothing. */
size_t vex_player_render_s16(VexPlayer* player, int16_t* out, size_t frames);
size_t vex_player_render_f32(VexPlayer* player, float* out, size_t frames);

/* [real-time] Controls, heard from the next frame rendered. The volume (level 0 silent .. 25
 * unity, in 2 dB steps as music_set_volume; larger means 25) glides to its new value over 128
 * frames, or holds it from the first frame when set before any frame since the start or a seek
 * (so a render can begin at a level). */
void vex_player_set_volume(VexPlayer* player, uint32_t level);
/* Goes on at row 0 of this order at once (the voices sounding go on sounding, as at a position
 * jump); VEX_ERROR_ORDER for an order past the end of the order list. */
int vex_player_jump_to_order(VexPlayer* player, uint32_t order);
/* Goes to the start of the row playing at ms milliseconds into the song (the row at or before
 * that time, as it plays from the start), with everything a real play to there sets: tempo,
 * speed, global volume, every channel's memories and envelopes, the notes still sounding and
 * where their samples are. *landed_ms (when not NULL) gets the time of that row's start. From
 * there every frame and the end are those of a play from the start: a VEX_PLAY_NO_LOOP play ends
 * at the start of the 1024-frame block, counted from the song's start, in which its last row
 * begins. A time at or past that end, or a VEX_PLAY_ONE_PASS song's, lands at the end (nothing
 * more renders); a looping song is followed round its loop. */
int vex_player_seek_ms(VexPlayer* player, uint64_t ms, uint64_t* landed_ms);

/* [real-time] The getters. Frames rendered so far, since creation or the last seek (from the
 * landing point's time). */
uint64_t vex_player_frames(const VexPlayer* player);
/* order << 16 | row of the row playing at the last frame rendered; 0 before the first. */
uint32_t vex_player_position(const VexPlayer* player);
/* 1 once the song has ended (no more frames will render), else 0. */
int vex_player_ended(const VexPlayer* player);
/* Channel ch (0..channels - 1) as it stands after the last block mixed (up to 1023 frames ahead
 * of the last frame rendered): note_starts counts the notes started since creation, note_frame
 * is the frame (in vex_player_frames' count) the last of them starts at. VEX_OK, or
 * VEX_ERROR_ARGUMENT for a channel the song lacks. */
int vex_player_channel(const VexPlayer* player, uint32_t ch, MusicChannelState* out);

/* One note started during the last render call. */
typedef struct VexNoteEvent {
    uint32_t frame;      /* the frame of the last call at which it starts: 0..frames - 1 */
    uint32_t channel;    /* 0-based */
    uint32_t note;       /* 1..96 */
    uint32_t instrument; /* 1..128 */
} VexNoteEvent;

/* [real-time] Copies up to max of the last render call's note starts, in the order they start, and
 * returns how many there were (which may exceed max, and VEX_NOTE_EVENTS_KEPT, beyond which the
 * latest are not kept). */
#define VEX_NOTE_EVENTS_KEPT 1024u
size_t vex_player_note_events(const VexPlayer* player, VexNoteEvent* out, size_t max);

/* [real-time] What the player's statistics hold after the last render call, as the ten operations
 * record them for each block they play. */
typedef struct VexPlayStats {
    uint32_t position;     /* order << 16 | row where the sequencer stands: after the last tick
                              mixed, up to 1023 frames ahead of the last frame rendered */
    uint32_t play_time_ms; /* song mixed so far, each tick's piece counted in whole milliseconds
                              (so it runs slightly slow) */
    uint32_t left_sum;     /* the magnitudes of the last call's 16-bit samples, added up, */
    uint32_t right_sum;    /* left and right (a 1024-frame call: >> 10 is the mean) */
} VexPlayStats;
int vex_player_stats(const VexPlayer* player, VexPlayStats* out);

/* One channel's state right after its update on one tick, as xmtool render --trace prints it. */
typedef struct VexTraceLine {
    int32_t order;
    int32_t row;
    int32_t tick;
    uint32_t channel; /* 0-based */
    int32_t period;
    int32_t period_delta;
    int32_t volume;
    int32_t volume_delta;
    int32_t panning;
    uint32_t final_volume;  /* 0..127, as mixed */
    uint32_t final_pan;     /* 0..255, as mixed */
    uint32_t step_integer;  /* sample frames per output frame: integer part */
    uint32_t step_fraction; /* and the fraction, in units of 2^-32 */
} VexTraceLine;
typedef void (*VexTraceFunction)(const VexTraceLine* line, void* user);
/* [real-time] From now on calls function with every channel's line on every tick the player
 * runs, channel 0 first, on the thread that renders. Ticks run as blocks are mixed (up to 1023
 * frames ahead of the frames rendered), so the last row of a VEX_PLAY_NO_LOOP song is traced
 * although it is not heard. NULL turns it off. */
void vex_player_set_trace(VexPlayer* player, VexTraceFunction function, void* user);

#ifdef __cplusplus
}
#endif

#endif
