# Removes from DIR every earlier package NAME_*_ARCH.deb, whatever its
# version, so that a failure leaves none and DIR never holds two.
# Usage: cmake -DDIR=... -DNAME=... -DARCH=... -P deb-clear.cmake
file(GLOB earlier "${DIR}/${NAME}_*_${ARCH}.deb")
if(earlier)
  file(REMOVE ${earlier})
endif()
