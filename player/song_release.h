// music_stop's body: ends the output thread (joining one that ended by itself too), then
// releases device, heap and statistics. Application thread only.
#pragma once

namespace vex {

void player_release();
// Called first on the output thread: a release there leaves the title to the application thread.
void out_mark_output_thread();
// Application thread: empties the title that a song which ended by itself left behind.
void out_take_stale_title();

} // namespace vex
