#!/bin/sh
# shellcheck disable=SC2016 # the backquotes are the docs'
# Checks that the docs name the architectures that packaging/architectures
# lists, no more and no fewer: README.md's processors, as `uname -m` prints
# them, from "CPU is what `uname -m` prints:" to the end of that sentence;
# README-release.md's Debian names, in "(today `...`)".
# Usage: architectures.sh SOURCE_DIR
set -u

src=${1:?usage: architectures.sh SOURCE_DIR}
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"

# listed FIELD: that field of every line of the list, sorted, on one line.
listed() { sed '/^#/d; /^$/d' "$src/packaging/architectures" | awk -v f="$1" '{ print $f }' | sort | paste -sd ' '; }

# The processors of README.md: each `NAME` followed by " (" in the sentence.
named=$(tr '\n' ' ' <"$src/README.md" | sed -n 's/.*CPU is what `uname -m` prints: \([^.]*\)\..*/\1/p' |
	grep -o '`[^`]*` (' | tr -d '`( ' | sort | paste -sd ' ')
if [ "$named" = "$(listed 3)" ]; then
	record_pass "README.md names the processors of packaging/architectures: $named"
else
	record_failure "README.md names the processors '$named', where packaging/architectures lists '$(listed 3)'"
fi

named=$(tr '\n' ' ' <"$src/README-release.md" | sed -n 's/.*(today `\([^`]*\)`).*/\1/p' | tr ' ' '\n' | sort | paste -sd ' ')
if [ "$named" = "$(listed 1)" ]; then
	record_pass "README-release.md names the architectures of packaging/architectures: $named"
else
	record_failure "README-release.md names the architectures '$named', where packaging/architectures lists '$(listed 1)'"
fi

finish
