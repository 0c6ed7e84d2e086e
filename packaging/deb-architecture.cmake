# Read by cpack as it starts on the package (CPACK_PROJECT_CONFIG_FILE): a
# cross build's package is labelled with the target's architecture, and a
# dynamic one's dependencies are found among the target's libraries.

set(arch "${CPACK_SEQUENCE_REPORT_TARGET_ARCH}")
if(arch STREQUAL "unknown")
  message(FATAL_ERROR "package: the program is cross-built, and without "
    "dpkg-architecture (Debian package dpkg-dev) its package cannot be labelled "
    "with the right architecture. Install dpkg-dev and configure again.")
endif()
execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE build_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
if(arch AND NOT arch STREQUAL build_arch AND NOT CPACK_SEQUENCE_REPORT_LINKS_STATIC)
  # dpkg-shlibdeps finds the target's libraries only where they are installed
  # as the target's own multiarch packages; the -cross packages of a cross
  # toolchain exist on build machines only, so a package cannot depend on them.
  execute_process(COMMAND dpkg-query --show "--showformat=\${db:Status-Status}\\n"
    libc6:${arch} libstdc++6:${arch}
    OUTPUT_VARIABLE status ERROR_QUIET)
  if(NOT status STREQUAL "installed\ninstalled\n")
    message(FATAL_ERROR "package: a dynamically linked ${arch} package must "
      "depend on ${arch}'s libc6 and libstdc++6, and they are not installed here "
      "for dpkg-shlibdeps to find. Either build statically (the default, without "
      "-DSEQUENCE_REPORT_STATIC=OFF), or install them as multiarch packages: "
      "dpkg --add-architecture ${arch} && apt-get update && "
      "apt-get install libc6:${arch} libstdc++6:${arch}")
  endif()
  set(ENV{DEB_HOST_ARCH} "${arch}")
endif()
