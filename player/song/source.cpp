// The input source: its three modes and the shared seek. The file mode's block cache lives in
// the source; the platform's file calls are in source_file_*.cpp and the resource lookup in
// source_resource*.cpp.
#include "player/song/source.h"

#include "player/base/build_options.h"

#include "player/song/source_file.h"
#include "player/song/source_resource.h"

#include <vexomarin/music.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex {

namespace {

// Both the direct reads and the block loads of file_read_cached come through here, so the two
// counters cover them all. The count returned lets the caller tell a short read from a full one.
int64_t file_read(InputSource& source, int64_t offset, void* destination, int64_t count) {
    ++source.file_read_calls;
    const int64_t n = src_file_read_at(source.file, offset, destination, count);
    source.file_read_bytes += static_cast<uint64_t>(n);
    return n;
}

bool memory_open(InputSource&) {
    return true;
}

void memory_read(InputSource& source, void* destination, int64_t count) {
    // Can be negative, since an earlier short read moves the position past size. With size 100, a
    // read of 20 at 90 copies 10 bytes and leaves the position at 110; the next read finds -10
    // available.
    const int64_t available = int64_t{source.size} - source.position;
    const int64_t n = std::min(count, available);
    if (n < count) ++source.short_reads;
    // Must come before the memcpy, where a negative n would turn into a huge size_t.
    if (n <= 0) return;
    std::memcpy(destination, static_cast<const uint8_t*>(source.base) + source.position,
                static_cast<size_t>(n));
    source.position += count;
}

void nothing_to_close(InputSource&) {}

bool resource_open(InputSource& source) {
    const void* data = nullptr;
    uint32_t size = 0;
    // The length argument of music_start is the module handle in this mode.
    if (!src_resource_find(source.base, source.size, data, size)) {
        source.size = 0;
        return false;
    }
    // Until here base and size held the lookup key; from now on they describe the bytes, so a
    // second open without a new src_setup would search for the wrong thing. A failed lookup leaves
    // base alone, and src_open_failure names the resource from it.
    source.base = data;
    source.size = size;
    source.end = size;
    source.position = 0;
    return true;
}

bool file_open(InputSource& source) {
    source.file =
        src_file_open(static_cast<const char*>(source.base), source.open_error, source.end);
    // This value makes src_seek skip its upper bound. Unlike a resource's, base stays the name,
    // which src_open_failure prints.
    source.size = FILE_SIZE_UNLIMITED;
    source.cache_start = -1;
    source.cache_valid = 0;
    source.file_read_calls = 0;
    source.file_read_bytes = 0;
    return source.file != SRC_NO_FILE;
}

// Serves a request as the rest of the cached block, whole blocks straight into the destination,
// then the tail through a freshly loaded block. Bytes the file does not have are skipped over.
void file_read_cached(InputSource& source, void* destination, int64_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    constexpr int64_t block = FILE_CACHE_SIZE;
    // At most two rounds. With block 0 cached, 20000 bytes from 8000 take 192 from the cache, then
    // 16384 directly up to 24576; the block there is loaded and the second round copies the last
    // 3424 from it.
    for (;;) {
        if (count <= 0) return;
        if (source.cache_start >= 0 && source.position >= source.cache_start &&
            source.position < source.cache_start + block) {
            const int64_t offset = source.position - source.cache_start;
            const int64_t span = std::min(count, block - offset);
            // Only cache_valid bytes of the block are real. With 100 valid, a span of 20 at offset
            // 90 holds 10, and one at offset 200 holds 0 rather than a negative size.
            const int64_t held = std::clamp<int64_t>(source.cache_valid - offset, 0, span);
            std::memcpy(out, source.cache + offset, static_cast<size_t>(held));
            if (held < span) ++source.short_reads;
            source.position += span;
            out += span;
            count -= span;
            if (count == 0) return;
        }
        // The request's end rounded down to a block boundary. A request that stays inside one
        // block gives a value not above the position, so nothing is read directly.
        const int64_t direct_end = (source.position + count) / block * block;
        if (direct_end > source.position) {
            const int64_t span = direct_end - source.position;
            if (file_read(source, source.position, out, span) < span) ++source.short_reads;
            source.position += span;
            out += span;
            count -= span;
        }
        // Also when nothing is left: a request ending on a block boundary loads the next block.
        source.cache_start = source.position / block * block;
        source.cache_valid = file_read(source, source.cache_start, source.cache, block);
    }
}

void file_close(InputSource& source) {
    // The check and the reset below make closing after a failed open, or closing twice, harmless.
    if (source.file != SRC_NO_FILE) src_file_close(source.file);
    source.file = SRC_NO_FILE;
}

} // namespace

void src_setup(InputSource& source, const void* where, uint32_t length, uint32_t flags) {
    source.position = 0;
    source.size = length;
    source.end = length;
    source.short_reads = 0;
    source.base = where;
    source.file = SRC_NO_FILE;
    // The cache array itself is not cleared; -1 is what keeps its contents from being used.
    source.cache_start = -1;
    source.cache_valid = 0;
    source.open_error = 0;
    source.file_read_calls = 0;
    source.file_read_bytes = 0;
    if (flags & SOURCE_MEMORY) {
        source.open = memory_open;
        source.read = memory_read;
        source.close = nothing_to_close;
    } else if constexpr (!FILE_AND_RESOURCE_SOURCES) {
        source.open = nullptr; // opens nothing, as a missing resource
        source.read = memory_read;
        source.close = nothing_to_close;
    } else if (flags & SOURCE_FILE) {
        source.open = file_open;
        source.read = file_read_cached;
        source.close = file_close;
    } else {
        source.open = resource_open;
        source.read = memory_read;
        source.close = nothing_to_close;
    }
}

bool src_open(InputSource& source) {
    return source.open && source.open(source);
}

bool src_is_file(const InputSource& source) {
    if constexpr (!FILE_AND_RESOURCE_SOURCES) return false;
    return source.open == file_open;
}

void src_open_failure(const InputSource& source, char* text, size_t size) {
    if constexpr (!FAILURE_TEXTS) {
        text[0] = 0;
        return;
    }
    // The open routine doubles as the mode marker. Call this only after a failed src_open;
    // memory_open cannot fail, so memory mode has no branch.
    if (source.open == file_open) {
        std::snprintf(text, size, "cannot open %s: %s", static_cast<const char*>(source.base),
                      source.open_error == SRC_NOT_A_FILE ? "not a regular file"
                                                          : std::strerror(source.open_error));
    } else if (reinterpret_cast<uintptr_t>(source.base) < 0x10000) {
        // Here base is a number, not an address, and must not be read as a string.
        std::snprintf(text, size, "no resource #%u",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(source.base)));
    } else {
        std::snprintf(text, size, "no resource %s", static_cast<const char*>(source.base));
    }
}

void src_read(InputSource& source, void* destination, int64_t count) {
    // Without this check a zero count past the end of memory would be counted as a short read.
    if (count > 0) source.read(source, destination, count);
}

void src_peek(InputSource& source, void* destination, int64_t count) {
    const int64_t position = source.position;
    src_read(source, destination, count);
    // Restoring the position is enough in file mode too: the cached block may have changed, but
    // each read checks it against the position.
    source.position = position;
}

void src_seek(InputSource& source, int64_t offset, bool relative) {
    int64_t target = offset;
    // On overflow the position stays as it was.
    if (relative && __builtin_add_overflow(source.position, offset, &target)) return;
    if (target < 0) return;
    // The end itself is allowed: with size 100, a step of 10 from 90 is taken and one of 11 is
    // ignored.
    if (source.size != FILE_SIZE_UNLIMITED && target > int64_t{source.size}) return;
    source.position = target;
}

void src_close(InputSource& source) {
    if (source.close) source.close(source);
}

} // namespace vex
