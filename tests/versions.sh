#!/bin/sh
# Checks that the version that project() in CMakeLists.txt gives is the one
# that the manual page's .TH line, the latest entry of packaging/changelog and
# the README's install line give; that the entry is well formed, with a
# trailer that dates it; and that the page's .TH date is the UTC day of that
# date. Each failure names the two files that disagree and what each holds.
# Usage: versions.sh SOURCE_DIR VERSION
set -u

usage="usage: versions.sh SOURCE_DIR VERSION"
src=${1:?$usage}
version=${2:?$usage}
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
cd "$src" || exit 1
project="project() in CMakeLists.txt"

# The latest entry: its first line, and the lines up to the next entry's.
entry=$(awk 'NR > 1 && /^[^ \t]/ { exit } { print }' packaging/changelog)
header=$(printf '%s\n' "$entry" | sed -n 1p)
changelog_version=$(printf '%s\n' "$header" |
	sed -n 's/^sequence-report (\([^)]*\)) [^;]\{1,\}; urgency=[a-z]\{1,\}$/\1/p')
if [ -z "$changelog_version" ]; then
	fail "packaging/changelog begins '$header', not an entry's first line, 'sequence-report (VERSION) unstable; urgency=medium'"
fi
# dch writes the trailer so: one blank, two dashes, the name and address, two
# blanks, and the date as date -R gives it.
trailer=$(printf '%s\n' "$entry" | sed -n '/^ --/{p;q;}')
released=$(printf '%s\n' "$trailer" | sed -n 's/^ -- [^ <][^<]* <[^>]*>  \([A-Z][a-z][a-z], [0-9]\{1,2\} [A-Z][a-z][a-z] [0-9]\{4\} [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9]\{4\}\)$/\1/p')
released_day=
form="' -- NAME <EMAIL>  DATE', with two blanks before a DATE such as 'Sun, 20 Dec 2026 12:00:00 +0000', as dch writes it"
if [ -z "$trailer" ]; then
	fail "the latest entry of packaging/changelog has no trailer line $form"
elif [ -z "$released" ]; then
	fail "the latest entry of packaging/changelog ends '$trailer', not $form"
elif ! released_day=$(date -u -d "$released" +%Y-%m-%d 2>/dev/null); then
	fail "the latest entry of packaging/changelog is dated '$released', which is no date"
else
	pass "the latest entry of packaging/changelog is well formed, dated $released"
fi

# .TH SEQUENCE\-REPORT 1 DATE "sequence\-report VERSION" "User Commands"
th=$(grep -m 1 '^\.TH ' sequence-report.1)
page_version=$(printf '%s\n' "$th" | sed -n 's/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')
page_day=$(printf '%s\n' "$th" | awk '{ print $4 }')
# shellcheck disable=SC2016 # the README's line holds $(...) as text, for the reader's shell
readme_version=$(sed -n 's|^sudo apt install \./build/sequence-report_\(.*\)_\$(dpkg --print-architecture)\.deb$|\1|p' README.md)

# Where all three give one version and project() another, that is one fault.
if [ "$page_version" != "$version" ] && [ "$page_version" = "$changelog_version" ] &&
	[ "$page_version" = "$readme_version" ]; then
	fail "$project gives version $version, but sequence-report.1, packaging/changelog and README.md all give $page_version"
else
	# same WHERE FOUND: WHERE gives version FOUND, which must be project()'s.
	same() {
		if [ "$2" = "$version" ]; then
			pass "$1 gives version $version, as $project does"
		else
			fail "$1 gives version '$2', but $project gives $version"
		fi
	}
	same "sequence-report.1, in its .TH line," "$page_version"
	same "the latest entry of packaging/changelog" "$changelog_version"
	same "README.md, in its 'sudo apt install' line," "$readme_version"
fi

if [ -n "$released_day" ]; then
	if [ "$page_day" = "$released_day" ]; then
		pass "sequence-report.1's .TH date is $released_day, the UTC day of the latest entry of packaging/changelog"
	else
		fail "sequence-report.1 gives the date '$page_day' in its .TH line, but the latest entry of packaging/changelog is dated $released, which is $released_day in UTC, the day the page must give"
	fi
fi

finish
