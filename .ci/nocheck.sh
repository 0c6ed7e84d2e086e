#!/bin/bash
# The package built as a distribution builds it without its tests: GoogleTest
# removed, and dpkg-buildpackage given nocheck, as the build option and as
# the profile. Checks that no test is built or run, that debhelper's
# BUILD_TESTING (if it passes one) is used, and that the package is, to
# the byte, the one that deb-packages.sh made with the tests. Then that
# such a build, too, refuses a changelog with a line that
# dpkg-parsechangelog cannot parse, naming it, and makes no package. Runs
# in a root (see in_root_only in common.sh), which it leaves without
# GoogleTest. Usage (as root): nocheck.sh WORK PACKAGES (deb-packages.sh's WORK)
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
# nocheck_build DIR: the tracked files in DIR/src, built there with nocheck,
# its log in DIR.log.
nocheck_build() {
	copy_sources "$1/src"
	[ -z "${2:-}" ] || "$2" "$1/src"
	(cd "$1/src" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck) >"$1.log" 2>&1
}
nocheck_build "$work/plain" || { cat "$work/plain.log" >&2; fail "dpkg-buildpackage with nocheck failed"; }
if grep -E 'tests passed|get-term-test' "$work/plain.log"; then
	fail "with nocheck, tests were built or run"
fi
# Newer debhelpers pass -DBUILD_TESTING=OFF with nocheck, which must be used.
grep -o -- '-DBUILD_TESTING[^ ]*' "$work/plain.log" | sed 's/^/debhelper passed /' || echo "debhelper passed no BUILD_TESTING"
cmp "$packages/package.deb" "$work/plain/$name.deb" ||
	fail "built with nocheck, the package differs from the one built with the tests"
echo "-Pnocheck: no test built, and the same bytes as with the tests"

# A change line typed at column 0, which dpkg-parsechangelog reads past
# with a warning.
misplaced() { sed -i '3a\A change typed at column 0.' "$1/debian/changelog"; }
if nocheck_build "$work/malformed" misplaced; then
	fail "with nocheck, a package was built from a changelog with a line that dpkg-parsechangelog cannot parse"
fi
refusal=$(sed -n '/^CMake Error/,/LINE: /p' "$work/malformed.log")
[[ $(tr -s ' \n' '  ' <<<"$refusal") == *"debian/changelog is not well formed"*"LINE: A change typed at column 0."* ]] ||
	{ cat "$work/malformed.log" >&2; fail "configure did not refuse the malformed changelog, naming its line"; }
echo "$refusal" | sed '/^$/d'
[ -z "$(find "$work/malformed" -maxdepth 1 -name '*.deb')" ] || fail "refused, but made a package"
echo "with nocheck too, the malformed changelog is refused, naming its line, and no package is made"
