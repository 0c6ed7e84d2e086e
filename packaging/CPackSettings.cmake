# `cmake --build build --target package` makes build/NAME_VERSION_ARCH.deb,
# with the name and version that project() gives.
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The sequence-report authors <sequence-report@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the package holds must not depend on the umask of whoever builds it;
# for the archive around it, see finish-packages.cmake.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A dynamic program depends on the libraries it links, as dpkg-shlibdeps
# finds them; a static one depends on nothing.
if(NOT SEQUENCE_REPORT_LINKS_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# The lintian override is for the package alone, not for `cmake --install`.
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} Unspecified /
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} deb /)

# `cmake --build build --target package_source` makes the source release,
# build/NAME-VERSION.tar.gz; packaging/source-release.cmake says what it holds.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProject.cmake)
set(CPACK_SEQUENCE_REPORT_SOURCE_DIR ${PROJECT_SOURCE_DIR})

set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/finish-packages.cmake)
set(CPACK_SEQUENCE_REPORT_LINKS_STATIC ${SEQUENCE_REPORT_LINKS_STATIC})
set(CPACK_SEQUENCE_REPORT_CXX ${CMAKE_CXX_COMPILER})
include(CPack)
