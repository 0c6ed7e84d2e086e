# shellcheck shell=sh
# What the test scripts share, sourced by each that reads a tool's output or
# makes several checks: the locale that tools are read in, a count of the
# checks that held, of those that did not and of those skipped, the closing
# line that says so, and the removal of the script's temporary directory,
# also when it is interrupted.

# The tools' output is read in one language, and every pattern means the
# same, whatever the caller's locale (readelf's, translated, or Turkish
# case rules, in which I is not the capital of i). gettext reads LANGUAGE
# before LC_ALL in any locale but C, so that it goes too.
LC_ALL=C.UTF-8
export LC_ALL
unset LANGUAGE
passes=0
failures=0
skips=0

# record_pass WHAT: the check WHAT held.
record_pass() {
	passes=$((passes + 1))
	echo "ok: $1"
}

# record_failure WHAT: the check WHAT did not hold; the script goes on, and the
# caller may print more after it.
record_failure() {
	failures=$((failures + 1))
	echo "FAIL: $1"
}

# record_skip WHAT WHY: the check WHAT could not be made, for WHY.
record_skip() {
	skips=$((skips + 1))
	echo "skip: $1: $2"
}

# finish: the closing line, and a status that fails if any check did.
finish() {
	if [ "$skips" -eq 0 ]; then
		echo "$passes passed, $failures failed"
	else
		echo "$passes passed, $failures failed, $skips skipped"
	fi
	[ "$failures" -eq 0 ]
}

# scratch: makes the script's temporary directory, sets work to it and
# removes it when the script ends, however it ends: sh runs no EXIT trap for
# a signal that it does not trap.
scratch() {
	work=$(mktemp -d) || exit 1
	trap 'rm -rf "$work"' EXIT
	trap 'exit 130' INT
	trap 'exit 143' TERM
	trap 'exit 129' HUP
}
