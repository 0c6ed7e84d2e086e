#!/bin/sh
# Checks that the program is a static, position-dependent executable: it asks
# for no dynamic loader, which is what makes it start fast. Usage:
# is_static.sh PROGRAM
set -u

prog=${1:?usage: is_static.sh PROGRAM}
command -v readelf >/dev/null 2>&1 ||
	{ echo "FAIL: needs readelf (Debian package: binutils)"; exit 1; }
headers=$(readelf -hlW "$prog") || { echo "FAIL: readelf cannot read $prog"; exit 1; }

failures=0
if echo "$headers" | grep -q 'Requesting program interpreter'; then
	echo "FAIL: $prog asks for a dynamic loader:"
	echo "$headers" | grep 'Requesting program interpreter'
	failures=1
fi
# A static PIE has no interpreter either, but relocates itself at every start.
if ! echo "$headers" | grep -q 'Type:[[:space:]]*EXEC'; then
	echo "FAIL: $prog is not a position-dependent executable:"
	echo "$headers" | grep 'Type:'
	failures=1
fi
[ "$failures" -eq 0 ] && echo "ok: $prog is static and position-dependent"
exit "$failures"
