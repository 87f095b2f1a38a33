// Finding a raw-data resource by name or number in a module: the system's resource calls on
// Windows (source_resource_win32.cpp), the registry of src_register_resource elsewhere
// (source_resource_posix.cpp). Internal to the input sources.
#pragma once

#include <cstdint>

namespace vex {

// False when the module has no such resource.
bool src_resource_find(const void* name_or_id, uint32_t module, const void*& data, uint32_t& size);

} // namespace vex
