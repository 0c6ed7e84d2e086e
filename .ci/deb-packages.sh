#!/bin/bash
# The Debian package, made by dpkg-buildpackage from the committed debian/
# with the README's line: its bytes the same under reprotest's variations
# (build path, time, umask, locale, environment, ...), when built by
# another user under umask 077 in another path, and from a path with a
# blank in it and files dated years before the changelog entry;
# dh_auto_test running the upstream tests; blhc's verdict on the build log;
# the files, modes and fields of the package and what its program is
# (check_package, in common.sh). Then, in a clone where the README's
# quick-start and test lines have run, a full build, source and binary, as
# a sponsor makes it: the source package packs exactly the tracked files
# (but .gitignore, which dpkg-source leaves out), its package is the same,
# and lintian's verdict on all of it. Leaves the package as
# WORK/package.deb. Runs in a root (see in_root_only in common.sh), for the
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
readme_holds "$package_line" "$build_line" "$test_line"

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

src=$work/sources/src
copy_sources "$src"
echo "-- reprotest '$package_line'"
# The sources one level down, so that what dpkg-buildpackage writes beside
# them is in each build's own copy, which the varied user owns.
reprotest --verbose --min-cpus=2 "${reprotest_vary[@]}" --store-dir="$work/reprotest" \
	-s "${src%/src}" "cd src && $package_line" '*.deb' >"$work/reprotest.log" 2>&1 ||
	{ cat "$work/reprotest.log" >&2; fail "reprotest found differences, or failed"; }
sed -n 's/^INFO:reprotest:build "experiment-1": /the second build: /p; s/^INFO:reprotest.build:FAKETIME variation: /  clock: /p' \
	"$work/reprotest.log"
made=$(cd "$work/reprotest/control/source-root" && ls -- *.deb)
[ "$made" = "sequence-report-dbgsym_${version}_$arch.deb"$'\n'"$name.deb" ] ||
	fail "dpkg-buildpackage made, beside the sources: $made"

# by_hand DIR [old]: the README's line as $user under umask 077 in DIR,
# a copy of the sources (dated 2001-09-09, long before the entry, with
# old); its packages are reprotest's, to the byte.
by_hand() {
	local dir=$1 deb
	rm -rf "$home/by-hand"
	mkdir -p "$dir"
	cp -R "$src/." "$dir/src"
	[ "${2:-}" != old ] || find "$dir/src" -exec touch -h -d @1000000000 {} +
	chown -R "$user:" "$home/by-hand"
	runuser -u "$user" -- sh -euc "cd \"\$1\" && umask 077 && $package_line" sh "$dir/src" >"$work/package.log" 2>&1 ||
		{ cat "$work/package.log" >&2; fail "the README's line failed, run by $user under umask 077 in $dir"; }
	for deb in "$work/reprotest/control/source-root/"*.deb; do
		cmp "$deb" "$dir/${deb##*/}" || fail "built by $user under umask 077 in $dir${2:+, its files dated 2001}, ${deb##*/} differs"
	done
	[ "$(stat -c %a "$dir/$name.deb")" = 644 ] ||
		fail "built under umask 077, the package is of mode $(stat -c %a "$dir/$name.deb")"
}
by_hand "$home/by-hand/with a blank" old
echo "built again by $user under umask 077, from a path with a blank, its files dated 2001: the same bytes, of mode 644"
by_hand "$home/by-hand/plain"
echo "built again by $user under umask 077, in another path: the same bytes, of mode 644"
summary=$(grep -E '^[0-9]+% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/package.log") ||
	fail "dh_auto_test ran no upstream test, or one failed"
echo "dh_auto_test: $summary"
blhc_judges "$work/package.log"
cp "$home/by-hand/plain/$name.deb" "$work/package.deb"
rm -rf "$home/by-hand"

echo "-- a full build, source and binary, after the README's quick-start and test lines"
clone=$work/full/sequence-report
git clone -q . "$clone"
(cd "$clone" && eval "$build_line" && logged "$work/full-tests.log" eval "$test_line") >"$work/full-quick.log" 2>&1 ||
	{ cat "$work/full-quick.log" >&2; fail "the README's quick-start lines failed"; }
(cd "$clone" && dpkg-buildpackage -us -uc) >"$work/full.log" 2>&1 ||
	{ cat "$work/full.log" >&2; fail "dpkg-buildpackage -us -uc failed after the README's quick-start lines"; }
packed=$(tar -tf "$work/full/sequence-report_$version.tar.xz" | sed -n 's|^sequence-report/||p' | grep -v '/$\|^$' | sort)
tracked=$(git -C "$clone" ls-files | grep -vx '.gitignore' | sort)
[ "$packed" = "$tracked" ] ||
	fail "the source package does not pack exactly the tracked files:"$'\n'"$(diff <(echo "$tracked") <(echo "$packed"))"
echo "the source package packs the $(wc -l <<<"$packed") tracked files but .gitignore, and not build/ nor build-tests/"
cmp "$work/package.deb" "$work/full/$name.deb" || fail "the full build's package differs from the binary build's"
check_package "$work/full/${name}.changes" "$arch"
