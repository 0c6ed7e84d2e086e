#!/bin/sh
# Checks the rule for a release's version (packaging/version.sh) on a table
# of versions, and on the two latest entries of NEWS. Two versions are
# ordered as Debian orders them, by dpkg: where there is none, as on systems
# other than Debian's, the checks that need it are skipped.
# Usage: version-rule.sh SOURCE_DIR
set -u

src=${1:?usage: version-rule.sh SOURCE_DIR}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
# shellcheck source=packaging/version.sh
. "$src/packaging/version.sh"

# VERSION PREVIOUS SAID: the rule refuses VERSION after PREVIOUS (- for
# none), saying SAID, or takes it where SAID is -.
while read -r version previous said; do
	[ "$previous" != - ] || previous=
	got=$(version_refusal "$version" "$previous")
	case $said:$got in
	*:"no dpkg to order "*) record_skip "$version after $previous" "$got" ;;
	-:) record_pass "$version after ${previous:-nothing}: taken" ;;
	-:*) record_failure "$version after ${previous:-nothing}: refused: $got" ;;
	*:*"$said"*) record_pass "$version after ${previous:-nothing}: refused, naming $said" ;;
	*) record_failure "$version after ${previous:-nothing}: not refused naming '$said': '$got'" ;;
	esac
done <<'TABLE'
1.0 - -
1.2~rc1 1.1 -
1.2 1.2~rc1 -
1.2.1 1.2 -
1.2+ds 1.2 -
10.20.30.40 9 -
1.2rc1 1.1 1.2~rc1
1.2RC1 1.1 1.2~RC1
1.2-rc1 1.1 1.2~rc1
1.2.beta2 1.1 1.2~beta2
1.2alpha - 1.2~alpha
1.2pre3 - 1.2~pre3
v1.2 - no version
1:1.2 - no version
1.2_rc1 - 1.2~rc1
1..2 - no version
1.2~ - no version
1.lock - no version
1.1 1.2 sorts at or below 1.2
1.2 1.2 sorts at or below 1.2
1.2~rc1 1.2 sorts at or below 1.2
TABLE

# The latest entry of NEWS follows the one before it.
# shellcheck disable=SC2046 # one word a version
set -- $(sed -n 's/^sequence-report \([^ ]*\) ([0-9-]*)$/\1/p' "$src/NEWS")
why=$(version_refusal "${1:-none}" "${2:-}")
if [ "${why#no dpkg to order }" != "$why" ]; then
	record_skip "NEWS: ${1:-none} follows ${2:-nothing}" "$why"
elif [ -z "$why" ]; then
	record_pass "NEWS: ${1:-none} follows ${2:-nothing}"
else
	record_failure "NEWS: $why"
fi

finish
