#!/bin/sh
# Checks that the manual page, compressed as it is installed, renders without
# a single groff warning, and, given them, that its heading names VERSION
# and DATE. Usage: man-page.sh PAGE.gz [VERSION DATE]
set -u

page=${1:?usage: man-page.sh PAGE.gz [VERSION DATE]}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
command -v groff >/dev/null 2>&1 ||
	{ echo "FAIL: needs groff (Debian package: groff-base)"; exit 1; }
if ! warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1) || [ -n "$warnings" ]; then
	record_failure "groff warns about $page:"
	echo "$warnings"
else
	record_pass "$page renders without warnings"
fi
if [ $# -eq 3 ]; then
	heading=$(gzip -dc "$page" | sed -n 1p)
	expected=".TH SEQUENCE\\-REPORT 1 $3 \"sequence\\-report $2\" \"User Commands\""
	if [ "$heading" = "$expected" ]; then
		record_pass "its heading names $2 and $3"
	else
		record_failure "its heading is '$heading', not '$expected'"
	fi
fi

finish
