// Releasing the song of the ten operations: its player and song handles, the block statistics
// and the title; no device is involved. Shared by music_stop, a failed start and a song that
// ends on the output thread. The callers can meet (the song ends while the application stops
// it), so the steps run under one mutex and each handle is released once.
#pragma once

namespace vex {

// Frees the player and the song, zeroes the statistics and write_block, empties the title. On
// the output thread the title is left to the application thread (out_take_stale_title).
void song_release();
// Application thread: empties the title that a song which ended by itself left behind.
void out_take_stale_title();

} // namespace vex
