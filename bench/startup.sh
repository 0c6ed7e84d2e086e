#!/bin/sh
# Measures what a run of the program costs, side by side in one session with
# its floor (bench/floor.cpp, built and linked as the program is) and with
# /bin/true: time per run, instructions executed (where valgrind is
# installed), stripped size and peak memory; the first three against their
# targets. Without a floor, the program is measured against /bin/true alone.
# Every program runs with an empty environment, since the C library's
# start-up reads every variable and the caller's would count as the
# program's. Usage: bench/startup.sh [PROGRAM [FLOOR]] (default:
# build-bench/sequence-report at the top of the sources, and the startup-floor
# beside the program, if it is there; RUNS=N changes how many runs each
# gets, default 2000)
set -eu

# The script itself runs again with nothing in its environment but these two,
# which it then drops; dash exports nothing else but PWD, which goes below.
if [ "${STARTUP_SH_EMPTY:-}" != 1 ]; then
	exec env -i STARTUP_SH_EMPTY=1 RUNS="${RUNS:-2000}" /bin/sh "$0" "$@"
fi
digits=$RUNS
unset STARTUP_SH_EMPTY RUNS

root=$(cd "$(dirname "$0")/.." && pwd)
prog=${1:-$root/build-bench/sequence-report}
floor=${2:-$(dirname "$prog")/startup-floor}
batch=50

# Leading zeros are dropped because sh arithmetic would read them as octal.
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
if [ ! -x "$floor" ]; then
	[ $# -lt 2 ] || { echo "startup.sh: no floor at $floor; build it first" >&2; exit 1; }
	echo "startup.sh: no floor at $floor, so its figures and the targets set against it are left out;" \
		"for them, build it (cmake --build build-bench --target startup-floor) and give its path second" >&2
	floor=
fi
[ -x /usr/bin/time ] || { echo "startup.sh: needs GNU time (Debian package: time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# Start-up reads the program's own path too, and the loader of a dynamic one
# the working directory's, so each program runs as a copy at a path of the
# same length, from the same directory.
mkdir "$work/p" "$work/f" "$work/t"
cp "$prog" "$work/p/run"
prog=$work/p/run
if [ -n "$floor" ]; then
	cp "$floor" "$work/f/run"
	floor=$work/f/run
fi
cp /bin/true "$work/t/run"
true=$work/t/run
cd "$work"
unset PWD OLDPWD

now() { date +%s%N; }

batch_of() {
	i=0
	while [ $i -lt $batch ]; do "$1" >/dev/null; i=$((i + 1)); done
}

# verdict OK: how a figure stands against its target.
verdict() { if [ "$1" -ne 0 ]; then echo met; else echo MISSED; fi; }

# Alternate batches of the three, so that a change in machine load hits all.
prog_ns=0
floor_ns=0
true_ns=0
done_runs=0
while [ "$done_runs" -lt "$rounded" ]; do
	t0=$(now)
	batch_of "$prog"
	t1=$(now)
	[ -z "$floor" ] || batch_of "$floor"
	t2=$(now)
	batch_of "$true"
	t3=$(now)
	prog_ns=$((prog_ns + t1 - t0))
	floor_ns=$((floor_ns + t2 - t1))
	true_ns=$((true_ns + t3 - t2))
	done_runs=$((done_runs + batch))
done

echo "environment:      empty, for every program measured"
echo "runs each:        $done_runs, in alternating batches of $batch"
awk -v p="$prog_ns" -v f="$floor_ns" -v t="$true_ns" -v n="$done_runs" -v floor="$floor" 'BEGIN {
	printf "time a run:       %.1f us;%s /bin/true %.1f us\n", p / n / 1000,
		floor == "" ? "" : sprintf(" floor %.1f us;", f / n / 1000), t / n / 1000
	printf "time ratio:       %.2f, program / true%s (target: at most 1.00) %s\n",
		p / t, floor == "" ? "" : sprintf("; floor %.2f", f / t), p <= t ? "met" : "MISSED"
}'

if command -v valgrind >/dev/null 2>&1; then
	count() {
		valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
			sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
	}
	instructions=$(count "$prog")
	if [ -n "$floor" ]; then
		floor_instructions=$(count "$floor")
		echo "instructions:     $instructions; floor $floor_instructions; /bin/true $(count "$true")" \
			"(target: at most 1% above the floor) $(verdict $((instructions * 100 <= floor_instructions * 101)))"
	else
		echo "instructions:     $instructions; /bin/true $(count "$true")"
	fi
else
	echo "instructions:     not counted (needs valgrind)"
fi

if command -v strip >/dev/null 2>&1 && strip -o "$work/prog" "$prog" 2>/dev/null &&
	{ [ -z "$floor" ] || strip -o "$work/floor" "$floor" 2>/dev/null; }; then
	stripped=$(wc -c <"$work/prog")
	if [ -n "$floor" ]; then
		floor_stripped=$(wc -c <"$work/floor")
		echo "stripped size:    $stripped bytes; floor $floor_stripped" \
			"(target: at most 4 KiB above the floor) $(verdict $((stripped <= floor_stripped + 4096)))"
	else
		echo "stripped size:    $stripped bytes"
	fi
else
	echo "stripped size:    not measured (needs strip, from binutils)"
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
echo "peak memory:      at most $(peak_kib "$prog") KiB;${floor:+ floor $(peak_kib "$floor");}" \
	"/bin/true $(peak_kib "$true") (launcher included)"
