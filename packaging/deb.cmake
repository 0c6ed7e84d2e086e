# The Debian package. `cmake --build build --target package` makes
# build/NAME_VERSION_ARCH.deb, with the name and version that project() gives
# (the version being the changelog's) and the architecture decided below:
# 1. deb-clear.cmake removes any earlier package, before anything is built,
#    so that a failed build leaves none; the build follows;
# 2. cpack reads deb-start.cmake as it starts: the package's date, from a
#    changelog that dpkg-parsechangelog can read;
# 3. CPack installs the program, its manual page and component deb (the
#    copyright file, the changelog and any lintian override) under /usr,
#    strips the program and writes the .deb, with the settings below;
# 4. deb-repack.cmake, once the .deb is written: fixes its modes, adds
#    Built-Using to a static program's package and packs it again with
#    dpkg-deb.
# A failure at any step leaves no .deb under the package's name. CPack's own
# package target, which builds first and only then starts cpack, is not made
# (see CPACK_OUTPUT_CONFIG_FILE below).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${SEQUENCE_REPORT_VERSION})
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
# target, as dpkg-architecture (dpkg-dev) names it, and not the build
# machine, unless they are the same. Both are decided here, once; the package
# target refuses where they cannot be.
set(target ${CMAKE_CXX_COMPILER_TARGET})
if(NOT target)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE target OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_program(SEQUENCE_REPORT_DPKG_ARCHITECTURE dpkg-architecture)
set(CPACK_SEQUENCE_REPORT_HOST_ARCH "")
set(CPACK_SEQUENCE_REPORT_BUILD_ARCH "")
if(target AND SEQUENCE_REPORT_DPKG_ARCHITECTURE)
  # -f: what this machine is, not what a caller's DEB_*_ARCH says.
  execute_process(COMMAND ${SEQUENCE_REPORT_DPKG_ARCHITECTURE} -f -t ${target}
    OUTPUT_VARIABLE arches ERROR_QUIET)
  if(arches MATCHES "(^|\n)DEB_HOST_ARCH=([^\n]+)")
    set(CPACK_SEQUENCE_REPORT_HOST_ARCH ${CMAKE_MATCH_2})
  endif()
  if(arches MATCHES "(^|\n)DEB_BUILD_ARCH=([^\n]+)")
    set(CPACK_SEQUENCE_REPORT_BUILD_ARCH ${CMAKE_MATCH_2})
  endif()
endif()
if(CPACK_SEQUENCE_REPORT_HOST_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CPACK_SEQUENCE_REPORT_HOST_ARCH})
  set(CPACK_DEBIAN_FILE_NAME ${PROJECT_NAME}_${SEQUENCE_REPORT_VERSION}_${CPACK_SEQUENCE_REPORT_HOST_ARCH}.deb)
endif()

# What the two scripts need to know.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/deb-start.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-repack.cmake)
set(CPACK_SEQUENCE_REPORT_LINKS_STATIC ${SEQUENCE_REPORT_LINKS_STATIC})
set(CPACK_SEQUENCE_REPORT_CXX ${CMAKE_CXX_COMPILER})
# Under any other name than CPackConfig.cmake, CPack's configuration makes no
# package target of its own.
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackConfig-deb.cmake)
include(CPack)
add_custom_target(package
  COMMAND ${CMAKE_COMMAND} -DDIR=${PROJECT_BINARY_DIR} -DNAME=${PROJECT_NAME}
    -DARCH=${CPACK_SEQUENCE_REPORT_HOST_ARCH} -P ${CMAKE_CURRENT_LIST_DIR}/deb-clear.cmake
  COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --config $<CONFIG>
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CPACK_OUTPUT_CONFIG_FILE} -C $<CONFIG>
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  USES_TERMINAL VERBATIM)
