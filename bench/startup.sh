#!/bin/sh
# Measures what a run of the program costs, side by side with /bin/true in the
# same session: time per run, instructions executed (where valgrind is
# installed), file size and peak memory, each against its target where it has
# one. Usage: bench/startup.sh [PROGRAM] (default: build/sequence-report next
# to this script; RUNS=N changes how many runs each gets, default 2000)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
prog=${1:-$root/build/sequence-report}
batch=50

# Leading zeros are dropped because sh arithmetic would read them as octal.
digits=${RUNS:-2000}
runs=${digits#"${digits%%[!0]*}"}
case $runs in
'' | *[!0-9]* | ??????????*)
	echo "startup.sh: RUNS must be a whole number from 1 to 999999999, not '$digits'" >&2
	exit 2
	;;
esac
rounded=$(((runs + batch - 1) / batch * batch))
if [ "$rounded" -ne "$runs" ]; then
	echo "startup.sh: RUNS=$runs is not a multiple of $batch; rounded up to $rounded" >&2
fi

[ -x "$prog" ] || { echo "startup.sh: no program at $prog; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "startup.sh: needs GNU time (Debian package: time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }

batch_of() {
	i=0
	while [ $i -lt $batch ]; do "$1" >/dev/null; i=$((i + 1)); done
}

# verdict OK: how a figure stands against its target.
verdict() { if [ "$1" -ne 0 ]; then echo met; else echo MISSED; fi; }

# Alternate batches of the two, so that a change in machine load hits both.
prog_ns=0
true_ns=0
done_runs=0
while [ "$done_runs" -lt "$rounded" ]; do
	t0=$(now)
	batch_of "$prog"
	t1=$(now)
	batch_of /bin/true
	t2=$(now)
	prog_ns=$((prog_ns + t1 - t0))
	true_ns=$((true_ns + t2 - t1))
	done_runs=$((done_runs + batch))
done

echo "runs each:        $done_runs, in alternating batches of $batch"
awk -v p="$prog_ns" -v t="$true_ns" -v n="$done_runs" 'BEGIN {
	printf "program:          %.1f us a run\n", p / n / 1000
	printf "/bin/true:        %.1f us a run\n", t / n / 1000
	printf "ratio:            %.2f, program / true (target: at most 1.00) %s\n",
		p / t, p <= t ? "met" : "MISSED"
}'

if command -v valgrind >/dev/null 2>&1; then
	count() {
		valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
			sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
	}
	instructions=$(count "$prog")
	echo "instructions:     $instructions (/bin/true: $(count /bin/true))" \
		"(target: under 150000) $(verdict $((instructions < 150000)))"
else
	echo "instructions:     not counted (needs valgrind)"
fi

size=$(wc -c <"$prog")
if command -v strip >/dev/null 2>&1 && strip -o "$work/stripped" "$prog" 2>/dev/null; then
	stripped=$(wc -c <"$work/stripped")
	echo "file size:        $size bytes, $stripped stripped" \
		"(target: stripped under 1500000) $(verdict $((stripped < 1500000)))"
else
	echo "file size:        $size bytes (not stripped: needs strip, from binutils)"
fi

# GNU time reads the peak of its own forked child, which counts the memory of
# the launcher before the exec, so this bounds the program's peak from above.
peak_kib() {
	best=0
	for _ in 1 2 3 4 5; do
		kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
		[ "$kib" -gt "$best" ] && best=$kib
	done
	echo "$best"
}
echo "peak memory:      at most $(peak_kib "$prog") KiB, launcher included" \
	"(/bin/true: at most $(peak_kib /bin/true) KiB)"
