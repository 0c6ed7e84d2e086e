#!/bin/sh
# Checks that the changelog's latest entry, as dpkg-parsechangelog reads it
# (packaging/latest-entry.sh), is well formed and gives VERSION, the version
# that configure read from its first line, and that the manual page PAGE, as
# configure made it, gives VERSION and the UTC day of that entry's date in
# its .TH line. Each failure names what disagrees and what each holds.
# Usage: versions.sh SOURCE_DIR VERSION PAGE
set -u

usage="usage: versions.sh SOURCE_DIR VERSION PAGE"
src=${1:?$usage}
version=${2:?$usage}
page=${3:?$usage}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
scratch
said=$work/said

if changelog_version=$(sh "$src/packaging/latest-entry.sh" Version 2>"$said") &&
	released=$(sh "$src/packaging/latest-entry.sh" Timestamp 2>"$said") &&
	dated=$(sh "$src/packaging/latest-entry.sh" Date 2>"$said"); then
	held "packaging/changelog is well formed; its latest entry is dated $dated"
else
	missed "packaging/changelog cannot be read:"
	sed 's/^/  /' "$said"
	finish
	exit
fi
if [ "$changelog_version" = "$version" ]; then
	held "the latest entry of packaging/changelog is for $version, as configure read it"
else
	missed "dpkg-parsechangelog reads version '$changelog_version' in the latest entry of packaging/changelog, but configure read $version from its first line"
fi

# .TH SEQUENCE\-REPORT 1 DATE "sequence\-report VERSION" "User Commands"
th=$(grep -m 1 '^\.TH ' "$page")
page_version=$(printf '%s\n' "$th" | sed -n 's/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')
page_day=$(printf '%s\n' "$th" | awk '{ print $4 }')
released_day=$(date -u -d "@$released" +%Y-%m-%d)
if [ "$page_version" = "$version" ]; then
	held "the manual page gives version $version in its .TH line"
else
	missed "the manual page $page gives version '$page_version' in its .TH line, but packaging/changelog gives $version"
fi
if [ "$page_day" = "$released_day" ]; then
	held "the manual page is dated $released_day, the UTC day of the latest entry of packaging/changelog"
else
	missed "the manual page $page is dated '$page_day' in its .TH line, but the latest entry of packaging/changelog is dated $dated, which is $released_day in UTC"
fi

finish
