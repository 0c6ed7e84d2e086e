#!/bin/bash
# Cross builds for arm64 and i386: configure's advice where GoogleTest is
# missing for the target; with the README's cmake lines, each program,
# warnings as errors, and the whole test suite under qemu-user. With the
# README's dpkg-buildpackage line, each package: first refused, before
# anything is built, while the target's libraries are missing; then, once
# the README's multiarch line has installed them, built, checked as
# check_package (common.sh) does, its program run under qemu-user, and
# built again with the target's GoogleTest and the tests, to the same
# bytes. Then a release of three architectures with the README's line:
# each package the same bytes as the README's lines build from the
# released tarball, and each standalone archive's program run in an empty
# root (under qemu-user for arm64 and i386). Runs in a root (see
# in_root_only in common.sh), where it adds the two architectures.
# Usage (as root): cross.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
version=$(changelog_field Version)
work=${1:?usage: cross.sh WORK}
rm -rf "$work"
mkdir -p "$work"
export DEBIAN_FRONTEND=noninteractive
package_line='DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -aarm64 -Pcross,nocheck'
multiarch_line='sudo dpkg --add-architecture arm64 && sudo apt-get update && sudo apt-get build-dep -a arm64 -Pcross,nocheck ./'
readme_holds "$package_line" "$multiarch_line"
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
logged "$work/apt.log" apt-get install -y -q --no-install-recommends "${cross_packages[@]}"
# What this machine's own package needs, which the release builds too, as
# the README's line installs it (nocheck.sh may have removed GoogleTest).
logged "$work/build-dep.log" eval "${readme_build_dep#sudo } -y -q"

# cross ARCH TRIPLET PROCESSOR QEMU: one target, in $work/ARCH.
cross() {
	local arch=$1 triplet=$2 processor=$3 qemu=$4 dir deb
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

	# The package, in a copy of the sources of its own: refused while the
	# target's libraries are missing, built once the README's line has
	# installed them.
	copy_sources "$dir-refused/src"
	if (cd "$dir-refused/src" && eval "${package_line//arm64/$arch}") >"$dir-refused.log" 2>&1; then
		fail "$arch: dpkg-buildpackage built a package without the target's libraries"
	fi
	grep -E '^dpkg-checkbuilddeps: error: [Uu]nmet build dependencies: .*libstdc\+\+6' "$dir-refused.log" ||
		{ cat "$dir-refused.log" >&2; fail "$arch: dpkg-buildpackage did not stop for want of the target's libstdc++6"; }
	[ -z "$(find "$dir-refused" -maxdepth 1 -name '*.deb')" ] || fail "$arch: refused, but made a package"
	l=${multiarch_line//arm64/$arch}
	# As new-root.sh runs the build-dep line: answering apt's question.
	(cd "$dir-refused/src" && eval "${l//sudo /} -y -q") >"$dir-multiarch.log" 2>&1 ||
		{ cat "$dir-multiarch.log" >&2; fail "$arch: the README's multiarch line failed"; }
	echo "$arch: refused until the README's multiarch line installed the target's libraries"
	copy_sources "$dir-deb/src"
	(cd "$dir-deb/src" && eval "${package_line//arm64/$arch}") >"$dir-deb.log" 2>&1 ||
		{ cat "$dir-deb.log" >&2; fail "$arch: dpkg-buildpackage failed"; }
	deb=$dir-deb/sequence-report_${version}_$arch.deb
	check_package "${deb%.deb}.changes" "$arch" "$qemu" -L "/usr/$triplet"
	blhc_judges "$dir-deb.log"

	# With the target's GoogleTest and without nocheck: the tests are built,
	# and the package is the same.
	logged "$dir-gtest.log" apt-get install -y -q --no-install-recommends "libgtest-dev:$arch"
	copy_sources "$dir-tests/src"
	(cd "$dir-tests/src" && CC="$triplet-gcc" dpkg-buildpackage -us -uc -b "-a$arch") >"$dir-tests.log" 2>&1 ||
		{ cat "$dir-tests.log" >&2; fail "$arch: dpkg-buildpackage failed with the tests"; }
	grep -q 'Linking CXX executable get-term-test' "$dir-tests.log" || fail "$arch: with the tests, get-term-test was not built"
	cmp "$deb" "$dir-tests/${deb##*/}" || fail "$arch: built with the tests, the package differs"
	echo "$arch: built with the target's GoogleTest and the tests, which are built and not run: the same package"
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

# One after the other: each installs packages.
cross arm64 aarch64-linux-gnu aarch64 qemu-aarch64
cross i386 i686-linux-gnu i686 qemu-i386

echo "-- a release of amd64, arm64 and i386, in a clone tagged v$version"
[ "$(dpkg --print-architecture)" = amd64 ] || fail "the release of three architectures is tried on amd64 alone"
release_line='rm -rf build-release && cmake -S . -B build-release "-DSEQUENCE_REPORT_RELEASE_ARCHITECTURES=amd64;arm64;i386" && build-release/release'
readme_holds "$release_line"
own_git "$work/home"
git clone -q --bare . "$work/origin.git"
git clone -q "$work/origin.git" "$work/release"
cd "$work/release"
git tag -a "v${version//\~/_}" -m "sequence-report $version"
logged "$work/release.log" eval "$release_line"
# The release says what it made, and no tool's warning.
! grep -i 'warning' "$work/release.log" || fail "the release of three architectures printed a warning"
debs=(sequence-report_"$version"_{amd64,arm64,i386}.deb)
archives=(sequence-report-"$version"-linux-{x86_64,aarch64,i686}.tar.gz)
made=$(cd build-release && find . -maxdepth 1 \( -name '*.deb' -o -name '*.tar*' -o -name 'SHA256SUMS*' \) | sort)
expected=$(printf './%s\n' "sequence-report-$version.tar.gz" SHA256SUMS "${debs[@]}" "${archives[@]}" | sort)
[ "$made" = "$expected" ] || fail "build-release holds:"$'\n'"$made"$'\n'"not:"$'\n'"$expected"
(cd build-release && sha256sum -c --quiet SHA256SUMS)
[ "$(wc -l <build-release/SHA256SUMS)" -eq 7 ] || fail "SHA256SUMS does not cover just the tarball, the three packages and the three archives"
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
# Each archive's program, alone in an empty root: amd64's run there, the
# others by qemu-user with no root of the target's to load libraries from.
for cpu in x86_64 aarch64 i686; do
	empty=$work/empty-$cpu
	mkdir "$empty"
	tar -xzf "build-release/sequence-report-$version-linux-$cpu.tar.gz" -C "$empty" --strip-components=1 \
		"sequence-report-$version-linux-$cpu/bin/sequence-report"
	[ "$(ls -A "$empty")" = bin ] || fail "$cpu: not alone in the empty root"
	case $cpu in
	x86_64) printed=$(chroot "$empty" /bin/sequence-report) ;;
	aarch64) printed=$(qemu-aarch64 -L "$empty" "$empty/bin/sequence-report") ;;
	i686) printed=$(qemu-i386 -L "$empty" "$empty/bin/sequence-report") ;;
	esac
	[ "$printed" = "$line" ] || fail "$cpu: the archive's program, in an empty root, printed: $printed"
	echo "sequence-report-$version-linux-$cpu.tar.gz: its program, linked $(link_mode "$empty/bin/sequence-report"), runs in an empty root"
done
