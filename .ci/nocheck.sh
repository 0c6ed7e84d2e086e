#!/bin/bash
# The package built as a distribution builds it without its tests: GoogleTest
# removed, and dpkg-buildpackage given nocheck, as the build option and as
# the profile. Checks that no test is built or run, that debhelper's
# BUILD_TESTING (if it passes one) is used, and that the packages are, to
# the byte, those that deb-packages.sh made with the tests, statically
# linked and with the dynamic profile. Runs in a root (see in_root_only in
# common.sh), which it leaves without GoogleTest. Usage (as root):
# nocheck.sh WORK PACKAGES (deb-packages.sh's WORK)
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
version=$(changelog_field Version)
work=${1:?usage: nocheck.sh WORK PACKAGES}
packages=${2:?usage: nocheck.sh WORK PACKAGES}
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
rm -rf "$work"
mkdir -p "$work"
name=sequence-report_${version}_$(dpkg --print-architecture)

mapfile -t gone < <(apt-get -s remove libgtest-dev | sed -n 's/^Remv \([^ ]*\) .*/\1/p')
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "${gone[@]}" >"$work/remove.log" 2>&1 ||
	{ cat "$work/remove.log" >&2; fail "cannot remove ${gone[*]}"; }
echo "removed: ${gone[*]}"
for kind in static dynamic; do
	profiles=nocheck
	[ "$kind" = static ] || profiles=nocheck,pkg.sequence-report.dynamic
	mkdir -p "$work/$kind/src"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$work/$kind/src"
	(cd "$work/$kind/src" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -P"$profiles") >"$work/$kind.log" 2>&1 ||
		{ cat "$work/$kind.log" >&2; fail "$kind: dpkg-buildpackage with nocheck failed"; }
	if grep -E 'tests passed|get-term-test' "$work/$kind.log"; then
		fail "$kind: with nocheck, tests were built or run"
	fi
	# Newer debhelpers pass -DBUILD_TESTING=OFF with nocheck, which must be used.
	unused=$(sed -n '/^ *Manually-specified variables were not used/,/^CMake Warning\|^--/p' "$work/$kind.log")
	[[ $unused != *BUILD_TESTING* ]] || fail "$kind: with nocheck, BUILD_TESTING was passed and not used"
	grep -o -- '-DBUILD_TESTING[^ ]*' "$work/$kind.log" | sed 's/^/debhelper passed /' || echo "debhelper passed no BUILD_TESTING"
	cmp "$packages/$kind.deb" "$work/$kind/$name.deb" ||
		fail "$kind: built with nocheck, the package differs from the one built with the tests"
	echo "$kind, -P$profiles: no test built, and the same bytes as with the tests"
done
