// What a program tuned for size (the intro) may leave out of the player, by defining:
//   VEX_PLAYER_NO_FAILURE_TEXTS  failures keep their VexError code and their words are "", so
//                                neither the words nor their formatting are linked in
//   VEX_PLAYER_NO_OXM            OXM samples (Ogg Vorbis) are refused instead of decoded
//   VEX_PLAYER_NO_NAMES          instrument, sample and tracker names read as "" (the title stays)
//   VEX_PLAYER_NO_FAST_PATHS     the shortcuts that give the same results faster are left out:
//                                the voice-step cache, the division-free span length
//   VEX_PLAYER_MEMORY_ONLY       songs load from memory only: the file and resource sources are
//                                left out, and a start from either fails as one from a missing
//                                resource does
//   VEX_PLAYER_NO_LOW_LATENCY    MUSIC_LOW_LATENCY is ignored: the ring always plays, and the
//                                device's pull and the records of pieces are left out
//   VEX_PLAYER_NO_NOTE_EVENTS    the ten operations' player is not watched: music_get_channel's
//                                note_starts and note_frame stay 0
// Each is a constant below, tested with if constexpr, so that every build compiles the same code.
// One option is not: VEX_MIX_SCALAR_ONLY (engine/simd.h) leaves the vector kernels out, which
// must not even be compiled where the instruction sets are missing.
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

#if defined(VEX_PLAYER_NO_OXM)
constexpr bool OXM_SAMPLES = false;
#else
constexpr bool OXM_SAMPLES = true;
#endif

#if defined(VEX_PLAYER_NO_FAST_PATHS)
constexpr bool FAST_PATHS = false;
#else
constexpr bool FAST_PATHS = true;
#endif

#if defined(VEX_PLAYER_NO_NAMES)
constexpr bool NAMES = false;
#else
constexpr bool NAMES = true;
#endif

#if defined(VEX_PLAYER_MEMORY_ONLY)
constexpr bool FILE_AND_RESOURCE_SOURCES = false;
#else
constexpr bool FILE_AND_RESOURCE_SOURCES = true;
#endif

#if defined(VEX_PLAYER_NO_LOW_LATENCY)
constexpr bool LOW_LATENCY = false;
#else
constexpr bool LOW_LATENCY = true;
#endif

#if defined(VEX_PLAYER_NO_NOTE_EVENTS)
constexpr bool NOTE_EVENTS = false;
#else
constexpr bool NOTE_EVENTS = true;
#endif

} // namespace vex
