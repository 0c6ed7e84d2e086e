#!/bin/sh
# Measures what a run of the program costs, side by side with /bin/true in the
# same session: time per run, peak memory and, where valgrind is installed,
# instructions executed. Usage: bench/startup.sh [PROGRAM] (RUNS=N to change
# how many runs each gets; default 2000)
set -eu

prog=${1:-build/sequence-report}
runs=${RUNS:-2000}
batch=50
[ -x "$prog" ] || { echo "startup.sh: no program at $prog; build it first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "startup.sh: needs GNU time (Debian package: time)" >&2; exit 1; }

now() { date +%s%N; }

batch_of() {
	i=0
	while [ $i -lt $batch ]; do "$1" >/dev/null; i=$((i + 1)); done
}

# Alternate batches of the two, so that a change in machine load hits both.
prog_ns=0
true_ns=0
done_runs=0
while [ "$done_runs" -lt "$runs" ]; do
	t0=$(now)
	batch_of "$prog"
	t1=$(now)
	batch_of /bin/true
	t2=$(now)
	prog_ns=$((prog_ns + t1 - t0))
	true_ns=$((true_ns + t2 - t1))
	done_runs=$((done_runs + batch))
done

peak_kib() {
	best=0
	for _ in 1 2 3 4 5; do
		kib=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
		[ "$kib" -gt "$best" ] && best=$kib
	done
	echo "$best"
}

echo "runs each:        $done_runs, in alternating batches of $batch"
awk -v p="$prog_ns" -v t="$true_ns" -v n="$done_runs" 'BEGIN {
	printf "program:          %.1f us a run\n", p / n / 1000
	printf "/bin/true:        %.1f us a run\n", t / n / 1000
	printf "ratio:            %.2f (program / true; at most 1 is as fast)\n", p / t
}'
echo "peak memory:      $(peak_kib "$prog") KiB (/bin/true: $(peak_kib /bin/true) KiB)"
if command -v valgrind >/dev/null 2>&1; then
	count() {
		valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
			sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
	}
	echo "instructions:     $(count "$prog") (/bin/true: $(count /bin/true))"
fi
