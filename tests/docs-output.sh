#!/bin/sh
# Checks that the README and the manual page show the program's line exactly
# as the built program prints it. Usage: docs-output.sh README PAGE.gz [EMULATOR...] PROGRAM
set -u

usage="usage: docs-output.sh README PAGE.gz [EMULATOR...] PROGRAM"
readme=${1:?$usage}
page=${2:?$usage}
shift 2
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
command -v groff >/dev/null 2>&1 ||
	{ echo "FAIL: needs groff (Debian package: groff-base)"; exit 1; }

printed=$("$@") || { echo "FAIL: $* exited with status $?"; exit 1; }

# compare WHERE SHOWN: passes if SHOWN, the line that WHERE shows, is the line
# the program printed.
compare() {
	if [ "$2" = "$printed" ]; then
		record_pass "$1 shows the line the program prints"
	else
		record_failure "$1 does not show the line the program prints"
		echo "  shown:   '$2'"
		echo "  printed: '$printed'"
	fi
}

# The README's first code block is the program's output.
compare "$readme, first code block" \
	"$(awk '/^```/ { if (inside) exit; inside = 1; next } inside' "$readme")"

# The manual page as a reader sees it: the line after the first example's
# command.
compare "$page, EXAMPLES" \
	"$(gzip -dc "$page" | groff -man -Tascii -P-cbou | sed 's/^ *//' |
		awk 'command == "$ sequence-report" { print; exit } { command = $0 }')"

finish
