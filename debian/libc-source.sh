#!/bin/sh
# Prints the source package of the C library that CXX links into a static
# program, as Built-Using names it, such as "glibc (= 2.36-9)". A cross
# toolchain's C library (libc6-dev-arm64-cross) is glibc's, repacked: its
# own Built-Using names the glibc it holds. Usage: libc-source.sh CXX
set -eu
cxx=${1:?usage: libc-source.sh CXX}
why="cannot tell which C library $cxx links, which Built-Using must name:"
libc=$("$cxx" -print-file-name=libc.a)
case $libc in
/*) libc=$(realpath "$libc") ;;
*) echo "libc-source.sh: $why it finds no libc.a" >&2; exit 1 ;;
esac
owner=$(dpkg-query --search "$libc") || { echo "libc-source.sh: $why no package owns $libc" >&2; exit 1; }
owner=${owner%%: *}
glibc=$(dpkg-query --show --showformat='${Built-Using}' "$owner" | tr ',' '\n' |
	sed -n 's/^ *\(glibc (= [^)]*)\) *$/\1/p')
[ -n "$glibc" ] || glibc=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' "$owner")
echo "$glibc"
