#!/bin/sh
# Runs the built program the ways a user or a script might, and checks every
# byte it writes and its exit status. PROGRAM may follow an emulator and its
# options, such as qemu-aarch64 -L /usr/aarch64-linux-gnu.
# Usage: end-to-end.sh [EMULATOR...] PROGRAM
set -u

[ $# -gt 0 ] || { echo "usage: end-to-end.sh [EMULATOR...] PROGRAM" >&2; exit 2; }
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
scratch

printf 'The #5 term in the sequence is 81\n' >"$work/line"

# run_failed NAME WHY: the run NAME went wrong, as WHY says; shows what it wrote.
run_failed() {
	record_failure "$1: $2"
	for f in out err; do
		[ -s "$work/$f" ] && { echo "  $f:"; od -c "$work/$f" | sed 's/^/    /'; }
	done
}

# check NAME STATUS: the run left STATUS, the report line in out and nothing
# in err.
check() {
	if [ "$2" -ne 0 ]; then
		run_failed "$1" "exit status $2, expected 0"
	elif ! cmp -s "$work/out" "$work/line"; then
		run_failed "$1" "standard output is not the report line"
	elif [ -s "$work/err" ]; then
		run_failed "$1" "standard error is not empty"
	else
		record_pass "$1"
	fi
}

# check_write_error NAME STATUS REASON: the run failed with status 1 and one
# line naming REASON on standard error.
check_write_error() {
	if [ "$2" -ne 1 ]; then
		run_failed "$1" "exit status $2, expected 1"
	elif [ "$(cat "$work/err")" != "sequence-report: write error: $3" ] ||
		[ "$(wc -l <"$work/err")" -ne 1 ]; then
		run_failed "$1" "standard error is not the one write-error line"
	else
		record_pass "$1"
	fi
}

"$@" >"$work/out" 2>"$work/err"
status=$?
if [ "$(wc -c <"$work/out")" -ne 34 ]; then
	run_failed "no arguments, output to a file" "$(wc -c <"$work/out") bytes, expected 34"
else
	check "no arguments, output to a file" $status
fi

# shellcheck disable=SC2016 # '$HOME' is meant to reach the program unexpanded
"$@" --help --version -h - -- '' ' ' "$(printf '\377\376\200')" \
	'*' '$HOME' 5 -5 >"$work/out" 2>"$work/err"
check "arguments are ignored" $?

env -i "$@" >"$work/out" 2>"$work/err"
check "empty environment" $?

"$@" <&- >"$work/out" 2>"$work/err"
check "standard input closed" $?

"$@" </dev/null >"$work/out" 2>"$work/err"
check "standard input at end of file" $?

# A program that read its input would move the shared offset past it.
printf 'input\n' >"$work/in"
{
	"$@" >"$work/out" 2>"$work/err"
	status=$?
	cat >"$work/rest"
} <"$work/in"
if cmp -s "$work/rest" "$work/in"; then
	check "standard input is left unread" $status
else
	run_failed "standard input is left unread" "the program consumed its input"
fi

{
	"$@" 2>"$work/err"
	echo $? >"$work/status"
} | cat >"$work/out"
check "output to a pipe" "$(cat "$work/status")"

rm -f "$work/out"
"$@" >/dev/full 2>"$work/err"
check_write_error "output to a full device" $? "No space left on device"

# A library preloaded into the program (as libfaketime is, in a build that
# varies the clock) may open a file as it starts, which takes the lowest free
# descriptor, here 1; so nothing is preloaded, and the descriptor stays closed.
env -u LD_PRELOAD "$@" >&- 2>"$work/err"
check_write_error "standard output closed" $? "Bad file descriptor"

# A pipe whose reader has already gone, made without a race: the FIFO is
# opened for reading and writing, then again for writing, and the first
# descriptor is closed, leaving the program a pipe with no reader at all. env
# sets SIGPIPE for the program, whatever this shell's own signal state is.
mkfifo "$work/fifo"
exec 3<>"$work/fifo"
exec 4>"$work/fifo"
exec 3<&-

env --default-signal=PIPE "$@" >&4 2>"$work/err"
status=$?
if [ "$status" -le 128 ] || [ "$(kill -l "$status")" != PIPE ]; then
	run_failed "pipe with no reader, SIGPIPE default" "exit status $status, expected an end by SIGPIPE"
elif [ -s "$work/err" ]; then
	run_failed "pipe with no reader, SIGPIPE default" "standard error is not empty"
else
	record_pass "pipe with no reader, SIGPIPE default"
fi

env --ignore-signal=PIPE "$@" >&4 2>"$work/err"
check_write_error "pipe with no reader, SIGPIPE ignored" $? "Broken pipe"
exec 4>&-

finish
