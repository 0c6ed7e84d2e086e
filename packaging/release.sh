#!/bin/sh
# Makes the release of VERSION in BUILD, a configured build directory: the
# source tarball NAME.tar.gz (by source-release.sh), the Debian package DEB
# (by the package target) and SHA256SUMS, which covers both and is written
# once both are made, all three of mode 644 whatever the umask. First
# removes every release artefact that an earlier run left in BUILD, of any
# version, so that a refusal or a failure leaves none; a failure also
# removes what it made. Refuses, before
# it makes anything, unless the versions test's checks hold (the changelog
# gives VERSION, and so does the manual page), HEAD in SOURCES is the commit
# of the annotated tag vVERSION, and no tracked file has uncommitted changes.
# Usage: release.sh SOURCES NAME VERSION BUILD DEB CMAKE CONFIG
set -eu

usage="usage: release.sh SOURCES NAME VERSION BUILD DEB CMAKE CONFIG"
src=${1:?$usage}
name=${2:?$usage}
version=${3:?$usage}
build=${4:?$usage}
deb=$build/${5:?$usage}
cmake=${6:?$usage}
config=${7:?$usage}
project=${name%-"$version"}
tag=v$version
tarball=$build/$name.tar.gz
sums=$build/SHA256SUMS

fail() {
	echo "release: $*" >&2
	exit 1
}

rm -f "$sums" "$sums.part" "$build/$project"-*.tar.gz "$build/$project"_*.deb

git --version >/dev/null 2>&1 || fail "a release is made with git, which is not installed (Debian package: git)"
checked=$(sh "$src/tests/versions.sh" "$src" "$version" "$build/$project.1") ||
	fail "the sources do not agree on the version; the versions test says:
$checked"

# A tag of another version on HEAD is a release whose changelog entry was
# left out.
other=$(git -C "$src" tag --points-at HEAD 'v*' | grep -vxF "$tag" | sed -n 1p)
[ -z "$other" ] ||
	fail "HEAD is tagged $other, but the sources are at version $version, which the latest entry of packaging/changelog gives: the changelog entry for ${other#v} is missing. Add it with dch, as the README's Releasing says, commit, and tag that commit instead: git tag -d $other && git tag -a $other -m \"sequence-report ${other#v}\""
type=$(git -C "$src" cat-file -t "$tag" 2>/dev/null) ||
	fail "there is no tag $tag, for the version $version that the latest entry of packaging/changelog gives; tag the release commit: git tag -a $tag -m \"sequence-report $version\""
[ "$type" = tag ] ||
	fail "$tag is a lightweight tag, and a release is made only from an annotated one: git tag -d $tag && git tag -a $tag -m \"sequence-report $version\""
[ "$(git -C "$src" rev-parse "$tag^{commit}")" = "$(git -C "$src" rev-parse HEAD)" ] ||
	fail "HEAD is $(git -C "$src" rev-parse --short HEAD), not $(git -C "$src" rev-parse --short "$tag^{commit}"), the commit that $tag tags. To remake $version, check that out: git checkout $tag; for a new release, add its changelog entry with dch, as the README's Releasing says"
changed=$(git -C "$src" status --porcelain --untracked-files=no)
[ -z "$changed" ] || fail "these tracked files have changes that are not committed, which $tag does not hold:
$changed"

done=
trap '[ -n "$done" ] || rm -f "$sums.part" "$sums" "$tarball" "$deb"' EXIT
sh "$(dirname "$0")/source-release.sh" "$src" "$name" "$build"
"$cmake" --build "$build" --config "$config" --target package
[ -f "$deb" ] || fail "the package target made no $deb"
packaged=$(dpkg-deb --field "$deb" Version)
[ "$packaged" = "$version" ] || fail "$deb says Version: $packaged, not $version"
(cd "$build" && sha256sum "$name.tar.gz" "$(basename "$deb")") >"$sums.part"
chmod 644 "$sums.part"
mv "$sums.part" "$sums"
done=1
echo "release: $tag, in $build: $name.tar.gz, $(basename "$deb") and SHA256SUMS"
