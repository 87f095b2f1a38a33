// Loading a song the way music_start does, without a device or a thread: shared by music_start,
// xmtool and the tests. Runs on the caller's thread; the song lands in the usual singletons
// (g_module, g_song, title) with its blocks in g_player.heap. Never while a song plays: the
// output thread owns those records then.
#pragma once

#include <cstdint>

namespace vex {

// Releases any song still loaded, creates g_player.heap, sets up the source from the three
// music_start arguments, loads, and closes the source. On failure the heap is destroyed and
// g_player.heap is null; title keeps what the loader set.
bool song_load(const void* source, uint32_t length, uint32_t flags);
// Destroys the song's heap (if any) and empties title (its first four bytes zeroed).
void song_release();

} // namespace vex
