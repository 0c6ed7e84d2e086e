# shellcheck shell=bash
# What CI's scripts share: tests/tally.sh's locale and scratch, fail,
# debian_mirror, doc_line, lintian_clean and logged.
# shellcheck source=tests/tally.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tests/tally.sh"
set -o pipefail

fail() {
	echo "ci: $*" >&2
	exit 1
}

# debian_mirror: the Debian archive that this machine's apt sources name.
debian_mirror() {
	local mirror
	# shellcheck disable=SC2016 # apt's own placeholder
	mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Identifier: Packages' | sort -u | sed -n 1p)
	[ -n "$mirror" ] || fail "this machine's apt sources name no Debian archive"
	printf '%s\n' "$mirror"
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

# lintian_clean CHANGES [TAG...]: lintian at its widest shows no tag of what
# CHANGES lists but those that INSTALL.md explains and the TAGs.
lintian_clean() {
	local out changes=$1 tag also=()
	shift
	for tag; do also+=(-e "^.: sequence-report source: $tag\( \|$\)"); done
	out=$(lintian -E -I --pedantic --display-experimental --fail-on none "$changes" 2>&1) || fail "lintian failed on $changes"
	out=$(grep -v "${also[@]}" -e '^running with root privileges' \
		-e '^W: sequence-report source: newer-standards-version ' \
		-e '^P: sequence-report source: package-uses-old-debhelper-compat-version 13$' \
		-e '^P: sequence-report source: redundant-\(priority-optional\|rules-requires-root-no\)-field ' <<<"$out") || [ $? -eq 1 ] || fail "grep failed on lintian's tags"
	[ -z "$out" ] || fail "lintian on $changes:"$'\n'"$out"
	echo "lintian: $changes: no tag but those INSTALL.md explains${*:+, and $*}"
}

# logged LOG COMMAND...: COMMAND with its output in LOG, shown whole if it
# fails, and its last three lines (ctest's summary) if not.
logged() {
	local log=$1
	shift
	"$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
	tail -n 3 "$log"
}
