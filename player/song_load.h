// Loading a song the way music_start does, without a device or a thread: shared by music_start,
// the offline interface and the tests. Runs on the caller's thread; the song lands in the usual
// singletons (g_module, g_song, title) with its blocks in g_player.heap, ready to play from its
// start. Never while a song plays: the output thread owns those records then.
#pragma once

#include <cstdint>

namespace vex {

// Releases any song still loaded (song_release), creates g_player.heap, sets up the source from
// the three music_start arguments, loads, closes the source and readies the song state
// (seq_start_song). On failure the heap is destroyed, g_player.heap is null, the last error
// says why, and title keeps what the loader set. The last error is "" after a success.
bool song_load(const void* source, uint32_t length, uint32_t flags);

} // namespace vex
