// Loading a song handle from any source kind, for vex_song_load* and the ten operations.
#pragma once

#include "player/song/module.h"

#include <cstdint>

struct VexSong;

namespace vex {

struct LoadFailure;

// Loads from source, length and the source kind of flags as music_start takes them, then scans
// one pass for its length. *out is the song, or null and failure says why.
int song_load_source(const void* source, uint32_t length, uint32_t flags, VexSong** out,
                     LoadFailure& failure);

// A player holds its song: the song is freed when the last of its handle and its players lets
// go, from whichever thread that happens on.
void song_hold(const VexSong& song);
void song_release(const VexSong& song);

// Counts the pass at rate frames per second. False when the player cannot be allocated.
bool song_scan_pass(const VexSong& song, uint32_t rate, uint64_t max_frames, PassScan& out);
// The pass at 48000 frames per second within max_frames: the load's own scan where that holds
// the answer, a new one where the limit cuts the pass shorter or lets it run longer.
bool song_pass_within(const VexSong& song, uint64_t max_frames, PassScan& out);

} // namespace vex
