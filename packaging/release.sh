#!/bin/sh
# The release target: makes the release of VERSION, tagged TAG, in BUILD, a
# configured build directory: the source tarball (source-release.sh), one
# Debian package for each of ARCHES (default: this machine's own) built by
# dpkg-buildpackage from that tarball unpacked, linked as LINK says (static
# or dynamic), and SHA256SUMS covering them all. Any architecture but this
# machine's own is cross-built, with the cross compiler that
# dpkg-architecture names for it and without the tests. Every refusal comes
# before anything is made, names the README's Releasing step to go back to
# and what to type there, on lines of their own, and leaves no release of
# any version in BUILD; a failure removes what it made. EPOCH, the
# changelog entry's date, dates the packages.
# Usage: release.sh SOURCES PROJECT VERSION TAG EPOCH BUILD LINK ARCHES CMAKE
set -eu

usage="usage: release.sh SOURCES PROJECT VERSION TAG EPOCH BUILD LINK ARCHES CMAKE"
src=${1:?$usage}
project=${2:?$usage}
version=${3:?$usage}
tag=${4:?$usage}
released=${5:?$usage}
build=${6:?$usage}
link=${7:?$usage}
arches=${8?$usage}
cmake=${9:?$usage}
here=$(dirname "$0")
name=$project-$version
tarball=$build/$name.tar.gz
sums=$build/SHA256SUMS
unpacked=$build/release-tree
who=release
# shellcheck source=packaging/shared.sh
. "$here/shared.sh"
# The commands that the refusals advise, each typed as it stands.
retag="git tag -f -a $tag -m \"$project $version\""
then_make_again="then make the release again, as 'Make the release' says"
new_version="go back to 'Add the entry' for a new version, and release that"

rm -rf "$unpacked"
rm -f "$sums" "$sums.part" "$build/$project"-*.tar.gz "$build/$project"_*.deb

need_git "a release"
command -v dpkg-buildpackage >/dev/null 2>&1 ||
	refuse "the packages are built by dpkg-buildpackage, which is not installed. Install it, as README.md's section Installing says, $then_make_again:
    sudo apt-get install dpkg-dev debhelper"
arch=$(dpkg --print-architecture)
[ -n "$arches" ] || arches=$arch
profiles=
[ "$link" = static ] || profiles=pkg.$project.dynamic
# options_for ARCH [TRIPLET]: dpkg-buildpackage's and dpkg-checkbuilddeps'
# options for ARCH's package, cross-built where TRIPLET is given; they hold
# no blanks.
options_for() {
	if [ -z "${2:-}" ]; then
		echo ${profiles:+"-P$profiles"}
	else
		echo "-a$1" "-Pcross,nocheck${profiles:+,$profiles}"
	fi
}

# What each package's build depends on, as debian/control says, and each
# other architecture's cross compiler, as dpkg-buildpackage -a uses it:
# TRIPLET-g++, whose Debian package spells the triplet's _ as -.
for each in $arches; do
	triplet=
	if [ "$each" != "$arch" ]; then
		triplet=$(dpkg-architecture -f -a "$each" -q DEB_HOST_GNU_TYPE 2>/dev/null) ||
			refuse "dpkg-architecture knows no Debian architecture '$each', which SEQUENCE_REPORT_RELEASE_ARCHITECTURES names. Name Debian architectures (as dpkg --print-architecture prints them), such as amd64;arm64;i386, at configure, $then_make_again."
	fi
	# shellcheck disable=SC2046 # options_for's words hold no blanks
	set -- $(options_for "$each" "$triplet")
	unmet=$(cd "$src" && dpkg-checkbuilddeps "$@" 2>&1) ||
		refuse "the $each package cannot be built here: ${unmet#dpkg-checkbuilddeps: error: }. Install what it needs, as README.md's section Installing says, $then_make_again:
    sudo apt-get build-dep ${*:+$* }./"
	[ "$each" = "$arch" ] || command -v "$triplet-g++" >/dev/null 2>&1 ||
		refuse "the package for $each is built with the cross compiler $triplet-g++, which is not installed. Install it, $then_make_again:
    sudo apt-get install g++-$(printf '%s' "$triplet" | tr _ -)"
done

# The release is dated by its changelog entry alone: a SOURCE_DATE_EPOCH of
# another date would make other bytes than the tarball rebuilds, and one of
# the entry's own would still date the tarball otherwise than its commit.
epoch=$(source_date_epoch) || exit 1
if [ -n "$epoch" ] && [ "$epoch" != "$released" ]; then
	refuse "SOURCE_DATE_EPOCH is set, to $epoch ($(date -u -d "@$epoch" '+%F %T') UTC), but a release is dated by the latest entry of debian/changelog, $released ($(date -u -d "@$released" '+%F %T') UTC). Unset it, $then_make_again:
    unset SOURCE_DATE_EPOCH"
fi
unset SOURCE_DATE_EPOCH

src=$(own_checkout "$src") || exit 1
checked=$(sh "$src/tests/versions.sh" "$src" "$version" "$released" "$build/$project.1") ||
	refuse "the sources do not agree on the version; the versions test says:
$checked
Go back to 'Add the entry' and mend it, then to 'Commit and tag', and $then_make_again."

# published TAG: yes where origin, which the push at 'Publish' names, holds
# TAG; no where it does not; unknown where it cannot be asked.
published() {
	status=0
	GIT_TERMINAL_PROMPT=0 timeout 60 git -C "$src" ls-remote --exit-code origin "refs/tags/$1" \
		</dev/null >/dev/null 2>&1 || status=$?
	case $status in
	0) echo yes ;;
	2) echo no ;;
	*) echo unknown ;;
	esac
}
# unless_published TAG ADVICE: ADVICE, which moves or deletes TAG, where
# origin does not hold TAG; where it does, that a published version is
# fixed by a new one; where origin cannot be asked, ADVICE, but to check
# first.
unless_published() {
	case $(published "$1") in
	no) printf '%s' "$2" ;;
	yes) printf '%s' "origin holds $1: it is published, and a published version is never mended by moving or deleting its tag, but by a new version: $new_version." ;;
	*) printf '%s' "First check that origin, which cannot be asked now, does not hold $1 (git ls-remote origin refs/tags/$1): if it does, $1 is published, and is mended by a new version, not by moving or deleting its tag: $new_version. If it does not, the fix is this. $2" ;;
	esac
}

# Uncommitted changes first: the tag checks below read the commits alone,
# and a changelog entry not yet committed would make them name the wrong
# version.
changed=$(uncommitted "$src")
if [ -n "$changed" ]; then
	if git -C "$src" rev-parse --verify --quiet "refs/tags/$tag" >/dev/null; then
		commit_them=$(unless_published "$tag" "go back to 'Test' with them, then to 'Commit and tag', commit them and move the tag to that commit:
    git commit -am \"$project $version\" && $retag
and $then_make_again.")
	else
		commit_them="go back to 'Test' with them, then to 'Commit and tag', commit them and tag that commit:
    git commit -am \"$project $version\" && git tag -a $tag -m \"$project $version\"
and $then_make_again."
	fi
	refuse "these tracked files have changes that are not committed, which the release would lack:
$changed
If they do not belong in the release, put them aside (git stash), $then_make_again. If they do: $commit_them"
fi

# Only tags count, not branches of the same name.
git -C "$src" rev-parse --verify --quiet "refs/tags/$tag" >/dev/null || tag_missing=1
head=$(git -C "$src" rev-parse HEAD)
other=$(git -C "$src" tag --points-at HEAD 'v*' | grep -vxF "$tag" | sed -n 1p)
if [ -n "$other" ]; then
	other_version=$(printf '%s' "${other#v}" | tr _ '~')
	if [ -n "${tag_missing:-}" ]; then
		rename="git tag -d $other && git tag -a $tag -m \"$project $version\""
	else
		rename="git tag -d $other"
	fi
	refuse "HEAD is tagged $other, but the latest entry of debian/changelog is for $version, whose tag is $tag. $(unless_published "$other" "If this is the release of $other_version, its changelog entry is missing: go back to 'Add the entry' for $other_version, and at 'Commit and tag' commit it and move the tag:
    git tag -f -a $other -m \"$project $other_version\"
If it is the release of $version, go back to 'Commit and tag' and tag it $tag instead:
    $rename
Either way, $then_make_again.")"
fi
# A branch of the tag's name would make the push at 'Publish' ambiguous.
if git -C "$src" rev-parse --verify --quiet "refs/heads/$tag" >/dev/null; then
	rename="git branch -m $tag $tag-branch"
	[ -z "${tag_missing:-}" ] || rename="$rename && git tag -a $tag -m \"$project $version\""
	refuse "$tag names a branch, which is no tag, and which would make the push at 'Publish' ambiguous. Go back to 'Commit and tag', rename the branch and tag the release commit:
    $rename
and $then_make_again."
fi
if [ -n "${tag_missing:-}" ]; then
	refuse "there is no tag $tag, for the version $version that the latest entry of debian/changelog gives. Go back to 'Commit and tag' and tag the release commit:
    git tag -a $tag -m \"$project $version\"
and $then_make_again."
fi
[ "$(git -C "$src" cat-file -t "refs/tags/$tag")" = tag ] ||
	refuse "$tag is a lightweight tag, and a release is made only from an annotated one. $(unless_published "$tag" "Go back to 'Commit and tag' and make it one:
    $retag
and $then_make_again.")"
# A tag that origin holds must be the same tag here: one moved or made
# again since it was published would give a release of that version with
# other bytes.
theirs=$(GIT_TERMINAL_PROMPT=0 timeout 60 git -C "$src" ls-remote origin "refs/tags/$tag" </dev/null 2>/dev/null) || theirs=
theirs=$(printf '%s' "$theirs" | cut -f1)
if [ -n "$theirs" ] && [ "$theirs" != "$(git -C "$src" rev-parse "refs/tags/$tag")" ]; then
	refuse "$tag here is not the $tag that origin holds: it was moved or made again after it was published, and a release of it would not be the published one. Go back to 'Commit and tag' and take back origin's tag, which is the release:
    git fetch --force origin refs/tags/$tag:refs/tags/$tag
and $then_make_again. A change since the release is released by a new version: $new_version."
fi
tagged=$(git -C "$src" rev-parse "refs/tags/$tag^{commit}")
if [ "$tagged" != "$head" ]; then
	short=$(git -C "$src" rev-parse --short "$tagged")
	git -C "$src" show "$tagged:debian/changelog" >"$build/tagged-changelog" 2>/dev/null || :
	tagged_version=$("$cmake" -DCHANGELOG="$build/tagged-changelog" -DFIELD=VERSION -P "$here/changelog.cmake" 2>/dev/null) || :
	rm -f "$build/tagged-changelog"
	if [ "$tagged_version" != "$version" ]; then
		refuse "$tag tags $short, whose changelog is for ${tagged_version:-no version}, not HEAD, which holds the entry for $version: it was tagged before the release was committed. $(unless_published "$tag" "Go back to 'Commit and tag' and move the tag to HEAD:
    $retag
and $then_make_again.")"
	fi
	refuse "$tag tags $short, not HEAD, which comes after it and whose changelog is still for $version. $(unless_published "$tag" "If HEAD is the release, go back to 'Test', then to 'Commit and tag' and move the tag to HEAD:
    $retag
and $then_make_again. If the release is $short, make a branch of it, which 'Publish' pushes, and make the release there:
    git switch -c release-$version $tag")"
fi
done=
trap '[ -n "$done" ] || rm -f "$sums.part" "$sums" "$tarball" "$tarball.tar" "$tarball.part" "$build/$project"_*.deb; rm -rf "$unpacked"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
make_tarball "$src" "$name" "$tarball" ""

# The packages, each built by dpkg-buildpackage in a tree of its own, the
# tarball unpacked, as the README's package and cross lines build them.
# Only the debian/ of the tarball and the link option choose what they
# are: the caller's build options and profiles do not. CC names the cross
# C compiler, which dpkg-architecture checks the triplet against.
unset DEB_BUILD_OPTIONS DEB_BUILD_PROFILES
mkdir "$unpacked"
for each in $arches; do
	tree=$unpacked/$each/$name
	log=$unpacked/$each.log
	mkdir "$unpacked/$each"
	tar -xzf "$tarball" -C "$unpacked/$each"
	triplet=
	if [ "$each" != "$arch" ]; then
		# Known good above; its warning of CC, which names the host's C compiler, is noise.
		triplet=$(dpkg-architecture -f -a "$each" -q DEB_HOST_GNU_TYPE 2>/dev/null)
	fi
	# shellcheck disable=SC2046 # options_for's words hold no blanks
	set -- dpkg-buildpackage -us -uc -b $(options_for "$each" "$triplet")
	[ -z "$triplet" ] || set -- env DEB_BUILD_OPTIONS=nocheck CC="$triplet-gcc" "$@"
	if ! (cd "$tree" && "$@") >"$log" 2>&1; then
		# A file that the build needs and git does not track is not in the tarball.
		untracked=$(git -C "$src" ls-files --others --exclude-standard)
		lacking=$(printf '%s\n' "$untracked" | while IFS= read -r file; do
			if [ -n "$file" ] && grep -qF "$tree/$file" "$log"; then printf ' %s' "$file"; fi
		done)
		if [ -n "$lacking" ]; then
			refuse "the tarball does not build the package, for want of${lacking}, which the build uses but git does not track, so that the tarball leaves it out. $(unless_published "$tag" "Go back to 'Commit and tag', add it, commit, and move the tag to that commit:
    git add${lacking} && git commit -m \"$project $version:${lacking}\" && $retag
and $then_make_again.")"
		fi
		cat "$log" >&2
		[ -z "$untracked" ] || echo "$who: git does not track these, which the tarball therefore lacks:
$untracked" >&2
		refuse "the tarball does not build the $each package, as said above. Mend the sources, go back to 'Test', and $then_make_again."
	fi
	deb=$unpacked/$each/${project}_${version}_$each.deb
	[ -f "$deb" ] || refuse "dpkg-buildpackage made no ${deb##*/} from the tarball"
	mv "$deb" "$build/"
done
# The packages are this run's alone: any earlier ones went first.
(cd "$build" && sha256sum "$name.tar.gz" "${project}_${version}"_*.deb) >"$sums.part"
chmod 644 "$sums.part"
mv "$sums.part" "$sums"
done=1
echo "$who: $tag, in $build: $(cd "$build" && echo "$name.tar.gz" "${project}_${version}"_*.deb) (built from that tarball) and SHA256SUMS"
