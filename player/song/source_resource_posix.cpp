// Raw-data resources without a resource section: a fixed table filled by src_register_resource,
// matched the way the system matches resource names and numbers.
#include "player/song/source.h"
#include "player/song/source_resource.h"

#include <cctype>
#include <cstring>

namespace vex {

namespace {

struct Resource {
    const void* name_or_id; // a number below 0x10000, or a zero-terminated name
    const void* data;
    uint32_t size;
};

Resource resources[SRC_MAX_RESOURCES];
uint32_t resource_count;

bool is_id(const void* name_or_id) {
    return reinterpret_cast<uintptr_t>(name_or_id) < 0x10000;
}

// A name of the form "#123" stands for number 123.
bool parse_number(const char* name, uintptr_t& id) {
    if (name[0] != '#' || name[1] == 0) return false;
    uintptr_t value = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uintptr_t>(*p - '0');
        if (value >= 0x10000) return false;
    }
    id = value;
    return true;
}

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

// Names and numbers as one comparable key: a number, or the name itself.
bool same_key(const void* a, const void* b) {
    uintptr_t ia = reinterpret_cast<uintptr_t>(a), ib = reinterpret_cast<uintptr_t>(b);
    const bool a_id = is_id(a) || parse_number(static_cast<const char*>(a), ia);
    const bool b_id = is_id(b) || parse_number(static_cast<const char*>(b), ib);
    if (a_id || b_id) return a_id && b_id && ia == ib;
    return same_name(static_cast<const char*>(a), static_cast<const char*>(b));
}

} // namespace

bool src_register_resource(const void* name_or_id, const void* data, uint32_t size) {
    if (!name_or_id) return false;
    for (uint32_t i = 0; i < resource_count; ++i) {
        if (same_key(resources[i].name_or_id, name_or_id)) {
            resources[i] = {name_or_id, data, size};
            return true;
        }
    }
    if (resource_count == SRC_MAX_RESOURCES) return false;
    resources[resource_count++] = {name_or_id, data, size};
    return true;
}

void src_clear_resources() {
    resource_count = 0;
}

bool src_resource_find(const void* name_or_id, uint32_t module, const void*& data, uint32_t& size) {
    // Only the program itself holds resources here.
    if (!name_or_id || module != 0) return false;
    for (uint32_t i = 0; i < resource_count; ++i) {
        if (same_key(resources[i].name_or_id, name_or_id)) {
            data = resources[i].data;
            size = resources[i].size;
            return true;
        }
    }
    return false;
}

} // namespace vex
