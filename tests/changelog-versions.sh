#!/bin/sh
# Checks which versions configure takes from the changelog's latest entry,
# and what it makes of them: each version that can be released gives CMake
# the numbers that lead it; each other one is refused with the rule, quoting
# the entry's first line as it stands. A distribution's entry, in another
# source format, and a binNMU's give the upstream version that they package.
# Usage: changelog-versions.sh SOURCE_DIR CMAKE
set -u

usage="usage: changelog-versions.sh SOURCE_DIR CMAKE"
src=${1:?$usage}
cmake=${2:?$usage}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
scratch
cat >"$work/read.cmake" <<EOF
include("$src/packaging/changelog.cmake")
sequence_report_read_changelog("$work/changelog")
message(NOTICE "\${SEQUENCE_REPORT_CHANGELOG_VERSION} \${SEQUENCE_REPORT_CHANGELOG_NUMBERS}")
EOF

mkdir "$work/source"
echo '3.0 (native)' >"$work/source/format"

# read_entry VERSION [OPTIONS]: configure's reading of an entry for VERSION,
# its first line ending in OPTIONS (default: urgency=medium), in said.
read_entry() {
	heading="sequence-report ($1) unstable; ${2:-urgency=medium}"
	printf '%s\n\n  * A change.\n\n -- A <a@example.org>  Sun, 20 Dec 2026 12:00:00 +0000\n' "$heading" >"$work/changelog"
	"$cmake" -P "$work/read.cmake" >"$work/said" 2>&1
}

# VERSION NUMBERS: released, CMake's version being NUMBERS.
while read -r version numbers; do
	if read_entry "$version" && [ "$(cat "$work/said")" = "$version $numbers" ]; then
		record_pass "$version: released, CMake's version $numbers"
	else
		record_failure "$version: not read as $version, CMake's version $numbers:"
		sed 's/^/  /' "$work/said"
	fi
done <<'EOF'
1.0 1.0
1.2~rc1 1.2
1.2~rc1.1 1.2
1.2+ds 1.2
1.2a 1.2
10.20.30.40 10.20.30.40
1.2.3.4.5 1.2.3.4
EOF

# Refused: a hyphen (a Debian revision, which sorts 1.2-rc1 after 1.2), an
# epoch, what git refuses in a tag (~ at the end, two dots, .lock at the
# end, a blank), and what is no Debian version.
for version in 1.2-rc1 1:1.2 1.2~ 1..2 1.lock '1.2 rc1' v1.2 1.2_rc1 ''; do
	if read_entry "$version"; then
		record_failure "'$version': configure went on"
	elif ! tr -s ' \n' '  ' <"$work/said" | grep -qF "'$heading'"; then
		record_failure "'$version': configure did not quote the line as it stands, '$heading':"
		sed 's/^/  /' "$work/said"
	elif ! tr -s ' \n' '  ' <"$work/said" | grep -qF 'a release candidate of 1.2 is 1.2~rc1, which sorts before 1.2'; then
		record_failure "'$version': configure did not give the rule:"
		sed 's/^/  /' "$work/said"
	else
		record_pass "'$version': refused, with the rule and the line as it stands"
	fi
done

# FORMAT VERSION UPSTREAM [OPTIONS]: in a source of FORMAT, an entry for
# VERSION, whose first line ends in OPTIONS, packages UPSTREAM.
while read -r format version upstream options; do
	echo "3.0 ($format)" >"$work/source/format"
	if read_entry "$version" "$options" && [ "$(cut -d' ' -f1 "$work/said")" = "$upstream" ]; then
		record_pass "3.0 ($format), $version${options:+ ($options)}: the upstream version $upstream"
	else
		record_failure "3.0 ($format), $version${options:+ ($options)}: not read as $upstream:"
		sed 's/^/  /' "$work/said"
	fi
done <<'EOF'
quilt 1.0-1 1.0
quilt 1.2~rc1-0.1 1.2~rc1
quilt 2:1.2+ds-3 1.2+ds
quilt 1.0-1+b1 1.0 urgency=low, binary-only=yes
native 1.0+b1 1.0 urgency=low, binary-only=yes
native 1.0+b1 1.0+b1 urgency=medium
EOF
# A revision where the source is native is refused, as dpkg-source refuses it.
echo '3.0 (native)' >"$work/source/format"
if read_entry 1.0-1; then
	record_failure "3.0 (native), 1.0-1: configure went on"
else
	record_pass "3.0 (native), 1.0-1: refused"
fi

finish
