#!/bin/sh
# Makes the release of VERSION in BUILD, a configured build directory: the
# source tarball NAME.tar.gz (by source-release.sh), the Debian package DEB
# (by CPACK, as the package target runs it) and SHA256SUMS, which covers both
# and is written once both are made. Refuses, before it makes anything,
# unless HEAD in SOURCES is the commit of the annotated tag vVERSION and no
# tracked file has uncommitted changes. It first removes what an earlier run
# left, and a failure removes what it made, so that only a whole release is
# ever left. Usage: release.sh SOURCES NAME VERSION BUILD DEB CPACK
set -eu

usage="usage: release.sh SOURCES NAME VERSION BUILD DEB CPACK"
src=${1:?$usage}
name=${2:?$usage}
version=${3:?$usage}
build=${4:?$usage}
deb=$build/${5:?$usage}
cpack=${6:?$usage}
tag=v$version
tarball=$build/$name.tar.gz
sums=$build/SHA256SUMS

fail() {
	echo "release: $*" >&2
	exit 1
}

git --version >/dev/null 2>&1 || fail "a release is made with git, which is not installed (Debian package: git)"
type=$(git -C "$src" cat-file -t "$tag" 2>/dev/null) ||
	fail "there is no tag $tag, for the version $version that project() in CMakeLists.txt gives; tag the release commit first: git tag -a $tag -m \"sequence-report $version\""
[ "$type" = tag ] ||
	fail "$tag is a lightweight tag, and a release is made only from an annotated one: git tag -d $tag && git tag -a $tag -m \"sequence-report $version\""
[ "$(git -C "$src" rev-parse "$tag^{commit}")" = "$(git -C "$src" rev-parse HEAD)" ] ||
	fail "HEAD is $(git -C "$src" rev-parse --short HEAD), not $(git -C "$src" rev-parse --short "$tag^{commit}"), the commit that $tag tags; check that out first: git checkout $tag"
changed=$(git -C "$src" status --porcelain --untracked-files=no)
[ -z "$changed" ] || fail "these tracked files have changes that are not committed, which $tag does not hold:
$changed"

done=
trap '[ -n "$done" ] || rm -f "$sums.part" "$sums" "$tarball" "$deb"' EXIT
rm -f "$sums" "$tarball" "$deb"
sh "$(dirname "$0")/source-release.sh" "$src" "$name" "$build"
(cd "$build" && "$cpack" --config CPackConfig.cmake)
[ -f "$deb" ] || fail "cpack made no $deb"
(cd "$build" && sha256sum "$name.tar.gz" "$(basename "$deb")") >"$sums.part"
mv "$sums.part" "$sums"
done=1
echo "release: $tag, in $build: $name.tar.gz, $(basename "$deb") and SHA256SUMS"
