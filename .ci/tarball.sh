#!/bin/bash
# The source release, made by the package_source target in a clone
# cluttered with what a work tree gathers: its members, bytes and dates, as
# made by two users; its refusals, each leaving no tarball; and, unpacked
# where there is no git, the README's lines that build and test it,
# dpkg-buildpackage, and the release's refusal. Then the tarball
# packaged as a distribution packages it: as NAME_VERSION.orig.tar.gz, its
# debian/ in 3.0 (quilt) with an entry VERSION-1, a full build, and then a
# binNMU of it, each package's manual page naming VERSION. Runs in a root
# (see in_root_only in common.sh), for the other user. Usage (as root):
# tarball.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
version=$(changelog_field Version)
user=$ci_user
work=${1:?usage: tarball.sh WORK}
name=sequence-report-$version
rm -rf "$work"
mkdir -p "$work"
unset SOURCE_DATE_EPOCH

a=$work/clone
git clone -q . "$a"
mkdir -p "$a/out of tree/CMakeFiles" "$a/old"
echo junk >"$a/out of tree/CMakeFiles/junk.o"
echo old >"$a/old/sequence-report_0.9_amd64.deb"
echo old >"$a/old/sequence-report-0.9.tar.gz"
echo backup >"$a/main.cpp~"
echo lock >"$a/.#main.cpp"
echo stray >"$a/notes.txt"
(cd "$a" && umask 077 && cmake -S . -B build >/dev/null && cmake --build build --target package_source >/dev/null 2>"$work/made.log")
tarball=$a/build/$name.tar.gz
[ -f "$tarball" ] || fail "package_source made no $name.tar.gz"
[ "$(stat -c %a "$tarball")" = 644 ] || fail "made under umask 077, the tarball is of mode $(stat -c %a "$tarball")"
cat "$work/made.log"
for left_out in 'out of tree/' old/ 'main.cpp~' '.#main.cpp' notes.txt; do
	grep -qxF -- "$left_out" "$work/made.log" || fail "package_source did not warn that it leaves out $left_out"
done
others=$(find "$a/build" -maxdepth 1 ! -name "$name.tar.gz" \
	\( -name '*.tar*' -o -name '*.t?z' -o -name '*.zip' -o -name '*.Z' -o -name '_CPack_Packages' \))
[ -z "$others" ] || fail "package_source made more than the tarball: $others"

git -C "$a" ls-files | sed "s|^|$name/|" | sort >"$work/tracked"
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/members"
diff -u "$work/tracked" "$work/members" || fail "the tarball does not hold exactly the files git tracks"
git -C "$a" ls-files --stage | awk '$1 == "100755" { print $4 }' | sed "s|^|$name/|" | sort >"$work/tracked-x"
tar -tvzf "$tarball" | awk '$1 ~ /^-..x/ { print $6 }' | sort >"$work/members-x"
diff -u "$work/tracked-x" "$work/members-x" || fail "the tarball's run bits are not git's"
# Owner, modes and date of every member, files and directories alike.
committed=$(git -C "$a" log -1 --format=%ct)
amiss=$(TZ=UTC tar --full-time -tvzf "$tarball" |
	awk -v when="$(TZ=UTC date -d "@$committed" '+%F %T')" \
		'$2 != "root/root" || $1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/ || $4 " " $5 != when')
[ -z "$amiss" ] || fail "members not owned by root, or not 644/755, or not dated by the commit:"$'\n'"$amiss"
echo "$tarball: the $(wc -l <"$work/members") files git tracks, no more, with their run bits, root's, dated by the commit"

b=$(getent passwd "$user" | cut -d: -f6)/other-clone
rm -rf "$b"
git clone -q . "$b"
chown -R "$user:" "$b"
# shellcheck disable=SC2016 # expanded by the user's sh
runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$b" LC_ALL=C.UTF-8 TZ=JST-9 \
	sh -euc 'umask 002; cd "$1"
	cmake -S . -B "another build" >/dev/null && cmake --build "another build" --target package_source >/dev/null' sh "$b"
cmp "$tarball" "$b/another build/$name.tar.gz" ||
	fail "another clone, user and umask made different bytes"
echo "reproducible: another clone, by $user under umask 002, made the same bytes"
cp "$tarball" "$work/unset.tar.gz"
rm -rf "$b"

# SOURCE_DATE_EPOCH dates the members where git archive can (git 2.40 on);
# with an older git, the commit dates them, as one line says.
rm "$tarball"
SOURCE_DATE_EPOCH=1000000000 cmake --build "$a/build" --target package_source >/dev/null 2>"$work/dated.log" ||
	{ cat "$work/dated.log"; fail "package_source failed with SOURCE_DATE_EPOCH set"; }
notices=$(awk '/^package_source: / && !/: warning: left out/' "$work/dated.log")
if dpkg --compare-versions "$(git --version | cut -d ' ' -f 3)" ge 2.40; then
	expected="2001-09-09 01:46:40"
	[ -z "$notices" ] || fail "package_source said more than its warning: $notices"
else
	expected=$(TZ=UTC date -d "@$committed" '+%F %T')
	if [ "$(wc -l <<<"$notices")" -ne 1 ] || [[ $notices != *"dated by the commit" ]]; then
		fail "package_source, with $(git --version), did not say in one line that the commit dates it: $notices"
	fi
	echo "$notices"
fi
misdated=$(TZ=UTC tar --full-time -tvzf "$tarball" | awk -v when="$expected" '$4 " " $5 != when')
[ -z "$misdated" ] || fail "with SOURCE_DATE_EPOCH set, members not dated $expected:"$'\n'"$misdated"
echo "with SOURCE_DATE_EPOCH set, every member dated $expected"

# tarball_refused BUILD LOG WHY: the last package_source in the build directory BUILD,
# whose output is in LOG, failed, saying WHY, and left no file there.
tarball_refused() {
	local leftovers
	grep -qF -- "$3" "$2" || { cat "$2"; fail "package_source did not say: $3"; }
	leftovers=$(find "$1" -maxdepth 1 -name "$name.tar*")
	[ -z "$leftovers" ] || fail "package_source failed, but left $leftovers"
	awk '/^package_source: / { shown = 1 } /make(\[[0-9]+\])?: \*\*\*/ { shown = 0 } shown' "$2"
}

# An edit that is not committed, staged or not, stops the release, which
# names the file; an untracked file does not.
echo '// edited' >>"$a/main.cpp"
if cmake --build "$a/build" --target package_source >"$work/edited.log" 2>&1; then
	fail "package_source packed a commit while a tracked file had uncommitted changes"
fi
tarball_refused "$a/build" "$work/edited.log" ' M main.cpp'
git -C "$a" add main.cpp
cmake --build "$a/build" --target package_source >"$work/edited.log" 2>&1 &&
	fail "package_source packed a commit while a tracked file had staged changes"
tarball_refused "$a/build" "$work/edited.log" 'M  main.cpp'
git -C "$a" reset -q --hard
echo "uncommitted changes to tracked files stop package_source, which names them"

# A SOURCE_DATE_EPOCH that is no whole number stops it, and an empty one
# counts as unset.
for value in abc 2023-11-14 ' 1000000000' 99999999999; do
	(cd "$a" && cmake --build build --target package_source >/dev/null 2>&1)
	SOURCE_DATE_EPOCH=$value cmake --build "$a/build" --target package_source >"$work/epoch.log" 2>&1 &&
		fail "package_source went on with SOURCE_DATE_EPOCH='$value'"
	why="which is not a whole number of seconds"
	[ "$value" != 99999999999 ] || why="later than 8589934591"
	tarball_refused "$a/build" "$work/epoch.log" "SOURCE_DATE_EPOCH is '$value', $why"
done
SOURCE_DATE_EPOCH='' cmake --build "$a/build" --target package_source >/dev/null 2>&1
cmp "$tarball" "$work/unset.tar.gz" || fail "with SOURCE_DATE_EPOCH empty, other bytes than with it unset"
echo "a SOURCE_DATE_EPOCH that is no whole number stops package_source, which names it; an empty one counts as unset"
(cd "$a" && cmake --build build --target package_source >/dev/null)

# A git that is not there, so that nothing below can lean on one.
mkdir -p "$work/no-git"
printf '#!/bin/sh\necho "git: not here" >&2\nexit 127\n' >"$work/no-git/git"
chmod +x "$work/no-git/git"
# In a directory of its own, which takes what dpkg-buildpackage writes
# beside the tree.
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
readme_holds "$build_line" "$test_line"
(
	cd "$work/unpacked/$name"
	export PATH="$work/no-git:$PATH"
	[ "$(eval "$build_line")" = "$line" ]
	logged "$work/unpacked-tests.log" eval "$test_line"
	dpkg-buildpackage -us -uc -b >../unpacked-package.log 2>&1 ||
		{ cat ../unpacked-package.log; fail "dpkg-buildpackage failed in the unpacked tarball"; }
	[ -f "../sequence-report_${version}_$(dpkg --print-architecture).deb" ]
	if cmake --build build --target package_source >../unpacked.log 2>&1; then
		fail "package_source made something in a tree with no git"
	fi
	tarball_refused build ../unpacked.log 'with git, which is not installed'
	if build/release >../unpacked.log 2>&1; then
		fail "the release made a release in a tree with no git"
	fi
	grep -qF 'release: a release is made with git, which is not installed' ../unpacked.log ||
		{ cat ../unpacked.log; fail "the release did not say that it needs git"; }
	[ -z "$(find build -maxdepth 1 -name '*.deb')" ] || fail "the release refused, but left a package"
)
echo "unpacked, with no git: the quick-start lines pass, dpkg-buildpackage makes the package, and package_source and release say they need git, release leaving no package"

# Unpacked inside a packager's own repository, untracked there and then
# committed: either way, not a checkout of its own.
outer=$work/packager
mkdir -p "$outer"
git -C "$outer" init -q
tar -xzf "$tarball" -C "$outer"
(cd "$outer/$name" && cmake -S . -B build >/dev/null)
for state in untracked committed; do
	if [ "$state" = committed ]; then
		git -C "$outer" add "$name"
		git -C "$outer" -c user.name=packager -c user.email=packager@example.org commit -qm "$name"
	fi
	if cmake --build "$outer/$name/build" --target package_source >"$work/inside.log" 2>&1; then
		fail "package_source packed another checkout's commit, with the sources $state there"
	fi
	tarball_refused "$outer/$name/build" "$work/inside.log" "lies inside the one at $outer;"
done
echo "inside a packager's repository, untracked or committed: package_source refuses, naming the checkout around it"

echo "-- packaged by a distribution: 3.0 (quilt), $version-1, and its binNMU"
dist=$work/distribution
mkdir -p "$dist"
cp "$tarball" "$dist/sequence-report_$version.orig.tar.gz"
tar -xzf "$tarball" -C "$dist"
tree=$dist/$name
echo '3.0 (quilt)' >"$tree/debian/source/format"
# entry VERSION OPTIONS CHANGE DATE: a new entry atop the changelog.
entry() {
	{
		printf 'sequence-report (%s) unstable; %s\n\n  * %s\n\n -- A packager <packager@example.org>  %s\n\n' "$@"
		cat "$tree/debian/changelog"
	} >"$tree/debian/changelog.new"
	mv "$tree/debian/changelog.new" "$tree/debian/changelog"
}
# page_version DEB: the version that the manual page in DEB names.
page_version() {
	dpkg-deb --fsys-tarfile "$1" | tar -xOf - ./usr/share/man/man1/sequence-report.1.gz | gzip -dc |
		sed -n '1s/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p'
}
entry "$version-1" urgency=medium "Packaged for the distribution." "Mon, 04 Jan 2027 12:00:00 +0000"
(cd "$tree" && dpkg-buildpackage -us -uc) >"$dist/quilt.log" 2>&1 ||
	{ cat "$dist/quilt.log" >&2; fail "dpkg-buildpackage failed on the tarball packaged as 3.0 (quilt), $version-1"; }
deb=$dist/sequence-report_${version}-1_$(dpkg --print-architecture).deb
[ "$(page_version "$deb")" = "$version" ] || fail "$version-1: the manual page names '$(page_version "$deb")', not $version"
[ -f "$dist/sequence-report_$version-1.debian.tar.xz" ] || fail "$version-1: no debian.tar.xz beside the orig tarball"
echo "3.0 (quilt), $version-1: built, source and binary; the manual page names $version"
entry "$version-1+b1" "urgency=low, binary-only=yes" "Rebuild." "Tue, 05 Jan 2027 12:00:00 +0000"
(cd "$tree" && dpkg-buildpackage -us -uc -B) >"$dist/binnmu.log" 2>&1 ||
	{ cat "$dist/binnmu.log" >&2; fail "dpkg-buildpackage failed on the binNMU $version-1+b1"; }
deb=$dist/sequence-report_${version}-1+b1_$(dpkg --print-architecture).deb
[ "$(page_version "$deb")" = "$version" ] || fail "$version-1+b1: the manual page names '$(page_version "$deb")', not $version"
echo "its binNMU, $version-1+b1: built; the manual page names $version"
