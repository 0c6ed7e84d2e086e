# Read by cpack as it starts on the package (CPACK_PROJECT_CONFIG_FILE).

# The package is dated as dpkg-buildpackage dates one: by SOURCE_DATE_EPOCH
# where it is set, and otherwise by the latest entry of the changelog. Set
# here, before CPack writes anything, it dates every file that CPack packs to
# the second, whatever the dates of the files it packs; dpkg-deb then dates
# the ar members by it too (deb-repack.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  # The latest entry runs from the first line to the next line that starts
  # with the package's name, as an entry does.
  file(STRINGS "${CPACK_SEQUENCE_REPORT_CHANGELOG}" lines)
  set(trailer "")
  set(first ON)
  foreach(line IN LISTS lines)
    if(first)
      set(first OFF)
    elseif(line MATCHES "^[^ \t]")
      break()
    elseif(line MATCHES "^ -- ")
      set(trailer "${line}")
      break()
    endif()
  endforeach()
  set(epoch "")
  if(trailer MATCHES "^ -- .*>  (.+)$")
    execute_process(COMMAND date -d "${CMAKE_MATCH_1}" +%s
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "package: the latest entry of ${CPACK_SEQUENCE_REPORT_CHANGELOG} "
      "has no trailer line ' -- NAME <EMAIL>  DATE' that dates the package; "
      "the versions test says what is wrong with it")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

# A cross build's package is labelled with the target's architecture, and a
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
