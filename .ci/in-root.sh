#!/bin/bash
# Runs inside a throwaway root that .ci/root.sh made, as root, on the sources
# in /src; TASK is one of:
# - package: what the docs say to install, then README.md's test line; the
#   root's GCC and Clang with warnings as errors, and its clang-tidy
#   (checks.sh's sanitizers and clang); the package built as INSTALL.md says
#   after the quick-start lines, source and binary: the source package packs
#   the tracked files, the package holds its files and modes, depends on
#   libc6 and libstdc++6, its program is a PIE bound at start-up that
#   hardening-check passes, blhc passes the build log and lintian the lot;
#   built again by another user under umask 077 from a path with a blank,
#   its files dated 2001, and with nocheck and no GoogleTest: the same
#   bytes. Installed by INSTALL.md's line, found by man; autopkgtest runs
#   its tests and piuparts installs and purges it. The staged install. The
#   source tarball packaged by a distribution, 3.0 (quilt) with a plain dh
#   $@: lintian passes it, its page names NEWS's version and day.
# - cross: for each architecture of packaging/architectures but the root's
#   own, INSTALL.md's cross line, its tests under qemu-user, and its
#   package, depending on the target's own libraries.
# Usage: in-root.sh TASK
set -euo pipefail
cd /src
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
[ -f /var/tmp/base.tgz ] || fail "in-root.sh runs only in a root that .ci/root.sh made"
task=${1:?usage: in-root.sh TASK}
export DEBIAN_FRONTEND=noninteractive
version=$(sed -n '1s/^sequence-report \([^ ]*\) .*/\1/p' NEWS)
arch=$(dpkg --print-architecture)
name=sequence-report_${version}_$arch
report='The #5 term in the sequence is 81'
apt_line=$(doc_line README.md 'sudo apt-get install g++')
build_line=$(doc_line README.md 'cmake -S . -B build >')
test_line=$(doc_line README.md 'cmake -S . -B build-tests')
package_line=$(doc_line INSTALL.md 'dpkg-buildpackage')
install() { logged /tmp/apt.log apt-get install -y -q --no-install-recommends "$@" >/dev/null; }
logged /tmp/apt.log apt-get update -q >/dev/null
logged /tmp/apt.log eval "${apt_line#sudo } -y -q" >/dev/null
logged /tmp/apt.log eval "$(doc_line INSTALL.md 'sudo apt-get build-dep ./' | sed 's/^sudo //') -y -q" >/dev/null
install lintian blhc devscripts file man-db passwd sudo xz-utils
# shellcheck source=/dev/null # the root's own file
. /etc/os-release
echo "-- ${PRETTY_NAME}: g++ $(g++ -dumpfullversion), cmake $(cmake --version | sed -n '1s/^cmake version //p'), $(lintian --version)"

# copy DIR: the tracked files in DIR/src, which a package built there leaves
# beside.
copy() {
	mkdir -p "$1/src"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$1/src"
}

# check_package CHANGES ARCH [EMULATOR...]: the package for ARCH that
# CHANGES lists, its program run through EMULATOR, and lintian on it all.
check_package() {
	local changes=$1 arch=$2 deb files program depends listed
	shift 2
	deb=${changes%_*.changes}_$arch.deb
	files=$deb-files
	dpkg-deb --extract "$deb" "$files"
	program=$files/usr/bin/sequence-report
	[ "$("$@" "$program")" = "$report" ] || fail "$deb: the program does not print the line"
	[ "$(sh tests/link-mode.sh "$program")" = dynamic ] || fail "$deb: the program is not linked dynamically"
	[[ $(readelf -hldW "$program") =~ Type:\ +DYN.*GNU_RELRO.*FLAGS_1[^$'\n']*NOW ]] ||
		fail "$deb: the program is not a PIE bound at start-up"
	# No Debian C library marks its start files as protected against
	# control-flow attacks, so that no program is; and hardening-check asks
	# for arm64's branch protection on every architecture.
	local skip=(--nocfprotection)
	[ "$arch" = arm64 ] || [[ $(hardening-check --help 2>&1 || :) != *--nobranchprotection* ]] || skip+=(--nobranchprotection)
	hardening-check "${skip[@]}" "$program"
	depends=$(dpkg-deb --field "$deb" Depends)
	[[ $depends =~ ^libc6\ \(.*\),\ libstdc\+\+6\ \(.*\)$ ]] || fail "$deb: Depends: $depends"
	listed=$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' | sort -k 3)
	[ "$listed" = "$(sort -k 3 <<'EOF'
drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/sequence-report
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/sequence-report/
-rw-r--r-- root/root ./usr/share/doc/sequence-report/NEWS.gz
-rw-r--r-- root/root ./usr/share/doc/sequence-report/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/sequence-report/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/sequence-report.1.gz
EOF
)" ] || fail "$deb: not the package's files and modes:"$'\n'"$listed"
	echo "$deb: Depends: $depends; a PIE bound at start-up; its files and modes"
	lintian_clean "$changes"
}

case $task in
package)
	echo "-- README.md's test line"
	copy /tmp/tests
	(cd /tmp/tests/src && logged /tmp/tests.log eval "$test_line")

	echo "-- this release's GCC and Clang, warnings as errors, and its clang-tidy"
	install clang clang-tidy
	copy /tmp/strict
	logged /tmp/sanitizers.log bash /tmp/strict/src/.ci/checks.sh sanitizers
	logged /tmp/clang.log bash /tmp/strict/src/.ci/checks.sh clang
	echo "g++ $(g++ -dumpfullversion), $(clang++ --version | sed -n 1p), clang-tidy: $(clang-tidy --version | sed -n 's/^ *//; /version/{p;q}')"

	echo "-- the full build, after the quick-start lines"
	copy /tmp/full
	(cd /tmp/full/src && eval "$build_line" >/dev/null && eval "$test_line" >/dev/null &&
		logged /tmp/full.log dpkg-buildpackage -us -uc)
	packed=$(tar -tf "/tmp/full/sequence-report_$version.tar.xz" | sed -n 's|^[^/]*/||p' | grep -v '/$' | grep . | sort)
	[ "$packed" = "$(git ls-files | grep -vx .gitignore | sort)" ] || fail "the source package does not pack the tracked files"
	grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9]' /tmp/full.log || fail "dh_auto_test ran no test"
	blhc --all /tmp/full.log || fail "blhc finds fault with the build"
	check_package "/tmp/full/$name.changes" "$arch"

	echo "-- the same bytes, built by another user under umask 077 from a path with a blank, its files dated 2001"
	useradd -m other
	copy "/home/other/with a blank"
	find "/home/other/with a blank" -exec touch -h -d @1000000000 {} +
	chown -R other: /home/other
	# shellcheck disable=SC2016 # for the inner shell
	runuser -u other -- sh -c 'cd "$1/src" && umask 077 && '"$package_line" sh "/home/other/with a blank" >/tmp/other.log 2>&1 ||
		{ cat /tmp/other.log; fail "the build by another user failed"; }
	cmp "/tmp/full/$name.deb" "/home/other/with a blank/$name.deb"
	echo "-- the same bytes with nocheck and no GoogleTest"
	logged /tmp/apt.log apt-get remove -y -q libgtest-dev >/dev/null
	copy /tmp/nocheck
	(cd /tmp/nocheck/src && DEB_BUILD_OPTIONS=nocheck logged /tmp/nocheck.log dpkg-buildpackage -us -uc -b -Pnocheck)
	! grep -q 'tests passed' /tmp/nocheck.log || fail "with nocheck, tests ran"
	cmp "/tmp/full/$name.deb" "/tmp/nocheck/$name.deb"
	install libgtest-dev

	echo "-- installed by INSTALL.md's line; autopkgtest; piuparts"
	mkdir -p /tmp/install/src
	cp "/tmp/full/$name.deb" /tmp/install/
	l=$(doc_line INSTALL.md 'sudo apt install ../')
	(cd /tmp/install/src && logged /tmp/apt.log eval "${l#sudo } -y" >/dev/null)
	[ "$(sequence-report)" = "$report" ] || fail "the installed program does not print the line"
	[ "$(man -w sequence-report)" = /usr/share/man/man1/sequence-report.1.gz ] || fail "man does not find the page"
	install autopkgtest piuparts
	autopkgtest --output-dir /tmp/autopkgtest "/tmp/full/$name.deb" /src -- null >/tmp/autopkgtest.log 2>&1 ||
		{ cat /tmp/autopkgtest.log; fail "autopkgtest failed"; }
	cat /tmp/autopkgtest/summary
	# The codename, which piuparts writes into its sources as it is: "testing"
	# it takes for another release where the machine is not Debian 12.
	# shellcheck disable=SC2016 # apt's own placeholders
	read -r mirror suite <<<"$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' | sed -n 1p)"
	[ -n "$suite" ] || fail "apt names no codename of this root's release"
	piuparts --no-check-valid-until -d "$suite" -m "$mirror" -b /var/tmp/base.tgz "/tmp/full/$name.deb" >/tmp/piuparts.log 2>&1 ||
		{ tail -n 40 /tmp/piuparts.log; fail "piuparts failed"; }
	grep 'PASS:' /tmp/piuparts.log

	echo "-- staged as INSTALL.md says"
	l=$(doc_line INSTALL.md 'cmake -S . -B build-stage')
	(cd /tmp/tests/src && logged /tmp/stage.log eval "$l" >/dev/null)
	[[ $(readelf -S /tmp/stage/usr/bin/sequence-report) == *' .debug_info '* ]] || fail "staged without debug symbols"

	echo "-- packaged by a distribution: 3.0 (quilt), $version-1, a plain dh \$@"
	mkdir /tmp/dist
	git archive --prefix="sequence-report-$version/" HEAD | gzip -9n >"/tmp/dist/sequence-report_$version.orig.tar.gz"
	tar -xzf "/tmp/dist/sequence-report_$version.orig.tar.gz" -C /tmp/dist
	tree=/tmp/dist/sequence-report-$version
	echo '3.0 (quilt)' >"$tree/debian/source/format"
	printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' >"$tree/debian/rules"
	maintainer=$(sed -n 's/^Maintainer: //p' "$tree/debian/control")
	printf 'sequence-report (%s-1) unstable; urgency=medium\n\n  * Initial release. (Closes: #1000000)\n\n -- %s  Mon, 04 Jan 2027 12:00:00 +0000\n' \
		"$version" "$maintainer" >"$tree/debian/changelog"
	(cd "$tree" && logged /tmp/dist.log dpkg-buildpackage -us -uc)
	# The distribution's own files, which this stand-in for its debian/ lacks.
	lintian_clean "/tmp/dist/sequence-report_$version-1_$arch.changes" \
		debian-watch-file-is-missing no-homepage-field upstream-metadata-file-is-missing
	heading=$(dpkg-deb --fsys-tarfile "/tmp/dist/sequence-report_$version-1_$arch.deb" |
		tar -xOf - ./usr/share/man/man1/sequence-report.1.gz | gzip -dc | sed -n 1p)
	[[ $heading == *" $(sed -n '1s/.*(\(.*\))$/\1/p' NEWS) \"sequence\\-report $version\""* ]] ||
		fail "the distribution's page does not name NEWS's version and day: $heading"
	echo "its manual page: $heading"
	;;
cross)
	# The architectures released but this root's own, as the list gives
	# them, and INSTALL.md's lines for arm64 made for each.
	list=$(sed '/^#/d; /^$/d' packaging/architectures)
	foreign=$(awk -v native="$arch" '$1 != native' <<<"$list")
	read -r _ doc_triplet doc_cpu doc_emulator <<<"$(awk '$1 == "arm64"' <<<"$list")"
	[ -n "$doc_emulator" ] || fail "packaging/architectures has no arm64, which INSTALL.md's cross lines name"
	needs=(qemu-user)
	while read -r a triplet _ _; do
		dpkg --add-architecture "$a"
		needs+=("g++-$triplet" "libstdc++6:$a" "libgtest-dev:$a")
	done <<<"$foreign"
	logged /tmp/apt.log apt-get update -q >/dev/null
	install "${needs[@]}"
	cmake_line=$(doc_line INSTALL.md 'cmake -S . -B build-arm64')
	cross_line=$(doc_line INSTALL.md 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage')
	while read -r a triplet cpu emulator; do
		echo "-- $a"
		l=${cmake_line//arm64/$a}
		l=${l//$doc_triplet/$triplet}
		l=${l//=$doc_cpu/=$cpu}
		copy "/tmp/$a"
		(cd "/tmp/$a/src" && logged "/tmp/$a.log" eval "${l//$doc_emulator/$emulator}")
		copy "/tmp/$a-deb"
		(cd "/tmp/$a-deb/src" && logged "/tmp/$a-deb.log" eval "${cross_line//arm64/$a}")
		check_package "/tmp/$a-deb/sequence-report_${version}_$a.changes" "$a" "$emulator" -L "/usr/$triplet"
	done <<<"$foreign"
	;;
*)
	fail "in-root.sh: no task '$task'"
	;;
esac
