# The Debian package. `cmake --build build --target package` runs cpack, which
# makes build/NAME_VERSION_ARCH.deb, with the name and version that project()
# gives, in three steps:
# 1. deb-start.cmake, as cpack starts: the package's date, from the
#    changelog, and a cross build's architecture;
# 2. CPack installs the program, its manual page and component deb (the
#    copyright file, the changelog and any lintian override) under /usr,
#    strips the program and writes the .deb, with the settings below;
# 3. deb-repack.cmake, once the .deb is written: adds Built-Using to a static
#    program's package and packs the .deb again with dpkg-deb.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print the fifth term of the sequence 1, 3, 9, 27, ...")
set(CPACK_PACKAGE_DESCRIPTION [[
sequence-report computes, by recursion, the fifth term of the geometric
sequence 1, 3, 9, 27, 81, ..., in which each term is three times the one
before, and prints it in one line on standard output. It takes no options
and reads no input.]])
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The sequence-report authors <sequence-report@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the package holds must not depend on the umask of whoever builds it.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A dynamic program depends on the libraries it links, as dpkg-shlibdeps
# finds them; a static one depends on nothing.
if(NOT SEQUENCE_REPORT_LINKS_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The default install less LICENSE, and Debian's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} Unspecified /
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} deb /)

# The package is for the machine that the program runs on: the compiler's
# target, as dpkg names it, and not the build machine, unless they are the
# same. Without dpkg-architecture (dpkg-dev), only a native build can tell.
set(target ${CMAKE_CXX_COMPILER_TARGET})
if(NOT target)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_program(SEQUENCE_REPORT_DPKG_ARCHITECTURE dpkg-architecture)
set(CPACK_SEQUENCE_REPORT_TARGET_ARCH "")
if(target AND SEQUENCE_REPORT_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${SEQUENCE_REPORT_DPKG_ARCHITECTURE} -t ${target} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_SEQUENCE_REPORT_TARGET_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(CPACK_SEQUENCE_REPORT_TARGET_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CPACK_SEQUENCE_REPORT_TARGET_ARCH})
elseif(CMAKE_CROSSCOMPILING)
  set(CPACK_SEQUENCE_REPORT_TARGET_ARCH unknown)
  message(STATUS "sequence-report: cannot tell the Debian architecture of ${target}"
    " (dpkg-architecture is in dpkg-dev); the package target will refuse")
endif()

# What the two scripts need to know.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/deb-start.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-repack.cmake)
set(CPACK_SEQUENCE_REPORT_LINKS_STATIC ${SEQUENCE_REPORT_LINKS_STATIC})
set(CPACK_SEQUENCE_REPORT_CXX ${CMAKE_CXX_COMPILER})
set(CPACK_SEQUENCE_REPORT_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/changelog)
include(CPack)
