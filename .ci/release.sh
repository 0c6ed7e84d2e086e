#!/bin/bash
# Walks the README's Releasing steps for a trial release, the next minor
# version, in a throwaway clone: the edits that the README leaves to the
# release manager are made here as it describes them, and its command lines
# run as they stand. Checks that the versions test passes on the result, that
# the annotated tag names the release commit, that the release directory holds
# just the tarball, its checksum and the package of that version, and that the
# checksum checks. Usage: release.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
work=$1
rm -rf "$work"
git clone -q . "$work"
cd "$work"

# shellcheck disable=SC2016 # these lines hold $VERSION for the shell that runs them
entry_line='DEBFULLNAME='\''The sequence-report authors'\'' DEBEMAIL=sequence-report@example.org dch -c packaging/changelog -v "$VERSION" -D unstable -u medium'
# shellcheck disable=SC2016
day_line='date -u -d "$(sed -n '\''/^ -- /{s/.*>  //p;q;}'\'' packaging/changelog)" +%F'
# shellcheck disable=SC2016
commit_lines=('git commit -am "sequence-report $VERSION"' 'git tag -a "v$VERSION" -m "sequence-report $VERSION"')
# shellcheck disable=SC2016
release_lines=(
	'rm -rf build-release && cmake -S . -B build-release && cmake --build build-release --target package_source package'
	'(cd build-release && sha256sum "sequence-report-$VERSION.tar.gz" >"sequence-report-$VERSION.tar.gz.sha256")'
)
readme_holds "$entry_line" "$day_line" "$test_line" "${commit_lines[@]}" "${release_lines[@]}"

VERSION=${version%.*}.$((${version##*.} + 1))
echo "-- a trial release of $VERSION, after $version"
export GIT_AUTHOR_NAME='CI' GIT_AUTHOR_EMAIL=ci@example.org GIT_COMMITTER_NAME='CI' GIT_COMMITTER_EMAIL=ci@example.org

# 1. The version in project().
sed -i "s/^project(sequence-report VERSION $version /project(sequence-report VERSION $VERSION /" CMakeLists.txt
# 2. The entry, with dch; the editor it opens fills in the change.
cat >"$work.editor" <<'END'
#!/bin/sh
for file; do :; done
sed -i 's/^  \* *$/  * A trial release./' "$file"
END
chmod +x "$work.editor"
EDITOR=$work.editor eval "$entry_line"
sed -n '1,/^ -- /p' packaging/changelog
# 3. The version and the entry's UTC day in the page's .TH line.
day=$(eval "$day_line")
sed -i "1s/^\\.TH SEQUENCE\\\\-REPORT 1 [^ ]* \"sequence\\\\-report [^\"]*\"/.TH SEQUENCE\\\\-REPORT 1 $day \"sequence\\\\-report $VERSION\"/" sequence-report.1
sed -n 1p sequence-report.1
# 4. The version in the README's apt line.
sed -i "s|^sudo apt install \\./build/sequence-report_${version}_|sudo apt install ./build/sequence-report_${VERSION}_|" README.md
# 5. The tests, from a fresh build directory.
rm -rf build-tests
logged "$work.tests.log" eval "$test_line"
grep -q '^ *[0-9]*/[0-9]* Test *#[0-9]*: versions \.* *Passed' "$work.tests.log" ||
	fail "the versions test did not pass on the trial release"
# 6. The commit and its tag; 7. the tarball, the package and the checksum.
for l in "${commit_lines[@]}" "${release_lines[@]}"; do
	eval "$l" >/dev/null
done
[ "$(git rev-parse "v$VERSION^{commit}")" = "$(git rev-parse HEAD)" ] || fail "v$VERSION does not name the release commit"
[ "$(git cat-file -t "v$VERSION")" = tag ] || fail "v$VERSION is not an annotated tag"
made=$(cd build-release && find . -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar*' \) | sort)
expected=$(printf '%s\n' "./sequence-report-$VERSION.tar.gz" "./sequence-report-$VERSION.tar.gz.sha256" \
	"./sequence-report_${VERSION}_$(dpkg --print-architecture).deb" | sort)
[ "$made" = "$expected" ] || fail "build-release holds:"$'\n'"$made"$'\n'"not:"$'\n'"$expected"
(cd build-release && sha256sum -c "sequence-report-$VERSION.tar.gz.sha256")
echo "v$VERSION: the tag, $(wc -l <<<"$made") files in build-release, the checksum checks"
rm -rf "$work" "$work.editor" "$work.tests.log"
