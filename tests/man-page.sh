#!/bin/sh
# Checks that the manual page, compressed as it is installed, renders without
# a single groff warning. Usage: man-page.sh PAGE.gz
set -u

page=${1:?usage: man-page.sh PAGE.gz}
command -v groff >/dev/null 2>&1 ||
	{ echo "FAIL: needs groff (Debian package: groff-base)"; exit 1; }
gzip -t "$page" || { echo "FAIL: $page is not gzip data"; exit 1; }
if ! warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1) || [ -n "$warnings" ]; then
	echo "FAIL: groff warns about $page:"
	echo "$warnings"
	exit 1
fi
echo "ok: $page renders without warnings"
