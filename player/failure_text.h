// What a program tuned for size leaves out of the player. The words of a failure are for
// programs that tell a user why; one that never asks (the intro) builds with
// VEX_PLAYER_NO_FAILURE_TEXTS: failures keep their VexError code and their words are "", so
// neither the words nor their formatting are linked in.
#pragma once

#if defined(VEX_PLAYER_NO_FAILURE_TEXTS)
#define VEX_FAILURE_TEXT(text) ""
#else
#define VEX_FAILURE_TEXT(text) text
#endif

namespace vex {

#if defined(VEX_PLAYER_NO_FAILURE_TEXTS)
constexpr bool FAILURE_TEXTS = false;
#else
constexpr bool FAILURE_TEXTS = true;
#endif

// OXM samples (Ogg Vorbis) need a decoder of some size; a program that plays only its own XM
// songs builds with VEX_PLAYER_NO_OXM, and such samples are refused.
#if defined(VEX_PLAYER_NO_OXM)
constexpr bool OXM_SAMPLES = false;
#else
constexpr bool OXM_SAMPLES = true;
#endif

// A program that loads its songs from memory only (the intro: its song is linked in) builds with
// VEX_PLAYER_MEMORY_ONLY: the file and resource sources are left out, and a start from either
// fails as one from a missing resource does.
#if defined(VEX_PLAYER_MEMORY_ONLY)
constexpr bool FILE_AND_RESOURCE_SOURCES = false;
#else
constexpr bool FILE_AND_RESOURCE_SOURCES = true;
#endif

} // namespace vex
