#!/bin/sh
# Checks that the manual page renders without a single groff warning.
# Usage: man_page.sh PAGE
set -u

page=${1:?usage: man_page.sh PAGE}
command -v groff >/dev/null 2>&1 ||
	{ echo "FAIL: needs groff (Debian package: groff-base)"; exit 1; }
if ! warnings=$(groff -man -ww -z "$page" 2>&1) || [ -n "$warnings" ]; then
	echo "FAIL: groff warns about $page:"
	echo "$warnings"
	exit 1
fi
echo "ok: $page renders without warnings"
