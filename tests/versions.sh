#!/bin/sh
# Checks configure's reading of the changelog's latest entry against
# dpkg-parsechangelog's: that the changelog is well formed
# (packaging/changelog-parses.sh), that the entry is for DEBIAN_VERSION and
# dated EPOCH, as configure read them, and that the manual page PAGE, as
# configure made it, gives VERSION, the upstream version that configure read
# in it, and the UTC day of EPOCH in its .TH line. Each failure names what
# disagrees and what each holds.
# Usage: versions.sh SOURCE_DIR DEBIAN_VERSION VERSION EPOCH PAGE
set -u

usage="usage: versions.sh SOURCE_DIR DEBIAN_VERSION VERSION EPOCH PAGE"
src=${1:?$usage}
debian_version=${2:?$usage}
version=${3:?$usage}
epoch=${4:?$usage}
page=${5:?$usage}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
scratch
changelog=$src/debian/changelog

# parsed_field FIELD: the latest entry's FIELD, as dpkg-parsechangelog reads it.
parsed_field() { dpkg-parsechangelog -l "$changelog" -S "$1"; }
if sh "$src/packaging/changelog-parses.sh" versions 2>"$work/why" && dated=$(parsed_field Date); then
	record_pass "debian/changelog is well formed; its latest entry is dated $dated"
else
	record_failure "debian/changelog cannot be read:"
	sed 's/^/  /' "$work/why"
	finish
	exit
fi
changelog_version=$(parsed_field Version)
if [ "$changelog_version" = "$debian_version" ]; then
	record_pass "the latest entry of debian/changelog is for $debian_version, as configure read it"
else
	record_failure "dpkg-parsechangelog reads version '$changelog_version' in the latest entry of debian/changelog, but configure read $debian_version from its first line"
fi
released=$(parsed_field Timestamp)
if [ "$released" = "$epoch" ]; then
	record_pass "the latest entry is dated $epoch seconds after 1970-01-01 00:00:00 UTC, as configure read it"
else
	record_failure "dpkg-parsechangelog dates the latest entry $released seconds after 1970-01-01 00:00:00 UTC, but configure read $epoch"
fi

# .TH SEQUENCE\-REPORT 1 DATE "sequence\-report VERSION" "User Commands"
th=$(grep -m 1 '^\.TH ' "$page")
page_version=$(printf '%s\n' "$th" | sed -n 's/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')
page_day=$(printf '%s\n' "$th" | awk '{ print $4 }')
released_day=$(date -u -d "@$released" +%Y-%m-%d)
if [ "$page_version" = "$version" ]; then
	record_pass "the manual page gives version $version in its .TH line"
else
	record_failure "the manual page $page gives version '$page_version' in its .TH line, but configure read $version in debian/changelog"
fi
if [ "$page_day" = "$released_day" ]; then
	record_pass "the manual page is dated $released_day, the UTC day of the latest entry of debian/changelog"
else
	record_failure "the manual page $page is dated '$page_day' in its .TH line, but the latest entry of debian/changelog is dated $dated, which is $released_day in UTC"
fi

finish
