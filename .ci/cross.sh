#!/bin/bash
# Cross builds for arm64 and i386: configure's advice where GoogleTest is
# missing for the target; with the README's cmake lines, each program,
# warnings as errors, and the whole test suite under qemu-user; with its
# dpkg-buildpackage line, each package, checked as check_package
# (common.sh) does, its program run under qemu-user, and the glibc of the
# cross toolchain's C library in Built-Using. Then a release of three
# architectures with the README's line, each package the same bytes as the
# README's lines build from the released tarball. Usage: cross.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
version=$(changelog_field Version)
work=$1
mkdir -p "$work"
package_line='DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -aarm64 -Pcross,nocheck'
readme_holds "$package_line"
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_PROFILES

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

	# The package, in a copy of the sources of its own.
	mkdir -p "$dir-deb/src"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$dir-deb/src"
	(cd "$dir-deb/src" && eval "${package_line//arm64/$arch}") >"$dir-deb.log" 2>&1 ||
		{ cat "$dir-deb.log" >&2; fail "$arch: dpkg-buildpackage failed"; }
	deb=$dir-deb/sequence-report_${version}_$arch.deb
	field=$(dpkg-deb --field "$deb" Architecture)
	[ "$field" = "$arch" ] || fail "$arch: the package says Architecture: $field"
	echo "$deb: Architecture: $arch"
	check_package "${deb%.deb}.changes" "$(glibc_of "libc6-dev-$arch-cross")" "$qemu" -L "/usr/$triplet"
	blhc_judges "$dir-deb.log" "$(link_mode "$dir-deb/src/obj-$triplet/sequence-report")"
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
[ "$status" -eq 0 ] || exit "$status"

echo "-- a release of amd64, arm64 and i386, in a clone tagged v$version"
[ "$(dpkg --print-architecture)" = amd64 ] || fail "the release of three architectures is tried on amd64 alone"
release_line='rm -rf build-release && cmake -S . -B build-release "-DSEQUENCE_REPORT_RELEASE_ARCHITECTURES=amd64;arm64;i386" && cmake --build build-release --target release'
readme_holds "$release_line"
own_git "$work/home"
git clone -q . "$work/release"
cd "$work/release"
git tag -a "v${version//\~/_}" -m "sequence-report $version"
logged "$work/release.log" eval "$release_line"
# The release says what it made, and no tool's warning.
! grep -i 'warning' "$work/release.log" || fail "the release of three architectures printed a warning"
debs=(sequence-report_"$version"_{amd64,arm64,i386}.deb)
made=$(cd build-release && find . -maxdepth 1 \( -name '*.deb' -o -name '*.tar*' -o -name 'SHA256SUMS*' \) | sort)
expected=$(printf './%s\n' "sequence-report-$version.tar.gz" SHA256SUMS "${debs[@]}" | sort)
[ "$made" = "$expected" ] || fail "build-release holds:"$'\n'"$made"$'\n'"not:"$'\n'"$expected"
(cd build-release && sha256sum -c --quiet SHA256SUMS)
[ "$(wc -l <build-release/SHA256SUMS)" -eq 4 ] || fail "SHA256SUMS does not cover just the tarball and the three packages"
# The README's lines in the tarball unpacked, a copy for each package.
for each in amd64 arm64 i386; do
	mkdir "$work/from-tarball-$each"
	tar -xzf "build-release/sequence-report-$version.tar.gz" -C "$work/from-tarball-$each"
	l=${package_line//arm64/$each}
	[ "$each" != amd64 ] || l='dpkg-buildpackage -us -uc -b'
	(cd "$work/from-tarball-$each/sequence-report-$version" && eval "$l") >"$work/from-tarball-$each.log" 2>&1 ||
		{ cat "$work/from-tarball-$each.log" >&2; fail "$each: the README's line failed in the released tarball"; }
	deb=sequence-report_${version}_$each.deb
	cmp "build-release/$deb" "$work/from-tarball-$each/$deb" ||
		fail "the released $deb differs from the one that the README's lines build from its tarball"
	echo "$deb: the same bytes as the README's lines build from the released tarball"
done
