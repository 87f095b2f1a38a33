// A record written by one thread at a time and read by any other without a lock: beside it a
// sequence count, odd while the record is being written. A reader that saw an odd count, or a
// different one afterwards, read a record being rewritten and reads again.
#pragma once

#include <atomic>
#include <cstdint>

namespace vex {

// Runs write() with the count odd.
template <typename F> void seq_write(std::atomic<uint32_t>& sequence, F write) {
    // An acquiring read-modify-write keeps the record's stores after the odd count; it says so
    // to ThreadSanitizer too, which a fence does not.
    const uint32_t before = sequence.fetch_add(1, std::memory_order_acquire);
    write();
    sequence.store(before + 2, std::memory_order_release);
}

// Runs read() until it has run over a record that was not being rewritten meanwhile; false when
// that did not happen within tries attempts (0: as many as it takes). The count is taken as a
// mutable member of a record read through a const reference.
template <typename F> bool seq_read(std::atomic<uint32_t>& sequence, F read, uint32_t tries = 0) {
    for (uint32_t attempt = 0; tries == 0 || attempt < tries; ++attempt) {
        const uint32_t before = sequence.load(std::memory_order_acquire);
        read();
        // A releasing read-modify-write that changes nothing keeps the reads above before the
        // second look at the count (where a fence would, but ThreadSanitizer does not see one).
        if ((before & 1) == 0 && sequence.fetch_add(0, std::memory_order_release) == before)
            return true;
    }
    return false;
}

} // namespace vex
