// The song heap: zero-filled blocks for one loaded song, released whole. At most
// SONG_HEAP_LIMIT bytes per song, so a small file cannot claim gigabytes.
#pragma once

#include <cstddef>

namespace vex {

struct SongHeap;

constexpr size_t SONG_HEAP_LIMIT = size_t{256} << 20;

SongHeap* heap_create();                        // null when it cannot be created
void* heap_alloc(SongHeap* heap, size_t bytes); // zero-filled; null past the limit or out of memory
void heap_destroy(SongHeap* heap);              // frees every block at once
size_t heap_bytes_used(const SongHeap* heap);

} // namespace vex
