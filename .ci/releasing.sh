#!/bin/bash
# The README's Releasing steps, walked as a release manager would, in a
# throwaway clone whose origin is a throwaway bare repository: the README's
# lines as they stand, under umask 077, in a shell with no editor, and git
# reading CI's own configuration alone. First, that each line that uses
# VERSION stops, changing nothing, while it is unset or empty. Then the
# release of the next minor version, with the slips that a release manager
# might make, one at a time: the release refuses each, as the last thing it
# prints, naming a
# README step and leaving no release, and its advice, followed as printed,
# gives a right release (see check_release, below); and the same release,
# to the byte, whatever the caller's shell sets of flags, compilers, build
# type and build options. Then the push, slips after it, with origin out of
# reach too, a version typed with a leading v, a version that cannot be
# released, and a release candidate of the next version, released before
# that version, with a commit after its tag. Usage: releasing.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
version=$(changelog_field Version)
work=${1:?usage: releasing.sh WORK}
readme=$PWD/README.md
rm -rf "$work" "$work".*
own_git "$work.home"
git clone -q --bare . "$work.git"
git clone -q "$work.git" "$work"
cd "$work"

# shellcheck disable=SC2016 # these lines hold $VERSION and $CHANGE for the shell that runs them
entry_line='DEBFULLNAME='\''The sequence-report authors'\'' DEBEMAIL=sequence-report@example.org dch -v "${VERSION:?}" -D unstable -u medium "${CHANGE:?}"'
# shellcheck disable=SC2016
commit_lines=('git commit -am "sequence-report ${VERSION:?}"' 'git tag -a "v${VERSION//\~/_}" -m "sequence-report ${VERSION:?}"')
release_line='rm -rf build-release && cmake -S . -B build-release && build-release/release'
# shellcheck disable=SC2016
push_line=': "${VERSION:?}" && git push --atomic origin HEAD "v${VERSION//\~/_}"'
readme_holds "$entry_line" "$test_line" "${commit_lines[@]}" "$release_line" "$push_line"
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
			refusal=$(env -u VERSION CHANGE='A change.' bash -c "$l" 2>&1) && fail "ran with VERSION unset: $l"
		else
			refusal=$(VERSION='' CHANGE='A change.' bash -c "$l" 2>&1) && fail "ran with VERSION empty: $l"
		fi
		[ "$(state)" = "$before" ] || fail "with VERSION $value, this line changed something: $l"
	done
done
echo "with VERSION unset or empty, each line stops and changes nothing: $refusal"

VERSION=${version%.*}.$((${version##*.} + 1))
CHANGE='A trial release.'
export VERSION CHANGE
arch=$(dpkg --print-architecture)
cpu=$(dpkg-architecture -q DEB_HOST_GNU_CPU)

# artefacts: the release artefacts in build-release, of any version.
artefacts() {
	[ ! -d build-release ] ||
		find build-release -maxdepth 1 \( -name '*.deb' -o -name '*.tar*' -o -name 'SHA256SUMS*' \) | sort
}
# release_refused LINE WHY: LINE fails, saying WHY and naming a step of the
# README's, and build-release holds no release artefact; prints what it said
# and sets advice to the commands it advises, the lines indented by four.
advice=()
refusal=
release_refused() {
	local made steps step
	if refusal=$(eval "$1" 2>&1); then
		fail "the release made a release where it should say: $2"
	fi
	# From the first line that the release prints to the last, which it is.
	refusal=$(sed -n '/^release: /,$p' <<<"$refusal")
	echo "$refusal"
	[ "$(grep -c '^release: ' <<<"$refusal")" -eq 1 ] || fail "the release printed more than its refusal"
	[[ $(tr -s ' \n' '  ' <<<"$refusal") == *"$2"* ]] || fail "the release did not say: $2"
	made=$(artefacts)
	[ -z "$made" ] || fail "the release refused, but left: $made"
	steps=$(grep -o "'[A-Z][a-z ]*'" <<<"$refusal" | tr -d "'" | sort -u)
	[ -n "$steps" ] || fail "the refusal names no step of the README's Releasing"
	while IFS= read -r step; do
		grep -qF "**$step.**" "$readme" || fail "the refusal names a step, '$step', that the README's Releasing lacks"
	done <<<"$steps"
	mapfile -t advice < <(sed -n 's/^    \([^ ]\)/\1/p' <<<"$refusal")
}
# follow N: runs the Nth command that the last refusal advised, as it stands.
follow() {
	echo "\$ ${advice[$1]}"
	eval "${advice[$1]}"
}

# mended N LINE [same]: follows the Nth command that the last refusal
# advised, after the Test step where the refusal goes back to it, runs LINE,
# and checks that the release is then right; with same, that its package is
# the first release's, to the byte.
mended() {
	local made
	if [[ $(tr -s ' \n' '  ' <<<"$refusal") == *"go back to 'Test'"* ]]; then
		echo "\$ rm -rf build-tests && $test_line"
		rm -rf build-tests
		logged "$work.tests.log" eval "$test_line" >/dev/null
	fi
	follow "$1"
	eval "$2" >/dev/null
	made=$(check_release "$VERSION")
	[ "${3:-}" != same ] || cmp "$first" "$made" || fail "after the advice, another package than the first release's"
}

# check_release V [NUMBERS]: the release in build-release is the right one of V,
# CMake's version being NUMBERS (by default V), and its tag that of V;
# prints the path of a copy of its package.
mkdir "$work.parts"
check_release() {
	local v=$1 numbers=${2:-$1} deb tarball archive made expected files modes parts given copy
	deb=sequence-report_${v}_$arch.deb
	tarball=sequence-report-$v.tar.gz
	archive=sequence-report-$v-linux-$cpu
	made=$(artefacts)
	expected=$(printf 'build-release/%s\n' "$tarball" SHA256SUMS "$deb" "$archive.tar.gz" | sort)
	[ "$made" = "$expected" ] || fail "build-release holds:"$'\n'"$made"$'\n'"not:"$'\n'"$expected"
	(cd build-release && sha256sum -c --quiet SHA256SUMS) >&2
	[ "$(wc -l <build-release/SHA256SUMS)" -eq 3 ] || fail "SHA256SUMS does not cover just the tarball, the package and the archive"
	mapfile -t files <<<"$made"
	modes=$(stat -c '%a %n' "${files[@]}")
	! grep -qv '^644 ' <<<"$modes" || fail "made under umask 077, not of mode 644:"$'\n'"$modes"
	parts=$(mktemp -d "$work.parts/XXXXXX")
	tar -xzf "build-release/$tarball" -C "$parts"
	tar -xzf "build-release/$archive.tar.gz" -C "$parts"
	dpkg-deb --extract "build-release/$deb" "$parts/deb"
	given=$(
		echo "tag, ~ written _: $(git describe --exact-match HEAD | tr _ '~')"
		echo "tarball's changelog: $(sed -n '1s/^sequence-report (\([^)]*\)).*/\1/p' "$parts/sequence-report-$v/debian/changelog")"
		echo "package's Version: $(dpkg-deb --field "build-release/$deb" Version)"
		echo "package's changelog: $(gzip -dc "$parts/deb/usr/share/doc/sequence-report/changelog.gz" | sed -n '1s/^sequence-report (\([^)]*\)).*/\1/p')"
		echo "package's manual page: $(gzip -dc "$parts/deb/usr/share/man/man1/sequence-report.1.gz" | sed -n '1s/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')"
		echo "archive's changelog: $(sed -n '1s/^sequence-report (\([^)]*\)).*/\1/p' "$parts/$archive/share/doc/sequence-report/changelog")"
		echo "archive's manual page: $(gzip -dc "$parts/$archive/share/man/man1/sequence-report.1.gz" | sed -n '1s/^[^"]*"sequence\\-report \([^"]*\)".*/\1/p')"
	)
	! grep -qv ": v\?$v\$" <<<"$given" || fail "not every part gives $v:"$'\n'"$given"
	[ "$("$parts/$archive/bin/sequence-report")" = "$line" ] || fail "the archive's program does not print the line"
	[ "$(link_mode "$parts/$archive/bin/sequence-report")" != dynamic ] || fail "the archive's program is linked dynamically"
	grep -qxF "CMAKE_PROJECT_VERSION:STATIC=$numbers" build-release/CMakeCache.txt ||
		fail "CMake's version is not $numbers: $(grep '^CMAKE_PROJECT_VERSION:' build-release/CMakeCache.txt)"
	# The README's lines, in the tarball unpacked, under the usual umask.
	(cd "$parts/sequence-report-$v" && umask 022 && dpkg-buildpackage -us -uc -b >"$parts.log" 2>&1) ||
		{ cat "$parts.log" >&2; fail "dpkg-buildpackage failed in the released tarball"; }
	cmp "build-release/$deb" "$parts/$deb" >&2 ||
		fail "the released package differs from the one that the README's lines build from its tarball"
	copy=$parts.deb
	cp "build-release/$deb" "$copy"
	echo "a right release: $v, 4 files of mode 644, SHA256SUMS checks, every part gives $v, the archive's program is static, the package is what its tarball builds" >&2
	echo "$copy"
}
# target_line: the release once more, in build-release as it stands.
target_line='build-release/release'

echo "-- $VERSION with its changelog entry left out, the commit line failing for want of a change"
rm -rf build-tests
logged "$work.tests.log" eval "$test_line"
if eval "${commit_lines[0]}" >/dev/null 2>&1; then fail "the commit line committed nothing"; fi
eval "${commit_lines[1]}"
release_refused "$release_line" "HEAD is tagged v$VERSION, but the latest entry of debian/changelog is for $version"
echo "- the second fix: this is the release of $version"
follow 1
eval "$release_line" >/dev/null
check_release "$version" >/dev/null
git tag -d "v$version" >/dev/null
eval "${commit_lines[1]}"
release_refused "$target_line" "HEAD is tagged v$VERSION"
echo "- the first fix: the entry, with the README's line, then the commit line and the advice"
eval "$entry_line"
sed -n '1,/^ -- /p' debian/changelog
rm -rf build-tests
logged "$work.tests.log" eval "$test_line"
grep -q '^ *[0-9]*/[0-9]* Test *#[0-9]*: versions \.* *Passed' "$work.tests.log" ||
	fail "the versions test did not pass on the trial release"
eval "${commit_lines[0]}" >/dev/null
follow 0
eval "$release_line" >/dev/null
first=$(check_release "$VERSION")
release_commit=$(git rev-parse HEAD)
[ "$(git cat-file -t "v$VERSION")" = tag ] || fail "v$VERSION is not an annotated tag"
cp build-release/SHA256SUMS "$work.first-sums"

echo "-- the caller's shell sets flags, compilers, a build type and build options"
# Compilers that the shell names, which work, and would build otherwise.
wrap=$work.wrap
mkdir -p "$wrap"
for compiler in gcc g++; do
	printf '#!/bin/sh\nexec /usr/bin/%s -O0 -DNDEBUG "$@"\n' "$compiler" >"$wrap/$compiler"
	chmod +x "$wrap/$compiler"
done
# shellcheck disable=SC2054 # the commas are the flags' own
shell=(CXXFLAGS='-O0 -g' CPPFLAGS=-DNDEBUG LDFLAGS=-Wl,--build-id=none CFLAGS=-O0
	DEB_CXXFLAGS_APPEND=-O0 DEB_CPPFLAGS_PREPEND=-DNDEBUG DEB_LDFLAGS_APPEND=-Wl,--build-id=none
	DEB_CXXFLAGS_SET=-O0 DEB_LDFLAGS_STRIP=-Wl,-z,now DEB_BUILD_MAINT_OPTIONS=hardening=-all
	DEB_BUILD_OPTIONS='nocheck nostrip' DEB_BUILD_PROFILES=nocheck CC="$wrap/gcc" CXX="$wrap/g++"
	CMAKE_BUILD_TYPE=Debug CMAKE_EXPORT_COMPILE_COMMANDS=ON VERBOSE=1 MAKEFLAGS=-k)
env "${shell[@]}" bash -c "$release_line" >/dev/null
check_release "$VERSION" >/dev/null
cmp "$work.first-sums" build-release/SHA256SUMS ||
	fail "with ${shell[*]} set in the shell, another release"
echo "with ${shell[*]}: the same SHA256SUMS"

# back_to_release: HEAD, the work tree and the tag as the release made them.
back_to_release() {
	git reset -q --hard "$release_commit"
	git tag -d "v$VERSION" >/dev/null 2>&1 || :
	git tag -a "v$VERSION" -m "sequence-report $VERSION" "$release_commit"
}

echo "-- a SOURCE_DATE_EPOCH of the entry's own date: the same release"
entry_epoch=$(changelog_field Timestamp)
SOURCE_DATE_EPOCH=$entry_epoch build-release/release >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "with SOURCE_DATE_EPOCH the entry's date, another package"

echo "-- a stray SOURCE_DATE_EPOCH of another date"
export SOURCE_DATE_EPOCH=1000000000
release_refused "$target_line" "SOURCE_DATE_EPOCH is set, to 1000000000 (2001-09-09 01:46:40 UTC), but a release is dated by the latest entry"
mended 0 "$target_line" same

echo "-- a tag of a mistyped version"
git tag -d "v$VERSION" >/dev/null
git tag -a "v$VERSION.0" -m "sequence-report $VERSION.0"
release_refused "$target_line" "HEAD is tagged v$VERSION.0, but the latest entry of debian/changelog is for $VERSION"
mended 1 "$target_line" same

echo "-- the tag made before the commit"
git reset -q --hard HEAD^
git tag -d "v$VERSION" >/dev/null
eval "$entry_line"
eval "${commit_lines[1]}"
eval "${commit_lines[0]}" >/dev/null
release_refused "$release_line" "v$VERSION tags $(git rev-parse --short HEAD^), whose changelog is for $version, not HEAD"
mended 0 "$release_line"
back_to_release

echo "-- a commit after the tag"
git commit -q --allow-empty -m "after the release"
release_refused "$target_line" "v$VERSION tags $(git rev-parse --short HEAD^), not HEAD ($(git rev-parse --short HEAD)), which comes after it"
mended 0 "$target_line"
back_to_release

echo "-- the release commit amended after it was tagged"
git commit -q --amend -m "sequence-report $VERSION, amended"
release_refused "$target_line" "which is another commit (amended or rebased since the tag was made), not one after it"
mended 0 "$target_line"
back_to_release
echo "- the other fix: the tagged commit is the release, made on a branch of its own"
branch=$(git symbolic-ref --short HEAD)
git commit -q --allow-empty -m "after the release"
release_refused "$target_line" "If the release is $(git rev-parse --short HEAD^), as it was tagged, make a branch of it, which 'Publish' pushes"
follow 1
git symbolic-ref -q HEAD >/dev/null || fail "the advice left HEAD detached, which the push at 'Publish' cannot name"
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "made on the branch of the tag, another package than the first release's"
git switch -q "$branch"
git branch -q -D "release-v$VERSION"
back_to_release

echo "-- a lightweight tag"
git tag -d "v$VERSION" >/dev/null
git tag "v$VERSION"
release_refused "$target_line" "v$VERSION is a lightweight tag"
mended 0 "$target_line" same

echo "-- a branch of the tag's name, and no tag"
git tag -d "v$VERSION" >/dev/null
git branch "v$VERSION"
release_refused "$target_line" "v$VERSION names a branch, which is no tag"
mended 0 "$target_line" same
git branch -D "v$VERSION-branch" >/dev/null

echo "-- an uncommitted change"
echo '// edited' >>main.cpp
release_refused "$target_line" "these tracked files have changes that are not committed"
mended 0 "$target_line"
back_to_release

echo "-- an untracked file that git does not ignore, left there by mistake"
echo 'notes' >notes.txt
release_refused "$target_line" "these files are not tracked by git, which does not ignore them either, so that the release would lack them: notes.txt"
echo "\$ rm notes.txt (the refusal's advice: move it out of the checkout)"
rm notes.txt
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "with notes.txt moved out, another package than the first release's"

echo "-- a file that the build installs and git does not track"
echo 'News of the trial release.' >NEWS
# shellcheck disable=SC2016 # for CMake
echo 'install(FILES NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})' >>CMakeLists.txt
eval "${commit_lines[0]}" >/dev/null
git tag -f -a "v$VERSION" -m "sequence-report $VERSION" >/dev/null
release_refused "$release_line" "these files are not tracked by git, which does not ignore them either, so that the release would lack them: NEWS"
follow 0
eval "$release_line" >/dev/null
news=$(check_release "$VERSION")
# dh_compress compresses it, as it does every NEWS file.
[[ $(dpkg-deb --contents "$news") == *' ./usr/share/doc/sequence-report/NEWS.gz'$'\n'* ]] || fail "the package lacks NEWS.gz"
back_to_release

echo "-- a build dependency that is not installed"
fake=$work.fake
mkdir -p "$fake"
printf '#!/bin/sh\necho "dpkg-checkbuilddeps: error: Unmet build dependencies: debhelper-compat (= 13)" >&2\nexit 1\n' \
	>"$fake/dpkg-checkbuilddeps"
chmod +x "$fake/dpkg-checkbuilddeps"
# An earlier release is there, to be removed.
cp "$first" "build-release/sequence-report_${VERSION}_$arch.deb"
PATH=$fake:$PATH release_refused "$target_line" "the $arch package cannot be built here: Unmet build dependencies: debhelper-compat (= 13)."
[ "${advice[0]}" = "sudo apt-get build-dep ./" ] || fail "the refusal did not advise the README's build-dep line"
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "once the build dependencies are there, another package"

echo "-- a configure that fails in a reused build-release"
sed -i '1s/(\([^)]*\))/(\1-1)/' debian/changelog
if eval "$release_line" >/dev/null 2>&1; then fail "configure went on with a version it cannot read"; fi
[ -z "$(artefacts)" ] || fail "a failed configure left a release: $(artefacts)"
echo "the line's rm -rf left no release, though configure failed"
back_to_release
eval "$release_line" >/dev/null
check_release "$VERSION" >/dev/null

echo "-- the release line typed elsewhere than at the top of the checkout"
for dir in build-release tests packaging; do
	if (cd "$dir" && eval "$release_line") >"$work.elsewhere.log" 2>&1; then
		fail "the release line, typed in $dir, made a release"
	fi
	reason=$(grep -m 1 -o 'does not appear to contain CMakeLists.txt\|tests/ is configured as part of the project' "$work.elsewhere.log") ||
		{ cat "$work.elsewhere.log"; fail "the release line, typed in $dir, failed for another reason"; }
	echo "in $dir: refused: $reason"
	rm -rf "$dir/build-release"
done
eval "$release_line" >/dev/null
check_release "$VERSION" >/dev/null

echo "-- a cross compiler that is not installed"
# It is made missing here, whatever this machine has: a PATH of every
# command but the compilers for x32, whose triplet holds a _, which the
# package's name spells as -.
hidden=$work.hidden
mkdir -p "$hidden"
for dir in /usr/bin /bin; do
	for command in "$dir"/*; do
		case ${command##*/} in x86_64-linux-gnux32-*) continue ;; esac
		[ -e "$hidden/${command##*/}" ] || ln -s "$command" "$hidden/${command##*/}"
	done
done
PATH=$hidden release_refused "rm -rf build-release && cmake -S . -B build-release '-DSEQUENCE_REPORT_RELEASE_ARCHITECTURES=$arch;x32' && $target_line" \
	"the package and archive for x32 are built with the cross compiler x86_64-linux-gnux32-g++, which is not installed"
[ "${advice[0]}" = "sudo apt-get install g++-x86-64-linux-gnux32" ] || fail "the refusal did not advise installing g++-x86-64-linux-gnux32"
apt-cache show g++-x86-64-linux-gnux32 >/dev/null || fail "the advice names a package, g++-x86-64-linux-gnux32, that apt does not know"
eval "$release_line" >/dev/null
check_release "$VERSION" >/dev/null

echo "-- the push"
eval "$push_line" 2>&1
[ "$(git -C "$work.git" rev-parse "v$VERSION^{commit}")" = "$(git rev-parse HEAD)" ] || fail "origin has no v$VERSION on the release commit"
[ "$(git -C "$work.git" rev-parse "$(git symbolic-ref --short HEAD)")" = "$(git rev-parse HEAD)" ] ||
	fail "origin's branch is not at the release commit"
echo "origin has the commit and the tag"

# refused_as_published LINE WHY: LINE is refused, saying WHY, and since
# origin holds the tag, advises no command that moves or deletes it.
refused_as_published() {
	release_refused "$1" "$2 origin holds v$VERSION: it is published, and a published version is never mended by moving or deleting its tag, but by a new version: go back to 'Add the entry'"
	! grep -qE "git tag (-f|-d)" <<<"${advice[*]}" || fail "the refusal advises moving or deleting the published v$VERSION: ${advice[*]}"
}
echo "-- slips after the push: the tag moved, a commit after the tag, an uncommitted change, a lightweight tag"
git commit -q --allow-empty -m "after the release"
git tag -f -a "v$VERSION" -m "sequence-report $VERSION" >/dev/null
release_refused "$target_line" "the published release, tags $(git rev-parse --short "$release_commit"): it was moved or made again after it was published"
! grep -qE "git tag (-f|-d)" <<<"${advice[*]}" || fail "the refusal advises moving or deleting the published v$VERSION: ${advice[*]}"
# Pushed all the same, the moved tag is refused, and so, with it, the branch.
published_branch=$(git -C "$work.git" rev-parse "$(git symbolic-ref --short HEAD)")
if eval "$push_line" >"$work.push.log" 2>&1; then fail "origin took the moved v$VERSION"; fi
[ "$(git -C "$work.git" rev-parse "$(git symbolic-ref --short HEAD)")" = "$published_branch" ] ||
	fail "the Publish line updated origin's branch, though origin refused the tag"
echo "the Publish line, typed all the same, pushed neither the branch nor the moved tag"
follow 0
[ "$(git rev-parse "v$VERSION")" = "$(git -C "$work.git" rev-parse "v$VERSION")" ] || fail "the advice did not take back origin's v$VERSION"
git reset -q --hard "$release_commit"
git commit -q --allow-empty -m "after the release"
refused_as_published "$target_line" "v$VERSION tags $(git rev-parse --short HEAD^), not HEAD ($(git rev-parse --short HEAD)), which comes after it, and whose changelog is still for $VERSION."
git reset -q --hard "$release_commit"
echo '// edited' >>main.cpp
refused_as_published "$target_line" "If they do not belong in the release, put them aside (git stash), then make the release again, as 'Make the release' says. If they do:"
git checkout -q main.cpp
git tag -d "v$VERSION" >/dev/null
git tag "v$VERSION"
refused_as_published "$target_line" "v$VERSION is a lightweight tag, and a release is made only from an annotated one."
back_to_release
echo "-- the published tag made again here, on the same commit: the same release"
git tag -f -a "v$VERSION" -m "sequence-report $VERSION, tagged again" "$release_commit" >/dev/null
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "with the tag made again on the release commit, another package"
back_to_release

echo "-- the published tag deleted here"
git tag -d "v$VERSION" >/dev/null
release_refused "$target_line" "there is no tag v$VERSION here, but origin holds it"
! grep -qE "git tag " <<<"${advice[*]}" || fail "the refusal advises making a tag that would shadow the published v$VERSION: ${advice[*]}"
follow 0
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "with origin's tag taken back, another package than the first release's"

echo "-- the published tag moved here, with origin out of reach"
url=$(git remote get-url origin)
git remote set-url origin "$work.nowhere"
git commit -q --allow-empty -m "after the release"
git tag -f -a "v$VERSION" -m "sequence-report $VERSION" >/dev/null
release_refused "$target_line" "origin cannot be asked which tags it holds, so that a published v$VERSION moved here could be released again with other bytes"
[ "${advice[0]}" = "git ls-remote --tags origin" ] || fail "the refusal did not advise asking origin for its tags"
if follow 0 >/dev/null 2>&1; then fail "origin answered while out of reach"; fi
echo "- origin in reach again"
git remote set-url origin "$url"
follow 0 >/dev/null
release_refused "$target_line" "it was moved or made again after it was published"
follow 0
git reset -q --hard "$release_commit"
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$VERSION")" || fail "with origin's tag taken back, another package than the first release's"

echo "-- the next version typed with a leading v"
released=$VERSION
VERSION=v${released%.*}.$((${released##*.} + 1))
if eval "$entry_line" >"$work.dch.log" 2>&1; then fail "the entry line took $VERSION"; fi
cat "$work.dch.log"
[ -z "$(git status --porcelain)" ] || fail "the entry line, refusing $VERSION, changed the work tree"
eval "${commit_lines[1]}"
release_refused "$target_line" "HEAD is tagged v$VERSION, the tag of no version"
follow 0
eval "$target_line" >/dev/null
cmp "$first" "$(check_release "$released")" || fail "with the tag of no version deleted, another package than the first release's"
VERSION=$released

echo "-- the next version's entry left uncommitted, its tag made on the published commit"
released=$VERSION
VERSION=${released%.*}.$((${released##*.} + 1))
eval "$entry_line"
eval "${commit_lines[1]}"
release_refused "$target_line" "these tracked files have changes that are not committed, which the release would lack: M debian/changelog"
mended 0 "$target_line"
git reset -q --hard "$release_commit"
git tag -d "v$VERSION" >/dev/null
VERSION=$released

echo "-- the next version, first a release candidate, with the README's lines as they stand"
released=$VERSION
VERSION=${released%.*}.$((${released##*.} + 1))-rc1
echo "- $VERSION, with a hyphen, is refused by the test line, before the commit"
eval "$entry_line"
rm -rf build-tests
if eval "$test_line" >"$work.tests.log" 2>&1; then fail "the test line went on with $VERSION"; fi
[[ $(tr -s ' \n' '  ' <"$work.tests.log") == *"'$(sed -n 1p debian/changelog)', names a version, $VERSION, that cannot be released."*"a release candidate of 1.2 is 1.2~rc1, which sorts before 1.2"* ]] ||
	{ cat "$work.tests.log"; fail "configure did not refuse $VERSION, quoting the changelog line and giving the rule"; }
sed -n '/^CMake Error/,/^$/p' "$work.tests.log"
[[ $(tr -s ' \n' '  ' <"$work.tests.log") == *"Take the entry out (git checkout debian/changelog, "* ]] ||
	fail "configure did not say how to take the entry out"
git checkout -q debian/changelog
[ "$(git rev-parse HEAD)" = "$release_commit" ] || fail "a commit was made"
for VERSION in "${VERSION%-rc1}~rc1" "${VERSION%-rc1}"; do
	echo "- $VERSION"
	eval "$entry_line"
	rm -rf build-tests
	logged "$work.tests.log" eval "$test_line"
	eval "${commit_lines[0]}" >/dev/null
	eval "${commit_lines[1]}"
	eval "$release_line" >/dev/null
	made=$(check_release "$VERSION" "${VERSION%~rc1}")
	eval "$push_line" 2>&1
	[[ $VERSION == *~rc1 ]] || continue
	echo "- a commit after the tag of $VERSION, which is the release"
	git commit -q --allow-empty -m "after the candidate"
	release_refused "$target_line" "make a branch of it, which 'Publish' pushes, and make the release there"
	follow 0
	eval "$target_line" >/dev/null
	cmp "$made" "$(check_release "$VERSION" "${VERSION%~rc1}")" || fail "made on the branch of v${VERSION/\~/_}, another package than the candidate's"
	git switch -q "$branch"
	git branch -q -D "release-v${VERSION/\~/_}"
	git reset -q --hard HEAD^
done
git -C "$work.git" rev-parse --verify --quiet "refs/tags/v${VERSION}_rc1" >/dev/null || fail "origin has no tag v${VERSION}_rc1"
dpkg --compare-versions "$VERSION~rc1" lt "$VERSION" || fail "$VERSION~rc1 does not sort before $VERSION"
echo "$VERSION~rc1 released as v${VERSION}_rc1, then $VERSION after it, which sorts after it"

echo "v$released and v$VERSION: $(find "$work.parts" -maxdepth 1 -name '*.deb' | wc -l) right releases on the way"
cd /
rm -rf "$work" "$work".*
