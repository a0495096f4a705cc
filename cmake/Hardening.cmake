# The distribution's hardening flags for Release builds, the ones that are packaged and
# installed: dpkg-buildflags with every hardening feature on (fortified functions, the
# strong stack protector, format checks, full RELRO and immediate binding). Only those
# flags are taken; optimisation and debug information stay the build type's. Where
# dpkg-buildflags is missing (not a Debian system) nothing is added.
option(VAULTRY_HARDENING "Add the distribution's hardening flags to Release builds" ON)

if(VAULTRY_HARDENING AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT VAULTRY_SANITIZE
   AND NOT VAULTRY_FUZZ)
  find_program(VAULTRY_DPKG_BUILDFLAGS dpkg-buildflags)
  if(VAULTRY_DPKG_BUILDFLAGS)
    set(hardening_pattern
        "^(-D_FORTIFY_SOURCE=|-fstack-protector|-fstack-clash-protection|-fcf-protection|-Wformat|-Werror=format-security|-Wl,-z,)")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${VAULTRY_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        continue()
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      foreach(flag IN LISTS flags)
        if(flag MATCHES "${hardening_pattern}")
          if(kind STREQUAL "LDFLAGS")
            add_link_options(${flag})
          else()
            add_compile_options(${flag})
          endif()
          list(APPEND VAULTRY_HARDENING_FLAGS ${flag})
        endif()
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES VAULTRY_HARDENING_FLAGS)
    message(STATUS "Hardening flags: ${VAULTRY_HARDENING_FLAGS}")
  endif()
endif()
