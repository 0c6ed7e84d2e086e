#!/bin/sh
# Checks that the version that project() in CMakeLists.txt gives is the one
# that the manual page's .TH line, the latest entry of packaging/changelog and
# the README's install line give; that the changelog is well formed, as
# packaging/latest-entry.sh reads it; and that the page's .TH date is the UTC
# day of the latest entry's date. Each failure names the files that disagree
# and what each holds. Usage: versions.sh SOURCE_DIR VERSION
set -u

usage="usage: versions.sh SOURCE_DIR VERSION"
src=${1:?$usage}
version=${2:?$usage}
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"
cd "$src" || exit 1
project="project() in CMakeLists.txt"
said=$(mktemp) || exit 1
trap 'rm -f "$said"' EXIT

released_day=
if changelog_version=$(sh packaging/latest-entry.sh Version 2>"$said") &&
	released=$(sh packaging/latest-entry.sh Timestamp 2>"$said") &&
	dated=$(sh packaging/latest-entry.sh Date 2>"$said"); then
	released_day=$(date -u -d "@$released" +%Y-%m-%d)
	pass "packaging/changelog is well formed; its latest entry is dated $dated"
else
	changelog_version=
	fail "packaging/changelog cannot be read:"
	sed 's/^/  /' "$said"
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
	[ -z "$released_day" ] || same "the latest entry of packaging/changelog" "$changelog_version"
	same "README.md, in its 'sudo apt install' line," "$readme_version"
fi

if [ -n "$released_day" ]; then
	if [ "$page_day" = "$released_day" ]; then
		pass "sequence-report.1's .TH date is $released_day, the UTC day of the latest entry of packaging/changelog"
	else
		fail "sequence-report.1 gives the date '$page_day' in its .TH line, but the latest entry of packaging/changelog is dated $dated, which is $released_day in UTC, the day the page must give"
	fi
fi

finish
