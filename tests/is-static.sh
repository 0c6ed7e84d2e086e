#!/bin/sh
# Checks that the program is linked statically in the way the build chose: it
# asks for no dynamic loader, which is what makes it start fast, and it is a
# position-dependent executable (static) or a PIE (static-pie). Usage:
# is-static.sh PROGRAM static|static-pie
set -u

prog=${1:?usage: is-static.sh PROGRAM static|static-pie}
mode=${2:?usage: is-static.sh PROGRAM static|static-pie}
case $mode in
static) type=EXEC ;;
static-pie) type=DYN ;;
*) echo "FAIL: unknown link mode '$mode'"; exit 1 ;;
esac
command -v readelf >/dev/null 2>&1 ||
	{ echo "FAIL: needs readelf (Debian package: binutils)"; exit 1; }
headers=$(readelf -hlW "$prog") || { echo "FAIL: readelf cannot read $prog"; exit 1; }

failures=0
if echo "$headers" | grep -q 'Requesting program interpreter'; then
	echo "FAIL: $prog asks for a dynamic loader:"
	echo "$headers" | grep 'Requesting program interpreter'
	failures=1
fi
if ! echo "$headers" | grep -q "Type:[[:space:]]*$type "; then
	echo "FAIL: $prog is not of ELF type $type, as $mode makes it:"
	echo "$headers" | grep 'Type:'
	failures=1
fi
[ "$failures" -eq 0 ] && echo "ok: $prog is linked $mode (ELF type $type, no loader)"
exit "$failures"
