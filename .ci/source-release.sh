#!/bin/bash
# Makes the source release in a clone cluttered with what a work tree gathers
# (build directories, an old package and tarball, editor and stray files) and
# checks that the package_source target makes the one tarball, holding exactly
# the files git tracks with their run bits; that another clone, by another user
# under umask 002, makes the same bytes; and that, unpacked where there is no
# git, the README's two quick-start lines and the package target work.
# Usage (as root): source-release.sh USER WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
user=$1
work=$2
# Dated by the latest commit, so that two builds of it compare byte for byte.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
name=sequence-report-$version
rm -rf "$work"
mkdir -p "$work"

a=$work/clone
git clone -q . "$a"
mkdir -p "$a/out of tree/CMakeFiles" "$a/old"
echo junk >"$a/out of tree/CMakeFiles/junk.o"
echo old >"$a/old/sequence-report_0.9_amd64.deb"
echo old >"$a/old/sequence-report-0.9.tar.gz"
echo backup >"$a/main.cpp~"
echo lock >"$a/.#main.cpp"
echo stray >"$a/notes.txt"
(cd "$a" && cmake -S . -B build >/dev/null && cmake --build build --target package_source >/dev/null)
tarball=$a/build/$name.tar.gz
others=$(find "$a/build" -maxdepth 1 -type f ! -name "$name.tar.gz" \
	\( -name '*.tar*' -o -name '*.t?z' -o -name '*.zip' -o -name '*.Z' -o -name '*.json' \))
[ -f "$tarball" ] || fail "package_source made no $name.tar.gz"
[ -z "$others" ] || fail "package_source made more than the tarball: $others"

git -C "$a" ls-files | sed "s|^|$name/|" | sort >"$work/tracked"
tar -tzf "$tarball" | grep -v '/$' | sort >"$work/members"
diff -u "$work/tracked" "$work/members" || fail "the tarball does not hold exactly the files git tracks"
git -C "$a" ls-files --stage | awk '$1 == "100755" { print $4 }' | sed "s|^|$name/|" | sort >"$work/tracked-x"
tar -tvzf "$tarball" | awk '$1 ~ /^-..x/ { print $6 }' | sort >"$work/members-x"
diff -u "$work/tracked-x" "$work/members-x" || fail "the tarball's run bits are not git's"
echo "$tarball: the $(wc -l <"$work/members") files git tracks, no more, with their run bits"

b=$(getent passwd "$user" | cut -d: -f6)/other-clone
rm -rf "$b"
git clone -q . "$b"
chown -R "$user:" "$b"
# shellcheck disable=SC2016 # expanded by the user's sh
runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$b" LC_ALL=C.UTF-8 TZ=JST-9 \
	SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" sh -euc 'umask 002; cd "$1"
	cmake -S . -B "another build" >/dev/null && cmake --build "another build" --target package_source >/dev/null' sh "$b"
cmp "$tarball" "$b/another build/$name.tar.gz" ||
	fail "another clone, user and umask made different bytes"
echo "reproducible: another clone, by $user under umask 002, made the same bytes"
rm -rf "$b"

# A git that is not there, so that nothing below can lean on one.
mkdir -p "$work/no-git"
printf '#!/bin/sh\necho "git: not here" >&2\nexit 127\n' >"$work/no-git/git"
chmod +x "$work/no-git/git"
tar -xzf "$tarball" -C "$work"
readme_holds "$build_line" "$test_line"
(
	cd "$work/$name"
	export PATH="$work/no-git:$PATH"
	[ "$(eval "$build_line")" = "$line" ]
	eval "$test_line" | tail -n 3
	cmake --build build --target package >/dev/null
	[ -f "build/sequence-report_${version}_$(dpkg --print-architecture).deb" ]
)
echo "unpacked, with no git: the quick-start lines pass and the package target makes the package"
