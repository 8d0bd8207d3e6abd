# Debian's build flags (dpkg-buildflags, every hardening feature on), as a package of the
# distribution is built: stack protector, fortified functions, read-only relocations,
# immediate binding; and beyond them stack clash and control-flow protection, where the
# compiler has them for the target.
option(ZARVIO_DEBIAN_FLAGS "Build with Debian's hardening flags (dpkg-buildflags)" OFF)
if(ZARVIO_DEBIAN_FLAGS AND NOT WIN32)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL LDFLAGS)
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
  include(CheckCXXCompilerFlag)
  foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "HAVE${flag}" have_flag)
    check_cxx_compiler_flag(${flag} ${have_flag})
    if(${have_flag})
      add_compile_options(${flag})
    endif()
  endforeach()
  # The program's code is built for indirect-branch tracking and shadow stacks, but Debian
  # 12's C start files (crt1.o, crti.o) carry no such note, and one object without it
  # leaves the program unmarked: the linker marks it. Those start files pair every call
  # with its return, as a shadow stack asks; Linux tracks no indirect branches in user space.
  if(HAVE_fcf_protection)
    add_link_options(LINKER:-z,ibt LINKER:-z,shstk)
  endif()
endif()
