#!/bin/sh
# Publishes the release of VERSION (default: the finished release in
# build-release that sorts last): pushes its tag to origin and moves
# origin's main to the commit that the tag names, in one atomic push, and
# nothing else, whatever the checkout holds (another branch, a worktree, a
# detached HEAD). It refuses, naming what to type, where the release is not
# made, or where that would not move origin's main forward: the tag's
# commit must be origin's main or come after it. Once origin holds the tag,
# running it again changes nothing. Usage: sh packaging/publish.sh [VERSION]
set -eu
export LC_ALL=C
unset LANGUAGE

refuse() {
	echo "publish: $*" >&2
	exit 1
}
[ $# -le 1 ] || refuse "usage: sh packaging/publish.sh [VERSION]"
command -v git >/dev/null || refuse "git is missing: sudo apt-get install git"
top=$(git rev-parse --show-toplevel 2>/dev/null) || refuse "$(pwd) is not in a clone of the project's repository; run it at the top of one"
cd "$top"
# shellcheck source=packaging/version.sh
. packaging/version.sh
if [ $# -eq 1 ]; then
	version=$1
else
	version=
	for made in build-release/*/SHA256SUMS; do
		[ -f "$made" ] || continue
		made=${made#build-release/}
		made=${made%/SHA256SUMS}
		if [ -z "$version" ] || dpkg --compare-versions "$made" gt "$version"; then version=$made; fi
	done
	[ -n "$version" ] || refuse "there is no finished release in build-release to publish; make it first:
    sh packaging/release.sh VERSION"
fi
tag=$(tag_of "$version")
[ -f "build-release/$version/SHA256SUMS" ] || refuse "the release of $version is not made here; make it first:
    sh packaging/release.sh $version"
commit=$(git rev-parse --verify --quiet "refs/tags/$tag^{commit}") || refuse "there is no tag $tag here"
object=$(git rev-parse "refs/tags/$tag")
# The release is of this tag: git wrote its commit into the source tarball.
made=$(gzip -dc "build-release/$version/sequence-report-$version.tar.gz" | git get-tar-commit-id) || made=
[ "$made" = "$commit" ] || refuse "build-release/$version is not the release of $tag as it stands; make it again:
    sh packaging/release.sh --replace $version"

git remote get-url origin >/dev/null 2>&1 || refuse "there is no origin to publish to"
said=$(GIT_TERMINAL_PROMPT=0 git fetch -q --no-tags origin main 2>&1 </dev/null) || refuse "cannot fetch origin's main; git says:
$said"
main=$(git rev-parse FETCH_HEAD)
remote=$(GIT_TERMINAL_PROMPT=0 git ls-remote origin "refs/tags/$tag" </dev/null) || refuse "origin cannot be asked for $tag"
remote=${remote%%[[:space:]]*}
if [ -n "$remote" ]; then
	[ "$remote" = "$object" ] || refuse "origin's $tag is not this one; a published tag is never moved: make a new version"
	git merge-base --is-ancestor "$commit" "$main" || refuse "origin holds $tag, but its main does not hold $tag's commit; ask who moved origin's main"
	echo "publish: origin holds $tag and main holds its commit already"
	exit 0
fi
git merge-base --is-ancestor "$main" "$commit" || refuse "$tag names a commit that does not come after origin's main, which has moved on (or the commit was rebased): origin's main would not hold it. Make the release again from the tip of origin's main, with the tag moved there, which nobody has yet:
    git switch main && git pull --rebase origin main
    git tag -f -a $tag -m 'sequence-report $version' main
    sh packaging/release.sh --replace $version && sh packaging/publish.sh $version"
said=$(GIT_TERMINAL_PROMPT=0 git push --atomic --porcelain origin "$commit:refs/heads/main" "refs/tags/$tag:refs/tags/$tag" 2>&1 </dev/null) ||
	refuse "origin refused the push, and nothing of it was published; git says:
$said
Once origin takes pushes again, run it again; if its main has moved on, it says what to type."
echo "publish: origin's main is at $tag ($(printf '%.12s' "$commit")), and origin holds $tag"
