#!/bin/sh
# Makes the release of VERSION in BUILD, a configured build directory: the
# source tarball NAME.tar.gz (by source-release.sh), the Debian package for
# ARCH, built by the package target from that tarball unpacked, with BUILD's
# compiler, flags and link option (release-settings.cmake there), so that
# the package is what the tarball builds, and SHA256SUMS, which covers both
# and is written once both are made; all three of mode 644 whatever the
# umask. First removes every release artefact that an earlier run left in
# BUILD, of any version, so that a refusal or a failure leaves none; a
# failure also removes what it made. Refuses, before it makes anything,
# where configure found no Debian architecture, where SOURCE_DATE_EPOCH is
# set to another date than the changelog entry's, unless the versions
# test's checks hold (the changelog gives VERSION, and so does the manual
# page), unless HEAD in SOURCES is the commit of the annotated tag vVERSION
# and no other v* tag, where a branch has that tag's name, and while a
# tracked file has uncommitted changes.
# Each refusal names the README's Releasing step to go back to and what to
# type there, on lines of their own.
# Usage: release.sh SOURCES NAME VERSION BUILD ARCH CMAKE GENERATOR CONFIG
set -eu

usage="usage: release.sh SOURCES NAME VERSION BUILD ARCH CMAKE GENERATOR CONFIG"
src=${1:?$usage}
name=${2:?$usage}
version=${3:?$usage}
build=${4:?$usage}
arch=${5?$usage}
cmake=${6:?$usage}
generator=${7:?$usage}
config=${8:?$usage}
here=$(dirname "$0")
project=${name%-"$version"}
tag=v$version
deb=$build/${project}_${version}_$arch.deb
tarball=$build/$name.tar.gz
sums=$build/SHA256SUMS
tree=$build/release-tree
# shellcheck source=packaging/git.sh
. "$here/git.sh"

fail() {
	echo "release: $*" >&2
	exit 1
}
# The commands that the refusals advise, each typed as it stands.
retag="git tag -f -a $tag -m \"$project $version\""
again="then make the release again, as 'Make the release' says"

rm -rf "$tree"
rm -f "$sums" "$sums.part" "$build/$project"-*.tar.gz "$build/$project"_*.deb

[ -n "$arch" ] ||
	fail "the package's architecture is named by dpkg-architecture (Debian package: dpkg-dev), which configure did not find or which named none. Install dpkg-dev, $again."
need_git release "a release"

# The release is dated by its changelog entry alone: a SOURCE_DATE_EPOCH of
# another date would make other bytes than the tarball rebuilds, and one of
# the entry's own would still date the tarball otherwise than its commit.
epoch=$(sh "$here/source-date-epoch.sh" release) || exit 1
released=$(sh "$here/latest-entry.sh" Timestamp) ||
	fail "the changelog cannot be read, as said above. Go back to 'Add the entry' and mend it, then to 'Commit and tag', and $again."
if [ -n "$epoch" ] && [ "$epoch" != "$released" ]; then
	fail "SOURCE_DATE_EPOCH is set, to $epoch ($(date -u -d "@$epoch" '+%F %T') UTC), but a release is dated by the latest entry of packaging/changelog, $released ($(date -u -d "@$released" '+%F %T') UTC). Unset it, $again:
    unset SOURCE_DATE_EPOCH"
fi
unset SOURCE_DATE_EPOCH

checked=$(sh "$src/tests/versions.sh" "$src" "$version" "$build/$project.1") ||
	fail "the sources do not agree on the version; the versions test says:
$checked
Go back to 'Add the entry' and mend it, then to 'Commit and tag', and $again."

# Only tags count, not branches of the same name.
git -C "$src" rev-parse --verify --quiet "refs/tags/$tag" >/dev/null || tag_missing=1
head=$(git -C "$src" rev-parse HEAD)
other=$(git -C "$src" tag --points-at HEAD 'v*' | grep -vxF "$tag" | sed -n 1p)
if [ -n "$other" ]; then
	if [ -n "${tag_missing:-}" ]; then
		rename="git tag -d $other && git tag -a $tag -m \"$project $version\""
	else
		rename="git tag -d $other"
	fi
	fail "HEAD is tagged $other, but the latest entry of packaging/changelog is for $version. If this is the release of ${other#v}, its changelog entry is missing: go back to 'Add the entry' for ${other#v}, and at 'Commit and tag' commit it and move the tag:
    git tag -f -a $other -m \"$project ${other#v}\"
If it is the release of $version, go back to 'Commit and tag' and tag it $tag instead:
    $rename
Either way, $again."
fi
# A branch of the tag's name would make the push at 'Publish' ambiguous.
if git -C "$src" rev-parse --verify --quiet "refs/heads/$tag" >/dev/null; then
	rename="git branch -m $tag $tag-branch"
	[ -z "${tag_missing:-}" ] || rename="$rename && git tag -a $tag -m \"$project $version\""
	fail "$tag names a branch, which is no tag, and which would make the push at 'Publish' ambiguous. Go back to 'Commit and tag', rename the branch and tag the release commit:
    $rename
and $again."
fi
if [ -n "${tag_missing:-}" ]; then
	fail "there is no tag $tag, for the version $version that the latest entry of packaging/changelog gives. Go back to 'Commit and tag' and tag the release commit:
    git tag -a $tag -m \"$project $version\"
and $again."
fi
[ "$(git -C "$src" cat-file -t "refs/tags/$tag")" = tag ] ||
	fail "$tag is a lightweight tag, and a release is made only from an annotated one. Go back to 'Commit and tag' and make it one:
    $retag
and $again."
tagged=$(git -C "$src" rev-parse "refs/tags/$tag^{commit}")
if [ "$tagged" != "$head" ]; then
	short=$(git -C "$src" rev-parse --short "$tagged")
	then_version=$(git -C "$src" show "$tagged:packaging/changelog" 2>/dev/null |
		sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
	if [ "$then_version" != "$version" ]; then
		fail "$tag tags $short, whose changelog is for ${then_version:-no version}, not HEAD, which holds the entry for $version: it was tagged before the release was committed. Go back to 'Commit and tag' and move the tag to HEAD:
    $retag
and $again."
	fi
	fail "$tag tags $short, not HEAD, which comes after it and whose changelog is still for $version. If $tag is not yet published and HEAD is the release, go back to 'Commit and tag' and move the tag to HEAD:
    $retag
and $again. If $version is published already, this is a new release: go back to 'Add the entry' for its version."
fi
changed=$(uncommitted "$src")
[ -z "$changed" ] || fail "these tracked files have changes that are not committed, which $tag does not hold:
$changed
If they belong in the release, go back to 'Commit and tag', commit them and move the tag to that commit:
    git commit -am \"$project $version\" && $retag
If they do not, put them aside (git stash). Either way, $again."

done=
trap '[ -n "$done" ] || rm -f "$sums.part" "$sums" "$tarball" "$deb"; rm -rf "$tree"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
sh "$here/source-release.sh" "$src" "$name" "$build"

# The package, built from the tarball unpacked as the README's lines build it.
mkdir "$tree"
tar -xzf "$tarball" -C "$tree"
log=$tree/package.log
if ! { "$cmake" -G "$generator" -C "$build/release-settings.cmake" -S "$tree/$name" -B "$tree/build" &&
	"$cmake" --build "$tree/build" --config "$config" --target package; } >"$log" 2>&1; then
	# A file that the build needs and git does not track is not in the tarball.
	untracked=$(git -C "$src" ls-files --others --exclude-standard)
	lacking=$(printf '%s\n' "$untracked" | while IFS= read -r file; do
		if [ -n "$file" ] && grep -qF "$tree/$name/$file" "$log"; then printf ' %s' "$file"; fi
	done)
	if [ -n "$lacking" ]; then
		fail "the tarball does not build the package, for want of${lacking}, which the build uses but git does not track, so that the tarball leaves it out. Go back to 'Commit and tag', add it, commit, and move the tag to that commit:
    git add${lacking} && git commit -m \"$project $version:${lacking}\" && $retag
and $again."
	fi
	cat "$log" >&2
	[ -z "$untracked" ] || echo "release: git does not track these, which the tarball therefore lacks:
$untracked" >&2
	fail "the tarball does not build the package, as said above. Mend the sources, go back to 'Test', and $again."
fi
[ -f "$tree/build/${deb##*/}" ] || fail "the package target made no ${deb##*/} from the tarball"
packaged=$(dpkg-deb --field "$tree/build/${deb##*/}" Version)
[ "$packaged" = "$version" ] || fail "${deb##*/} says Version: $packaged, not $version"
mv "$tree/build/${deb##*/}" "$deb"
(cd "$build" && sha256sum "$name.tar.gz" "${deb##*/}") >"$sums.part"
chmod 644 "$sums.part"
mv "$sums.part" "$sums"
done=1
echo "release: $tag, in $build: $name.tar.gz, ${deb##*/} (built from that tarball) and SHA256SUMS"
