#!/bin/bash
# Walks the README's Releasing steps for a trial release, the next minor
# version, in a throwaway clone whose origin is a throwaway bare repository,
# its command lines run as they stand, in a shell with no editor and under
# umask 077. Checks that each line that uses VERSION stops, changing
# nothing, while VERSION is unset or empty; that the release target refuses,
# leaving no release artefact of any version in its directory, also where an
# earlier run had made a release there: where the changelog entry was left
# out (naming that step), where there is no tag for the version, where the
# tag is a lightweight one, on a tracked file's uncommitted change and on a
# commit after the tag; that with every step done it makes just the tarball,
# the package and SHA256SUMS, which checks, each of mode 644, and that the
# tag, the tarball, the package's Version and its changelog and manual page
# all give the new version; and that the push line puts the commit and the
# tag in origin. Usage: release.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
version=$(changelog_version)
work=$1
rm -rf "$work" "$work.tests.log" "$work.git"
git clone -q --bare . "$work.git"
git clone -q "$work.git" "$work"
cd "$work"

# shellcheck disable=SC2016 # these lines hold $VERSION and $CHANGE for the shell that runs them
entry_line='DEBFULLNAME='\''The sequence-report authors'\'' DEBEMAIL=sequence-report@example.org dch -c packaging/changelog -v "${VERSION:?}" -D unstable -u medium "${CHANGE:?}"'
# shellcheck disable=SC2016
commit_lines=('git commit -am "sequence-report ${VERSION:?}"' 'git tag -a "v${VERSION:?}" -m "sequence-report ${VERSION:?}"')
release_line='rm -rf build-release && cmake -S . -B build-release && cmake --build build-release --target release'
# shellcheck disable=SC2016
push_line='git push origin HEAD "v${VERSION:?}"'
readme_holds "$entry_line" "$test_line" "${commit_lines[@]}" "$release_line" "$push_line"
git config user.name CI
git config user.email ci@example.org
# A shell as a release manager's would be, with no editor to fall back on.
unset EDITOR VISUAL SOURCE_DATE_EPOCH
export PATH=/usr/bin:/bin
umask 077

# unchanged: the work tree, the commits and the tags, here and in origin,
# are as they were.
state() { git status --porcelain && git rev-parse HEAD && git tag && git -C "$work.git" show-ref; }
before=$(state)
for value in unset empty; do
	for l in "$entry_line" "${commit_lines[@]}" "$push_line"; do
		if [ "$value" = unset ]; then
			said=$(env -u VERSION CHANGE='A change.' bash -c "$l" 2>&1) && fail "ran with VERSION unset: $l"
		else
			said=$(VERSION='' CHANGE='A change.' bash -c "$l" 2>&1) && fail "ran with VERSION empty: $l"
		fi
		[ "$(state)" = "$before" ] || fail "with VERSION $value, this line changed something: $l"
	done
done
echo "with VERSION unset or empty, each line stops and changes nothing: $said"

VERSION=${version%.*}.$((${version##*.} + 1))
CHANGE='A trial release.'
export VERSION CHANGE
arch=$(dpkg --print-architecture)
deb=sequence-report_${VERSION}_$arch.deb
tarball=sequence-report-$VERSION.tar.gz

# artefacts: the release artefacts in build-release, of any version.
artefacts() {
	find build-release -maxdepth 1 \( -name '*.deb' -o -name '*.tar*' -o -name 'SHA256SUMS*' \) | sort
}
# refused LINE WHY: LINE fails, saying WHY, and build-release holds no
# release artefact.
refused() {
	local said made
	if said=$(eval "$1" 2>&1); then
		fail "the release target made a release where it should say: $2"
	fi
	grep -qF -- "$2" <<<"$said" || { echo "$said"; fail "the release target did not say: $2"; }
	sed -n '/^release: /,/^[^ ]*make\(\[[0-9]*\]\)\?: \*\*\*/p' <<<"$said" | sed '/make.*\*\*\*/d'
	made=$(artefacts)
	[ -z "$made" ] || fail "the release target refused, but left: $made"
}
# again: the release target once more, in build-release as it stands.
again='cmake --build build-release --target release'

echo "-- $VERSION with its changelog entry left out, the commit line failing for want of a change"
rm -rf build-tests
logged "$work.tests.log" eval "$test_line"
if eval "${commit_lines[0]}" >/dev/null 2>&1; then fail "the commit line committed nothing"; fi
eval "${commit_lines[1]}"
refused "$release_line" "HEAD is tagged v$VERSION, but the sources are at version $version"
git tag -d "v$VERSION" >/dev/null

echo "-- a trial release of $VERSION, after $version"
# 1. The entry, with dch.
eval "$entry_line"
sed -n '1,/^ -- /p' packaging/changelog
# 2. The tests, from a fresh build directory.
rm -rf build-tests
logged "$work.tests.log" eval "$test_line"
grep -q '^ *[0-9]*/[0-9]* Test *#[0-9]*: versions \.* *Passed' "$work.tests.log" ||
	fail "the versions test did not pass on the trial release"
# 3. The commit, refused as yet untagged, then the tag.
eval "${commit_lines[0]}" >/dev/null
refused "$release_line" "there is no tag v$VERSION"
git tag "v$VERSION"
refused "$release_line" "v$VERSION is a lightweight tag"
git tag -d "v$VERSION" >/dev/null
eval "${commit_lines[1]}"
[ "$(git rev-parse "v$VERSION^{commit}")" = "$(git rev-parse HEAD)" ] || fail "v$VERSION does not name the release commit"
[ "$(git cat-file -t "v$VERSION")" = tag ] || fail "v$VERSION is not an annotated tag"

# 4. The release.
eval "$release_line" >/dev/null
made=$(artefacts)
expected=$(printf 'build-release/%s\n' "$tarball" SHA256SUMS "$deb" | sort)
[ "$made" = "$expected" ] || fail "build-release holds:"$'\n'"$made"$'\n'"not:"$'\n'"$expected"
(cd build-release && sha256sum -c SHA256SUMS)
[ "$(wc -l <build-release/SHA256SUMS)" -eq 2 ] || fail "SHA256SUMS does not cover just the tarball and the package"
mapfile -t files <<<"$made"
modes=$(stat -c '%a %n' "${files[@]}")
! grep -qv '^644 ' <<<"$modes" || fail "made under umask 077, not of mode 644:"$'\n'"$modes"
echo "made under umask 077, each of mode 644"
# Every part gives the new version.
parts=$work.parts
rm -rf "$parts"
mkdir -p "$parts"
tar -xzf "build-release/$tarball" -C "$parts"
dpkg-deb --extract "build-release/$deb" "$parts/deb"
given=$(
	echo "tag: $(git describe --exact-match HEAD)"
	echo "tarball's changelog: $(sed -n '1s/^sequence-report (\([^)]*\)).*/\1/p' "$parts/sequence-report-$VERSION/packaging/changelog")"
	echo "package's Version: $(dpkg-deb --field "build-release/$deb" Version)"
	echo "package's changelog: $(gzip -dc "$parts/deb/usr/share/doc/sequence-report/changelog.gz" | sed -n '1s/^sequence-report (\([^)]*\)).*/\1/p')"
	echo "package's manual page: $(gzip -dc "$parts/deb/usr/share/man/man1/sequence-report.1.gz" | sed -n '1s/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')"
)
echo "$given"
! grep -qv ": v\?$VERSION\$" <<<"$given" || fail "not every part gives $VERSION"
rm -rf "$parts"

# Refusals where a release was made before.
echo '// edited' >>main.cpp
refused "$again" "these tracked files have changes that are not committed"
git checkout -q main.cpp
eval "$again" >/dev/null
git commit -q --allow-empty -m "after the release"
refused "$again" "the commit that v$VERSION tags"
git reset -q --hard "v$VERSION"

# 5. The push.
eval "$push_line" 2>&1
[ "$(git -C "$work.git" rev-parse "v$VERSION^{commit}")" = "$(git rev-parse HEAD)" ] || fail "origin has no v$VERSION on the release commit"
[ "$(git -C "$work.git" rev-parse "$(git symbolic-ref --short HEAD)")" = "$(git rev-parse HEAD)" ] ||
	fail "origin's branch is not at the release commit"
echo "v$VERSION: the tag, $(wc -l <<<"$made") files in build-release, SHA256SUMS checks, origin has both"
cd /
rm -rf "$work" "$work.tests.log" "$work.git"
