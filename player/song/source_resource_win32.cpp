// Raw-data resources from a module's resource section (type RT_RCDATA). The module is the handle
// music_start was given, 0 for the program itself. The registry of the other platforms is not
// needed here: registrations are refused and lookups go to the system alone.
#include "player/song/source.h"
#include "player/song/source_resource.h"

#include <windows.h>

namespace vex {

bool src_register_resource(const void*, const void*, uint32_t) {
    return false;
}

void src_clear_resources() {}

bool src_resource_find(const void* name_or_id, uint32_t module, const void*& data, uint32_t& size) {
    if (!name_or_id) return false;
    HMODULE handle = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(module));
    HRSRC info = FindResourceA(handle, static_cast<LPCSTR>(name_or_id), RT_RCDATA);
    if (!info) return false;
    HGLOBAL loaded = LoadResource(handle, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return false;
    data = bytes;
    size = SizeofResource(handle, info);
    return true;
}

} // namespace vex
