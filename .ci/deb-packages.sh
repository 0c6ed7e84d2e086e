#!/bin/bash
# The Debian package, made by dpkg-buildpackage from the committed debian/
# with the README's lines, statically linked and with the dynamic profile:
# its bytes the same under reprotest's variations (build path, time, umask,
# locale, environment, ...) and when built by another user under umask 077
# in another path; dh_auto_test running the upstream tests;
# blhc's verdict on the build log; the files, modes and fields of the
# package and what its program is (check_package, in common.sh), and
# lintian's verdict. Leaves the packages as WORK/static.deb and
# WORK/dynamic.deb. Runs in a root (see in_root_only in common.sh), for the
# other user. Usage (as root): deb-packages.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
version=$(changelog_field Version)
user=$ci_user
work=${1:?usage: deb-packages.sh WORK}
unset SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
name=sequence-report_${version}_$arch
package_line='dpkg-buildpackage -us -uc -b'
dynamic_line='dpkg-buildpackage -us -uc -b -Ppkg.sequence-report.dynamic'
readme_holds "$package_line" "$dynamic_line"

# reprotest varies the user through sudo. Before 0.7.30 (Debian 12 has
# 0.7.23) it calls `sudo -h localhost`, which sudo refuses (Debian bug
# 1108550); there, the user is varied only by the build by hand as $user.
home=$(getent passwd "$user" | cut -d: -f6)
if dpkg --compare-versions "$(dpkg-query --show --showformat='${Version}' reprotest)" ge 0.7.30; then
	reprotest_vary=(--vary="user_group.available+=$user:$user,domain_host.use_sudo=1")
else
	reprotest_vary=(--vary=-user_group)
	echo "this reprotest cannot vary the user; only the build by hand as $user does"
	# Without sudo, it varies the host name in a new user namespace.
	unshare -r --uts true || fail "no user namespace can be made here, which reprotest needs to vary the host name"
fi

# package KIND LINE: makes the packages with LINE in a copy of the sources,
# under reprotest, then once more as $user under umask 077 in another
# path, with its log in $work/KIND.log; checks that both give the same
# bytes, the -dbgsym package's included, and that the tests ran; leaves the
# package as $work/KIND.deb, and what dpkg-buildpackage made in $work/KIND/.
package() {
	local kind=$1 lines=$2 src=$work/$1-src/src theirs made summary
	mkdir -p "$src"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$src"
	echo "-- $kind: reprotest '$lines'"
	# The sources one level down, so that what dpkg-buildpackage writes beside
	# them is in each build's own copy, which the varied user owns.
	reprotest --verbose --min-cpus=2 "${reprotest_vary[@]}" --store-dir="$work/$kind-reprotest" \
		-s "${src%/src}" "cd src && $lines" '*.deb' >"$work/$kind-reprotest.log" 2>&1 ||
		{ cat "$work/$kind-reprotest.log" >&2; fail "$kind: reprotest found differences, or failed"; }
	sed -n 's/^INFO:reprotest:build "experiment-1": /the second build: /p; s/^INFO:reprotest.build:FAKETIME variation: /  clock: /p' \
		"$work/$kind-reprotest.log"
	made=$(cd "$work/$kind-reprotest/control/source-root" && ls -- *.deb)
	[ "$made" = "sequence-report-dbgsym_${version}_$arch.deb"$'\n'"$name.deb" ] ||
		fail "$kind: dpkg-buildpackage made, beside the sources: $made"
	theirs=$home/by-hand/$kind
	rm -rf "$home/by-hand"
	mkdir -p "$theirs"
	cp -R "$src/." "$theirs/src"
	chown -R "$user:" "$home/by-hand"
	runuser -u "$user" -- sh -euc "cd \"\$1\" && umask 077 && $lines" sh "$theirs/src" >"$work/$kind.log" 2>&1 ||
		{ cat "$work/$kind.log" >&2; fail "$kind: the README's line failed, run by $user under umask 077"; }
	for deb in "$work/$kind-reprotest/control/source-root/"*.deb; do
		cmp "$deb" "$theirs/${deb##*/}" || fail "$kind: built by $user under umask 077, ${deb##*/} differs"
	done
	[ "$(stat -c %a "$theirs/$name.deb")" = 644 ] ||
		fail "$kind: built under umask 077, the package is of mode $(stat -c %a "$theirs/$name.deb")"
	echo "built again by $user under umask 077, in another path: the same bytes, of mode 644"
	mkdir "$work/$kind"
	cp "$theirs/$name".{deb,changes,buildinfo} "$theirs/sequence-report-dbgsym_${version}_$arch.deb" "$work/$kind/"
	rm -rf "$home/by-hand"
	cp "$work/$kind/$name.deb" "$work/$kind.deb"
	summary=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/$kind.log") ||
		fail "$kind: dh_auto_test ran no upstream test, or one failed"
	echo "dh_auto_test: $summary"
}

# link_mode_of_deb DEB: how the program that DEB holds is linked.
link_mode_of_deb() {
	rm -rf "$1-mode"
	dpkg-deb --extract "$1" "$1-mode"
	link_mode "$1-mode/usr/bin/sequence-report"
}

libc=$(glibc_of libc6-dev)
package static "$package_line"
mode=$(link_mode_of_deb "$work/static.deb")
[ "$mode" != dynamic ] || fail "static: the program is linked dynamically"
blhc_judges "$work/static.log" "$mode"
check_package "$work/static/$name.changes" "$libc"
package dynamic "$dynamic_line"
mode=$(link_mode_of_deb "$work/dynamic.deb")
[ "$mode" = dynamic ] || fail "dynamic: with the profile pkg.sequence-report.dynamic, the program is linked $mode"
blhc_judges "$work/dynamic.log" "$mode"
check_package "$work/dynamic/$name.changes" "$libc"
