// The song heap: an arena of zero-filled chunks, freed all at once. Small blocks share 64 KiB
// chunks; large ones (samples) get a chunk of their own, so nothing is copied or reallocated.
#include "player/song/heap.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace vex {

namespace {

constexpr size_t ALIGNMENT = 16;
constexpr size_t CHUNK_BYTES = size_t{64} << 10;
constexpr size_t LARGE_BYTES = CHUNK_BYTES / 4; // at least this much: a chunk of its own

struct alignas(ALIGNMENT) Chunk {
    Chunk* next;
    size_t capacity; // bytes after the header
    size_t used;
    void* memory; // what calloc returned, for free
};

Chunk* new_chunk(size_t capacity) {
    // calloc promises only the fundamental alignment, 8 bytes on 32-bit Windows.
    void* memory = std::calloc(1, sizeof(Chunk) + capacity + ALIGNMENT - 1);
    if (!memory) return nullptr;
    const uintptr_t start =
        (reinterpret_cast<uintptr_t>(memory) + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    return new (reinterpret_cast<void*>(start)) Chunk{nullptr, capacity, 0, memory};
}

uint8_t* payload(Chunk* chunk) {
    return reinterpret_cast<uint8_t*>(chunk + 1);
}

} // namespace

struct SongHeap {
    Chunk* large;   // chunks of one block each
    Chunk* current; // the chunk small blocks come from; older ones follow it
    size_t used;    // bytes handed out, rounded up to the alignment
};

SongHeap* heap_create() {
    void* memory = std::calloc(1, sizeof(SongHeap));
    return memory ? new (memory) SongHeap{} : nullptr;
}

void* heap_alloc(SongHeap* heap, size_t bytes) {
    if (!heap || bytes > SONG_HEAP_LIMIT) return nullptr;
    const size_t rounded = (bytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    if (rounded > SONG_HEAP_LIMIT - heap->used) return nullptr;
    if (rounded >= LARGE_BYTES) {
        Chunk* chunk = new_chunk(rounded);
        if (!chunk) return nullptr;
        chunk->next = heap->large;
        heap->large = chunk;
        heap->used += rounded;
        return payload(chunk);
    }
    Chunk* chunk = heap->current;
    if (!chunk || chunk->capacity - chunk->used < rounded) {
        chunk = new_chunk(CHUNK_BYTES);
        if (!chunk) return nullptr;
        chunk->next = heap->current;
        heap->current = chunk;
    }
    void* block = payload(chunk) + chunk->used;
    chunk->used += rounded;
    heap->used += rounded;
    return block;
}

void heap_destroy(SongHeap* heap) {
    if (!heap) return;
    for (Chunk* list : {heap->large, heap->current}) {
        while (list) {
            Chunk* next = list->next;
            std::free(list->memory);
            list = next;
        }
    }
    std::free(heap);
}

size_t heap_bytes_used(const SongHeap* heap) {
    return heap ? heap->used : 0;
}

} // namespace vex
