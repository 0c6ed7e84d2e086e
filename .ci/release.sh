#!/bin/bash
# Walks the README's Releasing steps for a trial release, the next minor
# version, in a throwaway clone: the edits that the README leaves to the
# release manager are made here as it describes them, and its command lines
# run as they stand, in a shell with no editor. Checks that each line that
# uses VERSION stops, changing nothing, while VERSION is unset or empty; that
# the versions test passes on the result; that the annotated tag names the
# release commit; that the release target refuses, making nothing, where
# there is no tag for the version, where the tag is a lightweight one, on a
# tracked file's uncommitted change and on a commit after the tag; and that
# it makes just the tarball, the package and SHA256SUMS, which checks.
# Usage: release.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
work=$1
rm -rf "$work" "$work.tests.log"
git clone -q . "$work"
cd "$work"

# shellcheck disable=SC2016 # these lines hold $VERSION and $CHANGE for the shell that runs them
entry_line='DEBFULLNAME='\''The sequence-report authors'\'' DEBEMAIL=sequence-report@example.org dch -c packaging/changelog -v "${VERSION:?}" -D unstable -u medium "${CHANGE:?}"'
# shellcheck disable=SC2016
day_line='date -u -d "@$(sh packaging/latest-entry.sh Timestamp)" +%F'
# shellcheck disable=SC2016
commit_lines=('git commit -am "sequence-report ${VERSION:?}"' 'git tag -a "v${VERSION:?}" -m "sequence-report ${VERSION:?}"')
release_line='rm -rf build-release && cmake -S . -B build-release && cmake --build build-release --target release'
readme_holds "$entry_line" "$day_line" "$test_line" "${commit_lines[@]}" "$release_line"
export GIT_AUTHOR_NAME='CI' GIT_AUTHOR_EMAIL=ci@example.org GIT_COMMITTER_NAME='CI' GIT_COMMITTER_EMAIL=ci@example.org
# A shell as a release manager's would be, with no editor to fall back on.
unset EDITOR VISUAL
export PATH=/usr/bin:/bin

# unchanged: the work tree, the commits and the tags are as they were.
state() { git status --porcelain && git rev-parse HEAD && git tag; }
before=$(state)
for value in unset empty; do
	for l in "$entry_line" "${commit_lines[@]}"; do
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
echo "-- a trial release of $VERSION, after $version"
# 1. The version in project().
sed -i "s/^project(sequence-report VERSION $version /project(sequence-report VERSION $VERSION /" CMakeLists.txt
# 2. The entry, with dch.
eval "$entry_line"
sed -n '1,/^ -- /p' packaging/changelog
# 3. The version and the entry's UTC day in the page's .TH line.
day=$(eval "$day_line")
sed -i "1s/^\\.TH SEQUENCE\\\\-REPORT 1 [^ ]* \"sequence\\\\-report [^\"]*\"/.TH SEQUENCE\\\\-REPORT 1 $day \"sequence\\\\-report $VERSION\"/" sequence-report.1
sed -n 1p sequence-report.1
# 4. The version in the README's apt install line.
sed -i "s|^sudo apt install \\./build/sequence-report_${version}_|sudo apt install ./build/sequence-report_${VERSION}_|" README.md
# 5. The tests, from a fresh build directory.
rm -rf build-tests
logged "$work.tests.log" eval "$test_line"
grep -q '^ *[0-9]*/[0-9]* Test *#[0-9]*: versions \.* *Passed' "$work.tests.log" ||
	fail "the versions test did not pass on the trial release"

# refused WHY: the release line fails, saying WHY, and build-release holds
# no release artefact.
refused() {
	local said made
	if said=$(eval "$release_line" 2>&1); then
		fail "the release target made a release where it should say: $1"
	fi
	grep -qF -- "$1" <<<"$said" || { echo "$said"; fail "the release target did not say: $1"; }
	grep '^release: ' <<<"$said"
	made=$(find build-release -maxdepth 1 \( -name '*.deb' -o -name '*.tar*' -o -name SHA256SUMS \))
	[ -z "$made" ] || fail "the release target refused, but made: $made"
}
eval "${commit_lines[0]}" >/dev/null
refused "there is no tag v$VERSION"
git tag "v$VERSION"
refused "v$VERSION is a lightweight tag"
git tag -d "v$VERSION" >/dev/null
# 6. The tag.
eval "${commit_lines[1]}"
[ "$(git rev-parse "v$VERSION^{commit}")" = "$(git rev-parse HEAD)" ] || fail "v$VERSION does not name the release commit"
[ "$(git cat-file -t "v$VERSION")" = tag ] || fail "v$VERSION is not an annotated tag"
echo '// edited' >>main.cpp
refused "these tracked files have changes that are not committed"
git checkout -q main.cpp
git commit -q --allow-empty -m "after the release"
refused "the commit that v$VERSION tags"
git checkout -q "v$VERSION"

# 7. The release.
eval "$release_line" >/dev/null
made=$(cd build-release && find . -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar*' -o -name SHA256SUMS \) | sort)
expected=$(printf '%s\n' "./sequence-report-$VERSION.tar.gz" ./SHA256SUMS \
	"./sequence-report_${VERSION}_$(dpkg --print-architecture).deb" | sort)
[ "$made" = "$expected" ] || fail "build-release holds:"$'\n'"$made"$'\n'"not:"$'\n'"$expected"
(cd build-release && sha256sum -c SHA256SUMS)
[ "$(wc -l <build-release/SHA256SUMS)" -eq 2 ] || fail "SHA256SUMS does not cover just the tarball and the package"
echo "v$VERSION: the tag, $(wc -l <<<"$made") files in build-release, SHA256SUMS checks"
cd /
rm -rf "$work" "$work.tests.log"
