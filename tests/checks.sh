# shellcheck shell=sh
# What the test scripts that make several checks share, sourced by each: a
# count of the checks that held and of those that did not, and the closing
# line that says so.
passes=0
failures=0

# pass WHAT: the check WHAT held.
pass() {
	passes=$((passes + 1))
	echo "ok: $1"
}

# fail WHAT: the check WHAT did not hold; the caller may print more after it.
fail() {
	failures=$((failures + 1))
	echo "FAIL: $1"
}

# finish: the closing line, and a status that fails if any check did.
finish() {
	echo "$passes passed, $failures failed"
	[ "$failures" -eq 0 ]
}
