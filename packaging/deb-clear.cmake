# Removes from DIR every earlier package NAME_*_ARCH.deb, whatever its
# version, so that a failure leaves none and DIR never holds two. Included,
# or run as cmake -DDIR=... -DNAME=... -DARCH=... -P deb-clear.cmake.
function(sequence_report_deb_clear dir name arch)
  file(GLOB earlier "${dir}/${name}_*_${arch}.deb")
  if(earlier)
    file(REMOVE ${earlier})
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  sequence_report_deb_clear("${DIR}" "${NAME}" "${ARCH}")
endif()
