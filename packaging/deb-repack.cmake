# Run by cpack once it has written the .deb (CPACK_POST_BUILD_SCRIPTS).
set(tree "${CPACK_TOPLEVEL_DIRECTORY}/finish")

# abandon WHY...: stops, leaving nothing of the package under its name.
function(abandon)
  file(REMOVE ${CPACK_PACKAGE_FILES} "${tree}.deb")
  file(REMOVE_RECURSE "${tree}")
  message(FATAL_ERROR "package: " ${ARGN})
endfunction()

# run COMMAND...: runs COMMAND, and fails where it does.
function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    list(JOIN ARGN " " command)
    abandon("failed (${failed}): ${command}")
  endif()
endfunction()

# A static program carries the C library that it was linked with, so Debian
# Policy asks its package to name that library's source in Built-Using:
# the source package, and its version, of the libc.a that the compiler links.
if(CPACK_SEQUENCE_REPORT_LINKS_STATIC)
  set(why "cannot tell which package's C library is in the static program, which Built-Using must name:")
  execute_process(COMMAND "${CPACK_SEQUENCE_REPORT_CXX}" -print-file-name=libc.a
    OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${libc}")
    abandon("${why} ${CPACK_SEQUENCE_REPORT_CXX} finds no libc.a")
  endif()
  file(REAL_PATH "${libc}" libc)
  execute_process(COMMAND dpkg-query --search "${libc}"
    OUTPUT_VARIABLE owner ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed OR NOT owner MATCHES "^([^:, ]+(:[^:, ]+)?): ")
    abandon("${why} no package owns ${libc} ${err}")
  endif()
  execute_process(COMMAND dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})"
    "${CMAKE_MATCH_1}" OUTPUT_VARIABLE built_using RESULT_VARIABLE failed)
  if(failed OR NOT built_using MATCHES "^[a-z0-9][a-z0-9+.-]+ \\(= [^)]+\\)$")
    abandon("${why} dpkg-query cannot show the source of ${CMAKE_MATCH_1}")
  endif()
endif()

# CPack gives no way to add Built-Using, and the modes of what it packs, the
# directories above all, and of the ar members follow the builder's umask.
# So the .deb is unpacked, its modes set to 755 for directories and for
# files that anyone may run and to 644 for the rest, and it is made again by
# dpkg-deb, Debian's own tool, which writes fixed modes and dates the ar
# members by SOURCE_DATE_EPOCH (deb-start.cmake sets it). Inside, dpkg-deb
# only pulls later dates back to it, so what is unpacked keeps CPack's dates,
# which are SOURCE_DATE_EPOCH's, and what the unpacking and the rewrite
# change is dated by it again.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE_RECURSE "${tree}")
  run(dpkg-deb --raw-extract "${deb}" "${tree}")
  if(CPACK_SEQUENCE_REPORT_LINKS_STATIC)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Built-Using: ${built_using}\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  run(chmod -R u=rwX,go=rX "${tree}")
  # What unpacking made, and the control file if it was rewritten.
  run(touch -d "@$ENV{SOURCE_DATE_EPOCH}" "${tree}" "${tree}/DEBIAN" "${tree}/DEBIAN/control")
  run(dpkg-deb --root-owner-group --build "${tree}" "${tree}.deb")
  # For everyone to read, whatever the umask.
  file(CHMOD "${tree}.deb" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${tree}.deb" "${deb}")
endforeach()
file(REMOVE_RECURSE "${tree}")
