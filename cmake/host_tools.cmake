# The build-time generators (the ship sprite's PNG, the intro song's XM bytes) are host programs.
# A cross build takes them from a native build: VEX_HOST_TOOLS_DIR names its bin directory, and
# the generators become imported targets that the asset rules run directly. Left empty, the
# generators are cross-built like everything else and run through CMAKE_CROSSCOMPILING_EMULATOR.
set(VEX_HOST_TOOLS_DIR "" CACHE PATH "bin directory of a native build holding the asset generators")
set(VEX_HOST_TOOLS make_sprite vex_song_compose)

if(VEX_HOST_TOOLS_DIR)
  foreach(tool ${VEX_HOST_TOOLS})
    set(path ${VEX_HOST_TOOLS_DIR}/${tool})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${path} is missing. Build the generators natively first:\n"
              "  cmake --preset default && cmake --build --preset default "
              "--target ${VEX_HOST_TOOLS}")
    endif()
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${path})
  endforeach()
elseif(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "A cross build needs VEX_HOST_TOOLS_DIR or CMAKE_CROSSCOMPILING_EMULATOR "
          "to run the asset generators.")
endif()
