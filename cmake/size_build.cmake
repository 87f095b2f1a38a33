# vex_size_build(TARGET SOURCES path...): an executable built for size from exactly the sources
# named (paths from the source root), so that nothing enters it unseen: -Os, functions in
# sections of their own for the linker to drop, no exceptions, run-time type information or
# unwind tables, no guards on function-local statics.
function(vex_size_build target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Os -ffunction-sections
                                           -fno-exceptions -fno-rtti
                                           -fno-asynchronous-unwind-tables -fno-threadsafe-statics)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
endfunction()
