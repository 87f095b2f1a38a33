// Input sources: the forward-reading byte stream the loader reads a module from (memory, file
// through an 8192-byte block cache, or a raw-data resource). One instance per load, on the
// thread that loads.
//
// Positions are 64-bit and seek targets never wrap. Memory and resource reads past the end copy
// only the bytes that exist, leave the rest of the destination as it was, and still advance the
// position by the full count; a read that finds no byte left at all changes nothing, the
// position included, and a seek outside 0..size is ignored. A file has no end: every
// non-negative position is taken, and bytes past the end of the file are left in the
// destination as they were. So a file cut short can load otherwise through the file source than
// through memory, where a step back from past the end may land in the data again.
//
// Resources: on Windows SOURCE_RESOURCE uses the system's resource calls (type RT_RCDATA).
// Elsewhere a program registers its raw-data resources at start-up with src_register_resource, and
// src_open looks them up as the system would: by number (an id made with src_resource_id, i.e. a
// pointer value below 0x10000) or by name (case-insensitive; "#123" names number 123). The
// module handle (music_start's length argument) must be 0, the program itself. The registry holds
// SRC_MAX_RESOURCES entries and never allocates; the bytes registered must outlive their use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vex {

constexpr uint32_t FILE_CACHE_SIZE = 8192;
constexpr uint32_t FILE_SIZE_UNLIMITED = 0xFFFFFFFFu;
constexpr uint32_t SRC_MAX_RESOURCES = 32;

using SrcFileHandle = intptr_t; // a descriptor or a HANDLE

struct InputSource {
    uint32_t size;        // FILE_SIZE_UNLIMITED in file mode
    int64_t end;          // the bytes the source holds: memory and resource: size; file: its size
    uint32_t short_reads; // reads that delivered fewer bytes than asked for (they ran out)
    int64_t position;     // next byte to read
    const void* base;     // memory and resource: the first byte; file: the name until open
    int64_t cache_start;  // file: offset of the cached block, -1 for none
    int64_t cache_valid;  // file: bytes of the cached block that the file holds
    SrcFileHandle file;
    int open_error; // file: errno of an open that failed, or SRC_NOT_A_FILE
    uint32_t file_read_calls;
    uint64_t file_read_bytes;
    bool (*open)(InputSource&);
    void (*read)(InputSource&, void* destination, int64_t count);
    void (*close)(InputSource&);
    uint8_t cache[FILE_CACHE_SIZE];
};

// Fills in the source as music_start does: size = length, position 0, base = source, and the
// mode's routines chosen by the flags (SOURCE_MEMORY wins over SOURCE_FILE; neither = resource).
void src_setup(InputSource& s, const void* source, uint32_t length, uint32_t flags);
// Opens the source; false when it cannot be opened (missing file or resource), which fails the
// load.
bool src_open(InputSource& s);
// Why the last src_open failed: "cannot open NAME: reason" or "no resource NAME".
void src_open_failure(const InputSource& s, char* text, size_t size);
// True when the failed open was of a file (not a resource).
bool src_is_file(const InputSource& s);
// Whether the source holds every byte before offset end (for the words of a failure only: what
// loads never depends on it).
inline bool src_holds(const InputSource& s, int64_t end) {
    return end <= s.end;
}
// Copies up to count bytes from the position; missing bytes leave the destination untouched.
void src_read(InputSource& s, void* destination, int64_t count);
// Copies up to count bytes from the position as src_read does, and leaves the position where
// it was.
void src_peek(InputSource& s, void* destination, int64_t count);
// Absolute or relative seek; a target outside 0..size is ignored (any non-negative one for a
// file).
void src_seek(InputSource& s, int64_t offset, bool relative);
void src_close(InputSource& s);

// Registers a raw-data resource under a name or a number (see above). False when the registry
// is full or the name is null. A later registration of the same name or number wins.
bool src_register_resource(const void* name_or_id, const void* data, uint32_t size);
// Drops every registration (for tests).
void src_clear_resources();
inline const void* src_resource_id(uint16_t id) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(id));
}

} // namespace vex
