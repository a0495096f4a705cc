# Helpers shared by the layer folders.

set(VAULTRY_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(VAULTRY_SANITIZE)
  add_compile_options(${VAULTRY_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()

# Warnings are errors in our own code only; third-party headers come in as system headers.
function(vaultry_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# Links the C++ runtime into a program users start often. The host starts the plug-in
# for every command, even for its metadata, and vaultry-render runs in scripts: loading
# and relocating the shared C++ runtime is a large share of an otherwise tiny start, and
# its mapped pages a large share of a small program's memory.
function(vaultry_lean_executable target)
  if(NOT VAULTRY_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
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
