#!/bin/sh
# Makes the source release, OUTDIR/NAME.tar.gz, from the commit checked out in
# SOURCES: the files that commit tracks, under NAME/, owned by root, with
# modes 644 or 755, dated by the commit (or by SOURCE_DATE_EPOCH, if set and
# not empty, where git is 2.40 or later), so that the same commit always
# gives the same bytes. It first removes an earlier NAME.tar.gz, so that a
# failure leaves none; the tarball is of mode 644 whatever the umask.
# Refuses where git is missing, where source-date-epoch.sh refuses
# SOURCE_DATE_EPOCH, where SOURCES is not the top of a git checkout of its
# own, where that checkout has no commit, and while a tracked file has
# changes that are not committed, since the release would not hold them;
# warns of untracked files that it leaves out.
# Usage: source-release.sh SOURCES NAME OUTDIR
set -eu

usage="usage: source-release.sh SOURCES NAME OUTDIR"
src=${1:?$usage}
name=${2:?$usage}
out=${3:?$usage}/$name.tar.gz

fail() {
	echo "package_source: $*" >&2
	exit 1
}

# shellcheck source=packaging/git.sh
. "$(dirname "$0")/git.sh"

rm -f "$out"
need_git package_source "the source release"
epoch=$(sh "$(dirname "$0")/source-date-epoch.sh" package_source) || exit 1
src=$(cd "$src" && pwd -P)
top=$(git -C "$src" rev-parse --show-toplevel 2>&1) ||
	fail "the source release is made from a git checkout, and git finds none at $src: $top"
# A tree unpacked inside another checkout would otherwise pack that one.
[ "$top" = "$src" ] ||
	fail "$src is not the top of a git checkout of its own but lies inside the one at $top; the release is made only from its own checkout: clone the sources, or git init and commit them there"
git -C "$src" rev-parse --verify --quiet HEAD >/dev/null ||
	fail "the git checkout at $src has no commit yet"
changed=$(uncommitted "$src")
[ -z "$changed" ] ||
	fail "these tracked files have changes that are not committed; commit or stash them first:
$changed"
untracked=$(git -C "$src" ls-files --others --exclude-standard --directory --no-empty-directory)
[ -z "$untracked" ] ||
	printf 'package_source: warning: left out, as git does not track them:\n%s\n' "$untracked" >&2

# git archive takes --mtime from git 2.40 on.
date=
if [ -n "$epoch" ]; then
	if git --version | awk '{ split($3, v, "."); exit !(v[1] > 2 || v[1] == 2 && v[2] >= 40) }'; then
		date=--mtime=@$epoch
	else
		echo "package_source: $(git --version) cannot date an archive by SOURCE_DATE_EPOCH (2.40 can); dated by the commit" >&2
	fi
fi

trap 'rm -f "$out.tar" "$out.part"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
git -C "$src" -c tar.umask=022 archive --format=tar --prefix="$name/" ${date:+"$date"} \
	-o "$out.tar" HEAD || fail "git archive failed"
gzip -9n <"$out.tar" >"$out.part"
chmod 644 "$out.part"
mv "$out.part" "$out"
echo "package_source: $out, from commit $(git -C "$src" rev-parse --short HEAD)"
