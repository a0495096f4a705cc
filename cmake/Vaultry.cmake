# Helpers shared by the layer folders.

set(VAULTRY_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(VAULTRY_SANITIZE)
  add_compile_options(${VAULTRY_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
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

# Every function in a section of its own, so that linking vaultry can put the functions a
# start runs side by side (see vaultry_lean_executable).
add_compile_options(-ffunction-sections)

# Warnings are errors in our own code only; third-party headers come in as system headers.
function(vaultry_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Links a program users start often so that starting it costs little. The host starts
# the plug-in for every command, even for its metadata, and vaultry-render runs in
# scripts; on the virtual machines this runs on, every page a start touches costs more
# than the work it does.
#  - The C++ runtime is linked in: loading and relocating the shared one is a large share
#    of an otherwise tiny start, and its mapped pages a large share of a small program's
#    memory.
#  - Of libm, the runtime needs only fegetround and fesetround (floating-point from_chars):
#    those two come from the static libm, so libm.so is not loaded at all.
#  - Relative relocations are packed (DT_RELR): the loader reads them from a few hundred
#    bytes instead of about a hundred kilobytes.
#  - The functions its common starts run (metadata, help pages, parser errors) and the
#    constants they read are laid out side by side ahead of the rest of the code and of
#    the constants, as cmake/startup-order.ld lists them, so a start touches a few dozen
#    pages of the program instead of well over a hundred. scripts/startup-order writes
#    that list from the program's link map (written next to it as <program>.map); a
#    section missing from the list merely lands among the others.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VAULTRY_LINKER_PACKS_RELOCATIONS)
find_library(VAULTRY_STATIC_LIBM NAMES libm.a)
function(vaultry_lean_executable target)
  if(VAULTRY_SANITIZE)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  if(VAULTRY_STATIC_LIBM)
    target_link_options(${target} PRIVATE -Wl,--undefined=fegetround,--undefined=fesetround)
    target_link_libraries(${target} PRIVATE ${VAULTRY_STATIC_LIBM})
  endif()
  if(VAULTRY_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
  set(order ${CMAKE_SOURCE_DIR}/cmake/startup-order.ld)
  if(EXISTS ${order})
    target_link_options(${target} PRIVATE "LINKER:-T,${order}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
  target_link_options(${target} PRIVATE "LINKER:-Map,$<TARGET_FILE:${target}>.map")
endfunction()

# vaultry_layer(NAME DEPS...): a static library `vaultry_NAME` from every .cpp of the
# calling folder (and its sub-folders) that is not a test, and one test executable per
# `*_test.cpp`, each registered with ctest. Folders never list their files, so two
# people adding files to different layers never touch the same CMakeLists.txt.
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
  else()
    # A layer with headers only (or none yet).
    add_library(vaultry_${name} INTERFACE)
    target_include_directories(vaultry_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(vaultry_${name} INTERFACE ${ARG_DEPS})
  endif()
  if(VAULTRY_BUILD_TESTS)
    foreach(t ${tests})
      get_filename_component(tname ${t} NAME_WE)
      add_executable(${name}_${tname} ${t})
      target_link_libraries(${name}_${tname} PRIVATE vaultry_${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
      target_compile_definitions(${name}_${tname} PRIVATE VAULTRY_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VAULTRY_BINARY_DIR="${CMAKE_BINARY_DIR}")
      vaultry_warnings(${name}_${tname})
      gtest_discover_tests(${name}_${tname} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endforeach()
  endif()
endfunction()
