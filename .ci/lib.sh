# shellcheck shell=bash
# What CI's scripts share: tests/tally.sh's locale, fail, and doc_line.
# shellcheck source=tests/tally.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tests/tally.sh"
set -o pipefail

fail() {
	echo "ci: $*" >&2
	exit 1
}

# doc_line FILE PREFIX: the one line of FILE that begins with PREFIX, once
# indented, so that CI runs the command that the document gives.
doc_line() {
	local found
	found=$(sed 's/^[[:blank:]]*//' "$1" | awk -v p="$2" 'index($0, p) == 1')
	[ -n "$found" ] || fail "$1 holds no line that begins with: $2"
	[ "$(wc -l <<<"$found")" -eq 1 ] || fail "$1 holds more than one line that begins with: $2"
	printf '%s\n' "$found"
}

# lintian_clean CHANGES: lintian at its widest shows no tag of what CHANGES
# lists but those that INSTALL.md explains.
lintian_clean() {
	local out
	out=$(lintian -E -I --pedantic --display-experimental --fail-on none "$1" 2>&1) || fail "lintian failed on $1"
	out=$(grep -v -e '^running with root privileges' \
		-e '^W: sequence-report source: newer-standards-version ' \
		-e '^P: sequence-report source: package-uses-old-debhelper-compat-version 13$' \
		-e '^P: sequence-report source: redundant-\(priority-optional\|rules-requires-root-no\)-field ' <<<"$out") || :
	[ -z "$out" ] || fail "lintian on $1:"$'\n'"$out"
	echo "lintian: $1: no tag but those INSTALL.md explains"
}

# logged LOG COMMAND...: COMMAND with its output in LOG, shown whole if it
# fails, and its last three lines (ctest's summary) if not.
logged() {
	local log=$1
	shift
	"$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
	tail -n 3 "$log"
}
