# The test suites need GoogleTest and the benchmarks Google Benchmark (scripts/deps.sh test
# installs both). VEX_BUILD_TESTS and VEX_BUILD_BENCH are ON, OFF or AUTO: AUTO builds them when
# their library is found and says so when it is not, so a bare configure after
# `scripts/deps.sh build` still builds every program; ON insists. VEX_TESTS and VEX_BENCH hold
# the outcome.
set(VEX_BUILD_TESTS AUTO CACHE STRING "Build the test suites: ON, OFF or AUTO (when GoogleTest is found)")
set(VEX_BUILD_BENCH AUTO CACHE STRING
    "Build the benchmarks: ON, OFF or AUTO (when Google Benchmark is found)")
set_property(CACHE VEX_BUILD_TESTS PROPERTY STRINGS ON OFF AUTO)
set_property(CACHE VEX_BUILD_BENCH PROPERTY STRINGS ON OFF AUTO)

# vex_part(OUT OPTION FOUND WHAT LIBRARY): OUT is whether to build WHAT, as OPTION chooses.
function(vex_part out option found what library)
  set(choice "${${option}}")
  if(choice STREQUAL "AUTO")
    if(NOT found)
      message(NOTICE "${library} not found: ${what} are not built (scripts/deps.sh test installs it)")
    endif()
    set(${out} ${found} PARENT_SCOPE)
  elseif(choice)
    if(NOT found)
      message(FATAL_ERROR "${option} is ${choice}, but ${library} is not found "
              "(scripts/deps.sh test installs it; AUTO leaves ${what} out without it)")
    endif()
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

set(vex_found OFF)
if(VEX_BUILD_TESTS)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # The system has GoogleTest for the host only; a cross build compiles Debian's sources of it.
    find_path(VEX_GTEST_SOURCE_DIR CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH
              NO_CMAKE_FIND_ROOT_PATH DOC "GoogleTest sources for cross builds")
    if(VEX_GTEST_SOURCE_DIR)
      set(vex_found ON)
    endif()
  else()
    find_package(GTest QUIET)
    set(vex_found ${GTest_FOUND})
  endif()
endif()
vex_part(VEX_TESTS VEX_BUILD_TESTS "${vex_found}" "the test suites" GoogleTest)

set(vex_found OFF)
if(VEX_BUILD_BENCH)
  find_package(benchmark QUIET)
  set(vex_found ${benchmark_FOUND})
endif()
vex_part(VEX_BENCH VEX_BUILD_BENCH "${vex_found}" "the benchmarks" "Google Benchmark")
unset(vex_found)
