#!/bin/sh
# Checks that the Debian copyright file has the lines of the machine-readable
# format that name the format, its files, their copyright (as LICENSE gives
# it) and the licence, and that it carries the whole licence text of LICENSE.
# Usage: copyright.sh COPYRIGHT LICENSE
set -u

usage="usage: copyright.sh COPYRIGHT LICENSE"
copyright=${1:?$usage}
licence=${2:?$usage}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
scratch
text=$work/text

# has LINE: the copyright file holds LINE as it stands.
has() {
	if grep -qxF -- "$1" "$copyright"; then
		record_pass "has '$1'"
	else
		record_failure "no line '$1'"
	fi
}

has 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/'
has 'Files: *'
has "Copyright: $(sed -n 's/^Copyright (c) //p' "$licence")"
has 'License: Expat'

# The licence text is the paragraph after "License:", with one blank in front
# of each line and " ." for each empty line; any other line is marked bad.
sed -n '/^License: /,$p' "$copyright" | sed '1d; s/^ \.$//; t; s/^ \([^ ]\)/\1/; t; s/^/(bad line) /' >"$text"
if sed -n '/^Permission is hereby granted/,$p' "$licence" | cmp -s - "$text"; then
	record_pass "the licence text is LICENSE's, from 'Permission' to the end"
else
	record_failure "the licence text differs from LICENSE's:"
	sed -n '/^Permission is hereby granted/,$p' "$licence" | diff - "$text" | sed 's/^/  /'
fi

finish
