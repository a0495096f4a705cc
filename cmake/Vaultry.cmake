# Helpers shared by the layer folders.

set(VAULTRY_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(VAULTRY_SANITIZE)
  add_compile_options(${VAULTRY_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer cannot share a process with AddressSanitizer; `make test-thread` builds
# only the tests of the code that runs threads.
if(VAULTRY_THREAD_SANITIZE)
  if(VAULTRY_SANITIZE)
    message(FATAL_ERROR "VAULTRY_THREAD_SANITIZE and VAULTRY_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing: every library gets libFuzzer's coverage instrumentation and both sanitizers;
# only the harnesses link libFuzzer's driver (see fuzz/CMakeLists.txt).
if(VAULTRY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VAULTRY_FUZZ needs clang (libFuzzer), e.g. -DCMAKE_CXX_COMPILER=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${VAULTRY_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

option(VAULTRY_WERROR "Treat warnings in our own code as errors (make and CI switch it on)" OFF)
option(VAULTRY_UNITY "Compile each target's files in batches (unity build)" ON)
option(VAULTRY_PCH "Precompile the third-party headers most files parse" OFF)

# Unity builds: the files of a target are compiled sixteen at a time, one compiler run per
# batch. Most of a file's compile time goes to parsing the standard library, nlohmann/json
# and GoogleTest and to instantiating the same templates of theirs, which a batch does
# once instead of sixteen times: a full build takes about a third of the time. Touching
# one file recompiles its batch, never another target's.
#
# Files stay honest: names in anonymous namespaces must not clash within a folder, and CI
# also compiles every file on its own (the clang and fuzz builds switch unity off), so a
# file that compiles only next to another, on another's include or `using`, fails there.
set(CMAKE_UNITY_BUILD ${VAULTRY_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)

# Warnings in our own code; third-party headers come in as system headers. They are
# errors for developers and in CI; a packager's build with another compiler version only
# shows them.
#
# GCC 12 reports false positives of three middle-end warnings inside libstdc++'s string
# code once it is inlined into ours (`"text" + std::string` at -O3; nearly any string code
# when the standard headers come from a precompiled header, whose system-header status
# GCC 12 loses): -Wrestrict, -Warray-bounds and -Wstringop-overflow point into
# char_traits.h, never at our code. They stay on for other compilers and versions.
set(VAULTRY_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND VAULTRY_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
endif()
function(vaultry_warnings target)
  target_compile_options(${target} PRIVATE ${VAULTRY_WARNINGS} $<$<BOOL:${VAULTRY_WERROR}>:-Werror>)
endfunction()

# Precompiled headers: the standard headers almost every file includes and nlohmann/json
# (a third of a typical file's parsing), plus what a target adds, e.g. GoogleTest for
# tests. Each target precompiles its own set once, so no two targets have to agree on
# flags. Only third-party headers go in: a change to our own headers never rebuilds one.
# They pay off only where every file is compiled on its own (the clang build of CI): a
# unity batch parses those headers once anyway, and precompiling them for every target
# costs more than it saves.
set(VAULTRY_PCH_HEADERS <algorithm> <cstdint> <functional> <map> <memory> <optional> <string>
    <string_view> <utility> <vector> <nlohmann/json.hpp>)
set(VAULTRY_TEST_PCH_HEADERS <gmock/gmock.h> <gtest/gtest.h>)
function(vaultry_precompile target)
  if(VAULTRY_PCH)
    target_precompile_headers(${target} PRIVATE ${VAULTRY_PCH_HEADERS} ${ARGN})
  endif()
endfunction()

# vaultry_tests(TARGET SOURCES... LIBRARIES libs... DEFINITIONS defs...): one test
# executable from a folder's *_test.cpp files, each test registered with ctest (which
# runs every test in a process of its own). One executable per folder rather than per
# file: the test headers are parsed and the libraries linked once per folder.
function(vaultry_tests target)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${target} PRIVATE VAULTRY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               VAULTRY_BINARY_DIR="${CMAKE_BINARY_DIR}" ${ARG_DEFINITIONS})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  vaultry_warnings(${target})
  # The tests' own code is not optimised: optimising the code GoogleTest's macros expand
  # to is about 40% of a test file's compile time, and it runs once. The libraries under
  # test keep the build type's flags.
  # Fortified functions need optimisation (and glibc warns without it), so the tests'
  # own code goes without them.
  target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
  vaultry_precompile(${target} ${VAULTRY_TEST_PCH_HEADERS})
  gtest_discover_tests(${target} TEST_PREFIX "${ARG_PREFIX}" DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Links a program users start often so that starting it costs little. The host starts
# the plug-in for every command, even for its metadata, and vaultry-render runs in
# scripts; on the virtual machines this runs on, every page a start touches costs more
# than the work it does.
#  - The C++ runtime is linked in: loading and relocating the shared one is a large share
#    of an otherwise tiny start, and its mapped pages a large share of a small program's
#    memory.
#  - Relative relocations are packed (DT_RELR): the loader reads them from a few hundred
#    bytes instead of about a hundred kilobytes.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VAULTRY_LINKER_PACKS_RELOCATIONS)
function(vaultry_lean_executable target)
  if(VAULTRY_SANITIZE OR VAULTRY_THREAD_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  if(VAULTRY_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()

# vaultry_layer(NAME DEPS...): a static library `vaultry_NAME` from every .cpp of the
# calling folder (and its sub-folders) that is not a test, and one test executable
# `NAME_tests` of all its `*_test.cpp` (see vaultry_tests). Folders never list their
# files, so two people adding files to different layers never touch the same
# CMakeLists.txt.
function(vaultry_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(sources "")
  set(tests "")
  foreach(f ${all_sources})
    if(f MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    else()
      list(APPEND sources ${f})
    endif()
  endforeach()
  if(sources)
    add_library(vaultry_${name} STATIC ${sources})
    target_include_directories(vaultry_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(vaultry_${name} PUBLIC ${ARG_DEPS})
    vaultry_warnings(vaultry_${name})
    vaultry_precompile(vaultry_${name})
  else()
    # A layer with headers only (or none yet).
    add_library(vaultry_${name} INTERFACE)
    target_include_directories(vaultry_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(vaultry_${name} INTERFACE ${ARG_DEPS})
  endif()
  if(VAULTRY_BUILD_TESTS AND tests)
    vaultry_tests(${name}_tests SOURCES ${tests} LIBRARIES vaultry_${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
