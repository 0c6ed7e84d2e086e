#!/bin/bash
# Checks that a cross build with the tests on and no GoogleTest for the
# target stops, saying how to build it from its sources. Then cross-builds
# for arm64 and i386 as Debian's cross-building tools do, with warnings as
# errors, and runs the whole test suite on each program under qemu-user,
# GoogleTest built from its sources for the target. Then makes each
# static package and checks its name, its Architecture, its Built-Using (the
# cross toolchain's C library, not the build machine's), that its GOT lies
# inside GNU_RELRO, that a static PIE packs its relative relocations and runs,
# and lintian's verdict.
# Usage: cross.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
version=$(changelog_version)
work=$1
mkdir -p "$work"

# cross ARCH TRIPLET PROCESSOR QEMU: one target, in $work/ARCH.
cross() {
	local arch=$1 triplet=$2 processor=$3 qemu=$4 dir found deb field
	dir=$work/$arch
	rm -rf "$dir"
	if ! { cmake -S . -B "$dir" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor" \
		-DCMAKE_CXX_COMPILER="$triplet-g++" -DSEQUENCE_REPORT_WERROR=ON \
		-DSEQUENCE_REPORT_TESTS=ON -DSEQUENCE_REPORT_GTEST_SOURCE=/usr/src/googletest \
		-DCMAKE_CROSSCOMPILING_EMULATOR="$qemu;-L;/usr/$triplet" &&
		cmake --build "$dir" -j "$(nproc)"; } >"$dir.log" 2>&1; then
		cat "$dir.log" >&2
		fail "$arch: the cross build failed"
	fi
	echo "-- $arch: $(file -b "$dir/sequence-report" | cut -d, -f1-2)"
	"$qemu" "$dir/sequence-report"
	logged "$dir.ctest" ctest --test-dir "$dir" --output-on-failure

	cmake --build "$dir" --target package >>"$dir.log" 2>&1 ||
		{ cat "$dir.log" >&2; fail "$arch: the package target failed"; }
	found=$(find "$dir" -maxdepth 1 -name '*.deb')
	deb=$dir/sequence-report_${version}_$arch.deb
	[ "$found" = "$deb" ] || fail "$arch: expected just $deb, found: ${found:-nothing}"
	field=$(dpkg-deb --field "$deb" Architecture)
	[ "$field" = "$arch" ] || fail "$arch: the package says Architecture: $field"
	echo "$deb: Architecture: $arch"
	packaged "$deb" "libc6-dev-$arch-cross" "$qemu" -L "/usr/$triplet"
}

# A cross build cannot use the build machine's GoogleTest: configure says to
# build it from its sources instead.
hint="-DSEQUENCE_REPORT_GTEST_SOURCE=/usr/src/googletest"
rm -rf "$work/no-gtest"
if cmake -S . -B "$work/no-gtest" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
	-DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ -DSEQUENCE_REPORT_TESTS=ON >"$work/no-gtest.log" 2>&1; then
	fail "arm64: configure went on with the tests on and no GoogleTest for the target"
fi
[[ $(tr -s ' \n' '  ' <"$work/no-gtest.log") == *"$hint"* ]] ||
	{ cat "$work/no-gtest.log"; fail "arm64: configure did not name $hint"; }
echo "arm64, tests on, no GoogleTest source: configure stops, naming $hint"

# Both at once, each with its own log, shown in turn.
cross arm64 aarch64-linux-gnu aarch64 qemu-aarch64 >"$work/arm64.out" 2>&1 &
arm64=$!
cross i386 i686-linux-gnu i686 qemu-i386 >"$work/i386.out" 2>&1 &
i386=$!
status=0
wait "$arm64" || status=1
cat "$work/arm64.out"
wait "$i386" || status=1
cat "$work/i386.out"
exit "$status"
