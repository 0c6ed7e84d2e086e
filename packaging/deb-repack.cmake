# Run by cpack once it has written the .deb (CPACK_POST_BUILD_SCRIPTS).

# A static program carries the C library that it was linked with, so Debian
# Policy asks its package to name that library's source in Built-Using:
# the source package, and its version, of the libc.a that the compiler links.
if(CPACK_SEQUENCE_REPORT_LINKS_STATIC)
  set(fail "package: cannot tell which package's C library is in the static program, which Built-Using must name:")
  execute_process(COMMAND "${CPACK_SEQUENCE_REPORT_CXX}" -print-file-name=libc.a
    OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${libc}")
    message(FATAL_ERROR "${fail} ${CPACK_SEQUENCE_REPORT_CXX} finds no libc.a")
  endif()
  file(REAL_PATH "${libc}" libc)
  execute_process(COMMAND dpkg-query --search "${libc}"
    OUTPUT_VARIABLE owner ERROR_VARIABLE err RESULT_VARIABLE failed)
  if(failed OR NOT owner MATCHES "^([^:, ]+(:[^:, ]+)?): ")
    message(FATAL_ERROR "${fail} no package owns ${libc} ${err}")
  endif()
  execute_process(COMMAND dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})"
    "${CMAKE_MATCH_1}" OUTPUT_VARIABLE built_using RESULT_VARIABLE failed)
  if(failed OR NOT built_using MATCHES "^[a-z0-9][a-z0-9+.-]+ \\(= [^)]+\\)$")
    message(FATAL_ERROR "${fail} dpkg-query cannot show the source of ${CMAKE_MATCH_1}")
  endif()
endif()

# CPack gives no way to add Built-Using, and the members of the ar archive that
# it writes take their modes from the builder's umask. So the .deb is unpacked
# and made again by dpkg-deb, Debian's own tool, which writes fixed modes and
# dates the ar members by SOURCE_DATE_EPOCH (deb-start.cmake sets it). Inside,
# dpkg-deb only pulls later dates back to it, so what is unpacked keeps
# CPack's dates, which are SOURCE_DATE_EPOCH's, and what the unpacking and the
# rewrite change is dated by it again.
set(tree "${CPACK_TOPLEVEL_DIRECTORY}/finish")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${tree}" DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  if(CPACK_SEQUENCE_REPORT_LINKS_STATIC)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Built-Using: ${built_using}\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    file(CHMOD "${tree}/DEBIAN/control" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  # What unpacking made, and the control file if it was rewritten.
  execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}"
    "${tree}" "${tree}/DEBIAN" "${tree}/DEBIAN/control" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE "${tree}")
