# shellcheck shell=bash
# shellcheck disable=SC2034 # the scripts that source this file use these
# What the CI scripts share, sourced from the top of the sources by each
# that uses it.

# The line the program prints, the README's two quick-start lines and its
# benchmark line.
line='The #5 term in the sequence is 81'
build_line='cmake -S . -B build >/dev/null && cmake --build build >/dev/null && ./build/sequence-report'
test_line='cmake -S . -B build-tests -DSEQUENCE_REPORT_TESTS=ON && cmake --build build-tests && ctest --test-dir build-tests --output-on-failure'
bench_line='cmake -S . -B build && cmake --build build --target sequence-report startup-floor && bench/startup.sh'

# The README's apt line; what the steps on the machine use besides; what the
# cross builds use, there alone; what the steps in the roots use besides the
# first two; and what makes the roots.
readme_apt='sudo apt-get install g++ cmake make dpkg-dev libgtest-dev groff-base man-db'
ci_packages=(git binutils clang clang-tidy clang-format shellcheck ninja-build time file lintian
	valgrind faketime devscripts)
cross_packages=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user)
root_step_packages=(passwd reprotest disorderfs sudo locales-all build-essential debhelper blhc
	piuparts autopkgtest)
root_packages=(mmdebstrap)

# A root that new-root.sh made holds this file, which names its suite.
root_marker=/etc/sequence-report-ci-root
# and this base, as mmdebstrap made it, for piuparts.
root_base=/var/cache/sequence-report-ci/base.tar.gz

# root_step ROOT: the start of each script that changes the system it runs on
# (installs, purges or removes a package, or adds a user), given the root
# that its caller gave it. ROOT must be a throwaway root that new-root.sh
# made: the script then runs again inside it, with / for ROOT, and exits with
# its status. Anything else, / on a machine included, is refused, so that no
# such step changes a machine by mistake.
root_step() {
	[ -f "${1%/}$root_marker" ] ||
		fail "$1 is not a throwaway root that .ci/new-root.sh made; this step runs only in one"
	[ "$1" = / ] || exec bash .ci/in-root.sh "$1" bash "/src/.ci/${0##*/}" / "${@:2}"
}

# debian_archive FORMAT: the first Debian archive that this system's apt
# sources name, in apt-get indextargets' FORMAT.
debian_archive() {
	apt-get indextargets --format "$1" 'Label: Debian' 'Identifier: Packages' | sort -u | sed -n 1p
}

# changelog_version: the version, as dpkg-parsechangelog reads it in the
# changelog that gives it; for the scripts that .ci/run starts once dpkg-dev
# is installed.
changelog_version() { sh packaging/latest-entry.sh Version; }

fail() {
	echo "ci: $*" >&2
	exit 1
}

# readme_holds LINE...: fails unless README.md holds each LINE as it stands,
# indented or not, so that what CI runs is what the README tells a reader to
# run.
readme_holds() {
	local readme
	readme=$(sed 's/^[[:blank:]]*//' README.md)
	for l in "$@"; do
		grep -qxF -- "$l" <<<"$readme" ||
			fail "README.md no longer holds this line, which CI runs:"$'\n'"  $l"
	done
}

# got_sealed PROGRAM: fails unless each .got and .got.plt of PROGRAM lies
# inside its GNU_RELRO segment, which start-up makes read-only once it has
# filled them in; prints where each lies.
got_sealed() {
	local sections segments relro vaddr memsz start end line name addr size found=0
	sections=$(readelf -SW "$1")
	segments=$(readelf -lW "$1")
	relro=$(grep -m 1 '^ *GNU_RELRO ' <<<"$segments") || fail "$1: no GNU_RELRO segment"
	read -r _ _ vaddr _ _ memsz _ <<<"$relro"
	start=$((vaddr))
	end=$((vaddr + memsz))
	while IFS= read -r line; do
		[[ $line =~ \]\ +(\.got(\.plt)?)\ +[A-Z]+\ +([0-9a-f]+)\ +[0-9a-f]+\ +([0-9a-f]+)\  ]] || continue
		name=${BASH_REMATCH[1]}
		addr=$((16#${BASH_REMATCH[3]}))
		size=$((16#${BASH_REMATCH[4]}))
		found=$((found + 1))
		printf '%s: %s 0x%x-0x%x, GNU_RELRO 0x%x-0x%x\n' "$1" "$name" "$addr" "$((addr + size))" "$start" "$end"
		((start <= addr && addr + size <= end)) || fail "$1: $name lies outside GNU_RELRO, writable after start-up"
	done <<<"$sections"
	((found > 0)) || fail "$1: no .got or .got.plt section"
}

# logged LOG COMMAND...: runs COMMAND with its output in LOG; shows all of LOG
# if it fails, and its last three lines (ctest's summary) if not.
logged() {
	local log=$1
	shift
	"$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
	tail -n 3 "$log"
}

# link_mode PROGRAM: static, static-pie or dynamic, as PROGRAM is linked.
link_mode() {
	local headers
	headers=$(readelf -hlW "$1")
	if [[ $headers == *"Requesting program interpreter"* ]]; then
		echo dynamic
	elif [[ $headers =~ Type:\ +DYN ]]; then
		echo static-pie
	else
		echo static
	fi
}

# relr_packed PROGRAM: fails unless PROGRAM, a static PIE, carries its
# relative relocations packed, in .relr.dyn; prints its size.
relr_packed() {
	local relr
	relr=$(readelf -SW "$1" | sed -n 's/.*\] \.relr\.dyn \+RELR \+[0-9a-f]\+ [0-9a-f]\+ \([0-9a-f]\+\) .*/\1/p')
	[ -n "$relr" ] || fail "$1: a static PIE without .relr.dyn"
	echo "$1: .relr.dyn of $((16#$relr)) bytes"
}

# lint DEB MODE: lintian at its widest on DEB, whose program is linked MODE,
# as link_mode says. lintian is asked to fail on no tag, so that its status
# speaks only of whether it ran; which tags may show is decided here: only the
# override (O:) and its reason (N:). For a static PIE, lintian up to 2.122
# says shared-library-lacks-prerequisites and later ones
# statically-linked-binary; the override names both, so one more line is
# accepted: the unused-override of whichever name this lintian did not use.
lint() {
	local deb=$1 mode=$2 out status=0 tags used other
	out=$(lintian -E -I --pedantic --show-overrides --fail-on none "$deb" 2>&1) || status=$?
	out=$(sed '/^running with root privileges/d' <<<"$out")
	[ -z "$out" ] || echo "$out"
	[ "$status" -eq 0 ] || fail "$deb: lintian failed, with status $status"
	tags=$(sed '/^[NO]: /d' <<<"$out")
	if [ "$mode" = static-pie ]; then
		used=$(sed -n 's|^O: sequence-report: \([a-z-]*\) \[usr/bin/sequence-report\]$|\1|p' <<<"$out")
		case $used in
		shared-library-lacks-prerequisites) other=statically-linked-binary ;;
		statically-linked-binary) other=shared-library-lacks-prerequisites ;;
		*) fail "$deb: lintian used neither name of the static-PIE override, but '$used'" ;;
		esac
		tags=$(sed -E "/^I: sequence-report: unused-override $other \[usr\/bin\/sequence-report\]( \[usr\/share\/lintian\/overrides\/sequence-report:[0-9]+\])?$/d" <<<"$tags")
		echo "lintian $(lintian --version | sed 's/^Lintian v//') says $used; the unused-override of $other is accepted"
	fi
	[ -z "$tags" ] || fail "$deb: lintian shows tags beyond the explained override"
	if [ "$mode" != dynamic ] && ! grep -q '^N: ' <<<"$out"; then
		fail "$deb: lintian shows the override without its reason"
	fi
	echo "$deb: lintian -E -I --pedantic: no tag"
}
