#!/bin/sh
# Checks that the manual page, the changelog's latest entry, the package and
# the README's install line all give the project's version, and that the page
# carries the date of that entry.
# Usage: versions.sh VERSION PAGE CHANGELOG CPACK_CONFIG README
set -u

usage="usage: versions.sh VERSION PAGE CHANGELOG CPACK_CONFIG README"
version=${1:?$usage}
page=${2:?$usage}
changelog=${3:?$usage}
cpack_config=${4:?$usage}
readme=${5:?$usage}
# shellcheck source=tests/checks.sh
. "$(dirname "$0")/checks.sh"

# agree WHAT FOUND WANTED
agree() {
	if [ "$2" = "$3" ]; then
		pass "$1 is $3"
	else
		fail "$1 is '$2', expected '$3'"
	fi
}

# .TH SEQUENCE\-REPORT 1 DATE "sequence\-report VERSION" "User Commands"
header=$(grep '^\.TH ' "$page")
agree "the manual page's version" \
	"$(printf "%s\n" "$header" | sed -n 's/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')" "$version"
agree "the changelog's latest version" \
	"$(sed -n '1s/^sequence-report (\([^)]*\)).*/\1/p' "$changelog")" "$version"
agree "the package's version" \
	"$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$cpack_config")" "$version"
# shellcheck disable=SC2016 # the README's line holds $(...) as text, for the reader's shell
agree "the package that the README installs" \
	"$(sed -n 's|^sudo apt install \./build/sequence-report_\(.*\)_\$(dpkg --print-architecture)\.deb$|\1|p' "$readme")" "$version"

released=$(sed -n 's/^ -- .*>  //p' "$changelog" | head -n 1)
released_day=$(date -u -d "$released" +%Y-%m-%d) ||
	{ echo "FAIL: the changelog's latest date '$released' does not parse"; exit 1; }
agree "the manual page's date" "$(printf "%s\n" "$header" | awk '{ print $4 }')" "$released_day"

finish
