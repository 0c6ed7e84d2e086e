# Read by cpack as it starts on the package (CPACK_PROJECT_CONFIG_FILE).

if(NOT CPACK_SEQUENCE_REPORT_HOST_ARCH)
  message(FATAL_ERROR "package: the package's architecture is named by "
    "dpkg-architecture, which is not installed (Debian package dpkg-dev). "
    "Install it and configure again.")
endif()

# The package is dated as dpkg-buildpackage dates one: by SOURCE_DATE_EPOCH
# where it is set (an empty value counts as unset), and otherwise by the
# latest entry of the changelog, which is read either way, so that a
# changelog that dpkg-parsechangelog cannot parse is never packaged. Set
# here, before CPack writes anything, it dates every file that CPack packs to
# the second, whatever the dates of the files it packs; dpkg-deb then dates
# the ar members by it too (deb-repack.cmake).
execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.sh" package
  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${why}")
endif()
execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/latest-entry.sh" Timestamp
  OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "package: the changelog cannot be packaged, as said above")
endif()
if(epoch STREQUAL "")
  set(epoch "${released}")
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")

# A cross build's dynamic program depends on the target's libraries.
set(arch "${CPACK_SEQUENCE_REPORT_HOST_ARCH}")
if(NOT arch STREQUAL CPACK_SEQUENCE_REPORT_BUILD_ARCH AND NOT CPACK_SEQUENCE_REPORT_LINKS_STATIC)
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
