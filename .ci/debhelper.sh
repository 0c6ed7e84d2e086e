#!/bin/bash
# Packages the source release as a distribution would: unpacked, with a
# minimal debian/ written here from the README's part for distributions (dh
# with the cmake build system, its Build-Depends and its two overrides),
# built by dpkg-buildpackage.
# Checks that dh_auto_test runs the upstream tests and that they pass, that
# blhc --all finds nothing in the build log, that lintian -I shows no error,
# warning or info tag on the package, that a -dbgsym package is made and that the
# program is a PIE bound at start-up; that lintian --pedantic finds the
# README's compat level for this release no older than it should be, and on
# testing that it finds 13 old. Then removes GoogleTest, builds it again
# with DEB_BUILD_OPTIONS=nocheck and the nocheck profile, and checks that no
# test is built. Runs in a root (see in_root_only in common.sh), which it
# leaves without GoogleTest. Usage (as root): debhelper.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
version=$(changelog_field Version)
work=${1:?usage: debhelper.sh WORK}
rm -rf "$work"
mkdir -p "$work"
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
arch=$(dpkg --print-architecture)
name=sequence-report-$version

git clone -q . "$work/clone"
cmake -S "$work/clone" -B "$work/clone/build" >/dev/null
cmake --build "$work/clone/build" --target package_source >/dev/null
src=$work/$name
tar -xzf "$work/clone/build/$name.tar.gz" -C "$work"
cp "$work/clone/build/$name.tar.gz" "$work/sequence-report_$version.orig.tar.gz"

mkdir -p "$src/debian/source"
echo '3.0 (quilt)' >"$src/debian/source/format"
cp "$src/packaging/copyright" "$src/debian/copyright"
cat >"$src/debian/changelog" <<END
sequence-report ($version-1) unstable; urgency=medium

  * Packaged by CI from the upstream release.

 -- CI <ci@example.org>  $(date -R)
END
# The README's Build-Depends, with the compat level that it gives for this
# release: 14 on testing, where debhelper makes it stable, 13 before.
build_depends='Build-Depends: debhelper-compat (= 13), cmake, libgtest-dev <!nocheck>, groff-base <!nocheck>'
readme_holds "$build_depends"
if [ "$(cat "$root_marker")" = testing ]; then
	build_depends=${build_depends/(= 13)/(= 14)}
fi
echo "$build_depends"
cat >"$src/debian/control" <<END
Source: sequence-report
Section: utils
Priority: optional
Maintainer: CI <ci@example.org>
$build_depends
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: sequence-report
Architecture: any
Depends: \${shlibs:Depends}, \${misc:Depends}
Description: print the fifth term of the sequence 1, 3, 9, 27, ...
 sequence-report computes, by recursion, the fifth term of the geometric
 sequence 1, 3, 9, 27, 81, ..., and prints it in one line.
END
overrides=('override_dh_auto_configure:' 'dh_auto_configure -- -DSEQUENCE_REPORT_STATIC=OFF'
	'execute_after_dh_auto_install:' 'rm debian/sequence-report/usr/share/doc/sequence-report/LICENSE')
readme_holds "${overrides[@]}"
printf '%s\n' '#!/usr/bin/make -f' '%:' '	dh $@ --buildsystem=cmake' '' \
	"${overrides[0]}" "	${overrides[1]}" '' "${overrides[2]}" "	${overrides[3]}" >"$src/debian/rules"
chmod +x "$src/debian/rules"

# build LOG OPTIONS...: dpkg-buildpackage, its whole output in LOG; the
# packages are then in $work.
build() {
	local log=$1
	shift
	(cd "$src" && dpkg-buildpackage -us -uc -b "$@") >"$log" 2>&1 ||
		{ cat "$log" >&2; fail "dpkg-buildpackage $* failed"; }
	grep -E '^dpkg-buildpackage: info: binary-only upload|^dpkg-deb: building' "$log"
}

echo "-- with the tests"
build "$work/check.log"
summary=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/check.log") ||
	fail "dh_auto_test ran no upstream test, or one failed"
echo "dh_auto_test: $summary"
deb=$work/sequence-report_$version-1_$arch.deb
[ -f "$deb" ] || fail "no $deb"
ddeb=$(find "$work" -maxdepth 1 -name "sequence-report-dbgsym_$version-1_$arch.*deb")
[ -n "$ddeb" ] || fail "no -dbgsym package"
echo "made: $(basename "$deb"), $(basename "$ddeb")"
if ! findings=$(blhc --all "$work/check.log" 2>&1) || [ -n "$findings" ]; then
	fail "blhc --all finds fault with the build log:"$'\n'"$findings"
fi
echo "blhc --all: nothing to say"
# CI's own debian/changelog is an initial upload that closes no ITP bug, as
# lintian would have it; that is of no concern to upstream.
status=0
tags=$(lintian -I --fail-on error,warning,info --suppress-tags initial-upload-closes-no-bugs "$deb" 2>&1) || status=$?
tags=$(sed '/^running with root privileges/d' <<<"$tags")
[ -z "$tags" ] || echo "$tags"
[ "$status" -eq 0 ] || fail "lintian shows an error, a warning or an info tag, or failed (status $status)"
echo "lintian $(lintian_version) -I: no error, warning or info tag"
dpkg-deb --extract "$deb" "$work/files"
program=$work/files/usr/bin/sequence-report
[ "$("$program")" = "$line" ] || fail "the packaged program does not print the line"
[ "$(link_mode "$program")" = dynamic ] || fail "the packaged program is not linked dynamically"
[[ $(readelf -hW "$program") =~ Type:\ +DYN ]] || fail "the packaged program is not a PIE"
[[ $(readelf -dW "$program") =~ FLAGS_1[^$'\n']*NOW ]] || fail "the packaged program is not bound at start-up"
check_got_in_relro "$program"
docs=$work/files/usr/share/doc/sequence-report
[ "$(gzip -dc "$docs/changelog.gz" | sed -n 1p)" = "$(sed -n 1p packaging/changelog)" ] ||
	fail "the package's changelog.gz is not the upstream changelog"
for doc in changelog.Debian.gz copyright; do
	[ -f "$docs/$doc" ] || fail "no /usr/share/doc/sequence-report/$doc"
done
echo "the program prints the line, a dynamic PIE bound at start-up; the upstream changelog is changelog.gz"

echo "-- the compat level, as lintian --pedantic finds it in the source package"
# old_compat: what lintian says of the compat level of the source package
# that debian/ now describes.
old_compat() {
	(cd "$src" && dpkg-buildpackage -us -uc -S -d) >"$work/source.log" 2>&1 ||
		{ cat "$work/source.log" >&2; fail "dpkg-buildpackage -S failed"; }
	lintian --pedantic --tags package-uses-old-debhelper-compat-version "$work/sequence-report_$version-1.dsc" 2>&1 |
		sed '/^running with root privileges/d'
}
compat_tags=$(old_compat)
[ -z "$compat_tags" ] || fail "lintian finds the compat level old: $compat_tags"
echo "${build_depends%%,*}: lintian says nothing of it"
if [[ $build_depends == *'(= 14)'* ]]; then
	sed -i 's/debhelper-compat (= 14)/debhelper-compat (= 13)/' "$src/debian/control"
	compat_tags=$(old_compat)
	[ -n "$compat_tags" ] || fail "lintian finds compat level 13 as new as 14, which the README says it does not"
	echo "with 13: $compat_tags"
	sed -i 's/debhelper-compat (= 13)/debhelper-compat (= 14)/' "$src/debian/control"
fi

echo "-- nocheck, without GoogleTest"
mapfile -t gone < <(apt-get -s remove libgtest-dev | sed -n 's/^Remv \([^ ]*\) .*/\1/p')
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${gone[@]}" >"$work/remove.log" 2>&1 ||
	{ cat "$work/remove.log" >&2; fail "cannot remove ${gone[*]}"; }
echo "removed: ${gone[*]}"
rm -rf "$src/obj-"*
DEB_BUILD_OPTIONS=nocheck build "$work/nocheck.log" -Pnocheck
if grep -E 'tests passed|get-term-test' "$work/nocheck.log"; then
	fail "with nocheck, tests were built or run"
fi
# Newer debhelpers pass -DBUILD_TESTING=OFF with nocheck, which must be used.
unused=$(sed -n '/^ *Manually-specified variables were not used/,/^CMake Warning\|^--/p' "$work/nocheck.log")
[[ $unused != *BUILD_TESTING* ]] || fail "with nocheck, BUILD_TESTING was passed and not used"
grep -o -- '-DBUILD_TESTING[^ ]*' "$work/nocheck.log" | sed 's/^/debhelper passed /' || echo "debhelper passed no BUILD_TESTING"
echo "nocheck: built without the tests and without GoogleTest"
