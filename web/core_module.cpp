// vex-core.wasm is the player core and nothing else: songs and players as handles
// (<vexomarin/player.h>) and the song view (<vexomarin/song_view.h>), called from vex-core.js.
// An executable needs a source file of its own; this is it.
