// Playback's own steps beside the ten operations (lifecycle.cpp): the parts that own the sound
// device and the output thread. Application thread only.
#pragma once

namespace vex {

// music_stop's body: ends the output thread (joining one that ended by itself too), closes the
// device and releases the song.
void player_release();
// Closes the sound device, if one is open. Also called by the output thread at a song's end.
void out_close_device();
// True while a started song plays (for tests that wait for a no-loop song to end).
bool player_song_active();

} // namespace vex
