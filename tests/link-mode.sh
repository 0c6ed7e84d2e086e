#!/bin/sh
# Tells how PROGRAM is linked, from its ELF headers: dynamic where it asks for
# a dynamic loader, static-pie where it does not and is a PIE (ELF type DYN),
# static otherwise. A static program starts fast because it asks for no
# loader. Given MODE, checks that PROGRAM is linked so, as a test; without,
# prints the mode. Usage: link-mode.sh PROGRAM [static|static-pie|dynamic]
set -u
# readelf's headings, read below, are translated in other locales.
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"

prog=${1:?usage: link-mode.sh PROGRAM [static|static-pie|dynamic]}
expected=${2:-}
command -v readelf >/dev/null 2>&1 ||
	{ echo "FAIL: needs readelf (Debian package: binutils)"; exit 1; }
headers=$(readelf -hlW "$prog") || { echo "FAIL: readelf cannot read $prog"; exit 1; }
case $headers in
*'Requesting program interpreter'*) mode=dynamic ;;
*) if printf '%s\n' "$headers" | grep -q 'Type:[[:space:]]*DYN '; then mode=static-pie; else mode=static; fi ;;
esac
if [ -z "$expected" ]; then
	echo "$mode"
elif [ "$mode" = "$expected" ]; then
	echo "ok: $prog is linked $mode"
else
	echo "FAIL: $prog is linked $mode, not $expected, as the build chose"
	exit 1
fi
