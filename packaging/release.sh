#!/bin/sh
# The release, which BUILD/release, written by configure, runs: makes the
# release of VERSION, tagged TAG, in BUILD, a configured build directory:
# the source tarball (source-release.sh) and, for each of ARCHES (default:
# this machine's own), the Debian package, built by dpkg-buildpackage, and a
# standalone archive of the statically linked program, named by the
# processor (x86_64, aarch64, i686), both from that tarball unpacked, with
# SHA256SUMS covering them all. Any architecture but this machine's own is
# cross-built, with the target's compiler, and its package without the
# tests. Every build runs in a known environment, as Debian's buildds run
# theirs: nothing of the caller's (flags, compilers, CMake's defaults, build
# options) reaches it.
#
# It checks, in this order, before it makes anything: the tools; the
# caller's SOURCE_DATE_EPOCH; the checkout, the sources' agreement on the
# version and that the version is an upstream one; what origin holds, asked
# once, and refused where it cannot be asked; the work tree, with nothing
# uncommitted and nothing untracked that git does not ignore; the tags;
# and, for each architecture, its compiler and build dependencies. Each
# refusal names the README's Releasing step to go back to and what to type
# there, on lines of their own indented by four, and leaves no release of any
# version in BUILD. A failed build is refused too, naming its log, which is
# kept in BUILD/release-logs; whatever else it made goes. EPOCH, the
# changelog entry's date, dates the packages and archives.
# Usage: release.sh SOURCES PROJECT VERSION DEBIAN_VERSION TAG EPOCH BUILD ARCHES CMAKE
set -eu

usage="usage: release.sh SOURCES PROJECT VERSION DEBIAN_VERSION TAG EPOCH BUILD ARCHES CMAKE"
src=${1:?$usage}
project=${2:?$usage}
version=${3:?$usage}
debian_version=${4:?$usage}
tag=${5:?$usage}
released=${6:?$usage}
build=${7:?$usage}
arches=${8?$usage}
cmake=${9:?$usage}
here=$(dirname "$0")
name=$project-$version
tarball=$build/$name.tar.gz
sums=$build/SHA256SUMS
unpacked=$build/release-tree
logs=$build/release-logs
who=release
# shellcheck source=packaging/shared.sh
. "$here/shared.sh"
# The commands that the refusals advise, each typed as it stands.
retag="git tag -f -a $tag -m \"$project $version\""
then_make_again="then make the release again, as 'Make the release' says"
new_version="go back to 'Add the entry' for a new version, and release that"

rm -rf "$unpacked" "$logs"
rm -f "$sums" "$sums.part" "$build/$project"-*.tar.gz "$build/$project"_*.deb

# -- The tools.
need_git "a release"
command -v dpkg-buildpackage >/dev/null 2>&1 ||
	refuse "the packages are built by dpkg-buildpackage, which is not installed. Install it, as README.md's section Installing says, $then_make_again:
    sudo apt-get install dpkg-dev debhelper"

# -- The caller's SOURCE_DATE_EPOCH. The release is dated by its changelog
# entry alone: another date would make other bytes than the tarball
# rebuilds, and one of the entry's own would still date the tarball
# otherwise than its commit.
epoch=$(source_date_epoch) || exit 1
if [ -n "$epoch" ] && [ "$epoch" != "$released" ]; then
	refuse "SOURCE_DATE_EPOCH is set, to $epoch ($(date -u -d "@$epoch" '+%F %T') UTC), but a release is dated by the latest entry of debian/changelog, $released ($(date -u -d "@$released" '+%F %T') UTC). Unset it, $then_make_again:
    unset SOURCE_DATE_EPOCH"
fi

# -- The checkout, and its version.
src=$(own_checkout "$src") || exit 1
checked=$(sh "$src/tests/versions.sh" "$src" "$debian_version" "$version" "$released" "$build/$project.1") ||
	refuse "the sources do not agree on the version; the versions test says:
$checked
Go back to 'Add the entry' and mend it, then to 'Commit and tag', and $then_make_again."
[ "$debian_version" = "$version" ] ||
	refuse "the latest entry of debian/changelog is for $debian_version, a distribution's package of $version, not a version of the project's own: a release is made only from the project's repository, whose debian/ is a native package of the upstream version."

# -- What origin holds, which the push at 'Publish' names, asked once. A
# tag that origin holds is published: it must name the same commit here,
# or the release of that version would have other bytes, and the advice
# never moves or deletes it.
remote_tags=$(GIT_TERMINAL_PROMPT=0 timeout 60 git -C "$src" ls-remote --tags origin </dev/null 2>&1) ||
	refuse "origin cannot be asked which tags it holds, so that a published $tag moved here could be released again with other bytes; git says: $(printf '%s' "$remote_tags" | sed -n '1s/^fatal: //p'). Once origin answers, as this line shows by printing its tags, $then_make_again:
    git ls-remote --tags origin"
# origin_commit TAG: the commit that origin's TAG names, or nothing.
origin_commit() {
	printf '%s\n' "$remote_tags" | awk -v t="refs/tags/$1" '$2 == t "^{}" { peeled = $1 } $2 == t { plain = $1 }
		END { print (peeled != "" ? peeled : plain) }'
}
published=$(origin_commit "$tag")
unless_published() {
	if [ -n "$published" ]; then
		printf '%s' "origin holds $tag: it is published, and a published version is never mended by moving or deleting its tag, but by a new version: $new_version."
	else
		printf '%s' "$1"
	fi
}

# -- The work tree: the release is the commit, and lacks whatever is not in it.
changed=$(uncommitted "$src")
if [ -n "$changed" ]; then
	refuse "these tracked files have changes that are not committed, which the release would lack:
$changed
If they do not belong in the release, put them aside (git stash), $then_make_again. If they do: $(unless_published "go back to 'Test' with them, then to 'Commit and tag', commit them and tag that commit (moving the tag, if you made it already):
    git commit -am \"$project $version\" && $retag
and $then_make_again.")"
fi
untracked=$(git -C "$src" ls-files --others --exclude-standard --directory --no-empty-directory)
if [ -n "$untracked" ]; then
	files=$(printf '%s\n' "$untracked" | tr '\n' ' ')
	refuse "these files are not tracked by git, which does not ignore them either, so that the release would lack them:
$untracked
If they do not belong in the release, move them out of the checkout, or have git ignore them (in .git/info/exclude), $then_make_again. If they do: $(unless_published "go back to 'Test' with them, then to 'Commit and tag', add and commit them and tag that commit (moving the tag, if you made it already):
    git add ${files% } && git commit -m \"$project $version\" && $retag
and $then_make_again.")"
fi

# -- The tags: only tags count, not branches of the same name. TAG_HERE is
# the commit that the tag names here, if there is one.
tag_here=$(git -C "$src" rev-parse --verify --quiet "refs/tags/$tag^{}" || :)
head=$(git -C "$src" rev-parse HEAD)
short_head=$(git -C "$src" rev-parse --short HEAD)
other=$(git -C "$src" tag --points-at HEAD 'v*' | grep -vxF "$tag" | sed -n 1p || :)
if [ -n "$other" ]; then
	other_version=$(printf '%s' "${other#v}" | tr _ '~')
	if ! printf '%s\n' "$other_version" | grep -qxE '[0-9][0-9A-Za-z]*([.+~][0-9A-Za-z]+)*'; then
		then_tag="tag it $tag as that step says, and $then_make_again"
		[ "$tag_here" != "$head" ] || then_tag="$then_make_again, as HEAD is tagged $tag already"
		refuse "HEAD is tagged $other, the tag of no version (a version begins with a digit, as in VERSION=1.2, typed without a v), while the latest entry of debian/changelog is for $version. Go back to 'Commit and tag' and delete that tag:
    git tag -d $other
then, if this is the release of $version, $then_tag; if it is the release of a new version, set VERSION to it, with no v, and go back to 'Add the entry'."
	fi
	if [ -n "$(origin_commit "$other")" ]; then
		refuse "HEAD is tagged $other, which origin holds, but the latest entry of debian/changelog is for $version, whose tag is $tag: the release of $other_version is published, on this commit. $new_version."
	fi
	rename="git tag -d $other"
	[ -n "$tag_here" ] || rename="$rename && git tag -a $tag -m \"$project $version\""
	refuse "HEAD is tagged $other, but the latest entry of debian/changelog is for $version, whose tag is $tag. $(unless_published "If this is the release of $other_version, its changelog entry is missing: go back to 'Add the entry' for $other_version, and at 'Commit and tag' commit it and move the tag:
    git tag -f -a $other -m \"$project $other_version\"
If it is the release of $version, go back to 'Commit and tag' and tag it $tag instead:
    $rename
Either way, $then_make_again.")"
fi
# A branch of the tag's name would make the push at 'Publish' ambiguous.
if git -C "$src" rev-parse --verify --quiet "refs/heads/$tag" >/dev/null; then
	rename="git branch -m $tag $tag-branch"
	[ -n "$tag_here" ] || rename="$rename && git tag -a $tag -m \"$project $version\""
	refuse "$tag names a branch, which is no tag, and which would make the push at 'Publish' ambiguous. Go back to 'Commit and tag', rename the branch and tag the release commit:
    $rename
and $then_make_again."
fi
if [ -z "$tag_here" ] && [ -n "$published" ]; then
	refuse "there is no tag $tag here, but origin holds it: $version is published. Take back origin's tag, $then_make_again, which gives the published release:
    git fetch origin refs/tags/$tag:refs/tags/$tag
A change since the release is released by a new version: $new_version."
fi
if [ -z "$tag_here" ]; then
	refuse "there is no tag $tag, for the version $version that the latest entry of debian/changelog gives. Go back to 'Commit and tag' and tag the release commit:
    git tag -a $tag -m \"$project $version\"
and $then_make_again."
fi
[ "$(git -C "$src" cat-file -t "refs/tags/$tag")" = tag ] ||
	refuse "$tag is a lightweight tag, and a release is made only from an annotated one. $(unless_published "Go back to 'Commit and tag' and make it one:
    $retag
and $then_make_again.")"
if [ -n "$published" ] && [ "$published" != "$tag_here" ]; then
	refuse "$tag here tags $(git -C "$src" rev-parse --short "$tag_here"), but origin's $tag, the published release, tags $(printf '%.7s' "$published"): it was moved or made again after it was published, and a release of it would not be the published one. Go back to 'Commit and tag' and take back origin's tag, which is the release:
    git fetch --force origin refs/tags/$tag:refs/tags/$tag
and $then_make_again. A change since the release is released by a new version: $new_version."
fi
if [ "$tag_here" != "$head" ]; then
	short=$(git -C "$src" rev-parse --short "$tag_here")
	git -C "$src" show "$tag_here:debian/changelog" >"$build/tagged-changelog" 2>/dev/null || :
	tagged_version=$("$cmake" -DCHANGELOG="$build/tagged-changelog" -DFIELD=VERSION -P "$here/changelog.cmake" 2>/dev/null) || :
	rm -f "$build/tagged-changelog"
	if [ "$tagged_version" != "$version" ]; then
		refuse "$tag tags $short, whose changelog is for ${tagged_version:-no version}, not HEAD ($short_head), which holds the entry for $version: it was tagged before the release was committed. $(unless_published "Go back to 'Commit and tag' and move the tag to HEAD:
    $retag
and $then_make_again.")"
	fi
	if git -C "$src" merge-base --is-ancestor "$tag_here" HEAD; then
		how="not HEAD ($short_head), which comes after it"
	else
		how="not HEAD ($short_head), which is another commit (amended or rebased since the tag was made), not one after it"
	fi
	refuse "$tag tags $short, $how, and whose changelog is still for $version. $(unless_published "If HEAD is the release, go back to 'Test', then to 'Commit and tag' and move the tag to HEAD:
    $retag
and $then_make_again.") If the release is $short, as it was tagged, make a branch of it, which 'Publish' pushes, and make the release there:
    git switch -c release-$tag $tag"
fi

# -- The architectures: each one's compiler and build dependencies.
arch=$(dpkg --print-architecture)
[ -n "$arches" ] || arches=$arch
# One line for each architecture: ARCH TRIPLET CPU, TRIPLET - for this
# machine's own, CPU the processor as uname -m names it, which names the
# archive.
targets=
for each in $arches; do
	# Its warning of CC, which names the host's C compiler, is noise here.
	known=$(dpkg-architecture -f -a "$each" -q DEB_HOST_GNU_TYPE 2>/dev/null && dpkg-architecture -f -a "$each" -q DEB_HOST_GNU_CPU 2>/dev/null) ||
		refuse "dpkg-architecture knows no Debian architecture '$each', which SEQUENCE_REPORT_RELEASE_ARCHITECTURES names. Name Debian architectures (as dpkg --print-architecture prints them), such as amd64;arm64;i386, at configure, $then_make_again."
	triplet=$(printf '%s\n' "$known" | sed -n 1p)
	cpu=$(printf '%s\n' "$known" | sed -n 2p)
	if [ "$each" = "$arch" ]; then
		targets="$targets$each - $cpu
"
		continue
	fi
	command -v "$triplet-g++" >/dev/null 2>&1 ||
		refuse "the package and archive for $each are built with the cross compiler $triplet-g++, which is not installed. Install it, $then_make_again:
    sudo apt-get install g++-$(printf '%s' "$triplet" | tr _ -)"
	targets="$targets$each $triplet $cpu
"
done
while read -r each triplet _; do
	[ -n "$each" ] || continue
	if [ "$triplet" = - ]; then
		options=''
		install="sudo apt-get build-dep ./"
	else
		options="-a$each -Pcross,nocheck"
		install="sudo dpkg --add-architecture $each && sudo apt-get update && sudo apt-get build-dep $options ./"
	fi
	# shellcheck disable=SC2086 # options holds no blanks
	unmet=$(cd "$src" && dpkg-checkbuilddeps $options 2>&1) ||
		refuse "the $each package cannot be built here: ${unmet#dpkg-checkbuilddeps: error: }. Install what it needs, as README.md's sections Installing and Other architectures say, $then_make_again:
    $install"
done <<EOF
$targets
EOF

# -- Nothing is amiss: the release is made. A failure removes what it made
# but the logs.
done=
trap '[ -n "$done" ] || rm -f "$sums.part" "$sums" "$tarball" "$tarball.tar" "$tarball.part" "$build/$project"_*.deb "$build/$project"-*.tar.gz; rm -rf "$unpacked"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
make_tarball "$src" "$name" "$tarball" ""
mkdir "$unpacked" "$logs"
# in_known_environment [NAME=VALUE...] COMMAND...: COMMAND with nothing of
# the caller's environment but a fixed PATH, and the NAMEs given, as a
# buildd runs a build.
in_known_environment() {
	env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent LC_ALL=C.UTF-8 "$@"
}
# failed WHAT LOG: refuses, naming WHAT and its log.
failed() {
	refuse "the tarball does not build $1; its log, kept, says why: $2. Mend the sources, go back to 'Test', and $then_make_again."
}
archives=
while read -r each triplet cpu; do
	[ -n "$each" ] || continue
	tree=$unpacked/$each/$name
	mkdir "$unpacked/$each"
	tar -xzf "$tarball" -C "$unpacked/$each"
	# The package, as the README's package and cross lines build it.
	if [ "$triplet" = - ]; then
		set -- CC=gcc CXX=g++ dpkg-buildpackage -us -uc -b
	else
		set -- DEB_BUILD_OPTIONS=nocheck CC="$triplet-gcc" CXX="$triplet-g++" \
			dpkg-buildpackage -us -uc -b "-a$each" -Pcross,nocheck
	fi
	(cd "$tree" && in_known_environment "$@") >"$logs/$each.log" 2>&1 || failed "the $each package" "$logs/$each.log"
	deb=$unpacked/$each/${project}_${version}_$each.deb
	[ -f "$deb" ] || refuse "dpkg-buildpackage made no ${deb##*/} from the tarball"
	mv "$deb" "$build/"

	# The standalone archive: the program linked statically, its manual
	# page, licence and changelog, under NAME-linux-CPU/ as they would lie
	# under a prefix such as ~/.local.
	archive=$name-linux-$cpu
	static=$unpacked/$each/static
	set -- -DCMAKE_BUILD_TYPE=Release -DSEQUENCE_REPORT_STATIC=ON -DSEQUENCE_REPORT_TESTS=OFF
	if [ "$triplet" = - ]; then
		set -- "$@" -DCMAKE_CXX_COMPILER=g++
	else
		set -- "$@" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$cpu" -DCMAKE_CXX_COMPILER="$triplet-g++"
	fi
	{ in_known_environment "$cmake" -S "$tree" -B "$static" "$@" &&
		in_known_environment "$cmake" --build "$static" &&
		in_known_environment "$cmake" --install "$static" --prefix "$unpacked/$each/$archive" --strip; } \
		>"$logs/$each-static.log" 2>&1 || failed "the static program for $each" "$logs/$each-static.log"
	(cd "$unpacked/$each" && tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
		--mode=u=rwX,go=rX --mtime="@$released" -cf - "$archive") | gzip -9n >"$build/$archive.tar.gz.part"
	chmod 644 "$build/$archive.tar.gz.part" "$build/${project}_${version}_$each.deb"
	mv "$build/$archive.tar.gz.part" "$build/$archive.tar.gz"
	archives="$archives $archive.tar.gz"
done <<EOF
$targets
EOF
# The packages and archives are this run's alone: any earlier ones went first.
# shellcheck disable=SC2086 # archives' names hold no blanks
(cd "$build" && sha256sum "$name.tar.gz" "${project}_${version}"_*.deb $archives) >"$sums.part"
chmod 644 "$sums.part"
mv "$sums.part" "$sums"
rm -rf "$unpacked"
done=1
echo "$who: $tag, in $build: $(cd "$build" && echo "$name.tar.gz" "${project}_${version}"_*.deb)$archives (built from that tarball) and SHA256SUMS"
