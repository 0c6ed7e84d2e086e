#!/bin/sh
# Makes the source release, OUTDIR/NAME.tar.gz, from the commit checked out in
# SOURCES: the files that commit tracks, under NAME/, owned by root, with
# modes 644 or 755, dated by the commit (or by SOURCE_DATE_EPOCH, if set), so
# that the same commit always gives the same bytes. Refuses while a tracked
# file has changes that are not committed, since the release would not hold
# them. Usage: source-release.sh SOURCES NAME OUTDIR
set -eu

usage="usage: source-release.sh SOURCES NAME OUTDIR"
src=${1:?$usage}
name=${2:?$usage}
out=${3:?$usage}/$name.tar.gz

fail() {
	echo "package_source: $*" >&2
	exit 1
}

rm -f "$out" "$out.tar"
git -C "$src" rev-parse --verify --quiet HEAD >/dev/null 2>&1 ||
	fail "the source release is made from a git checkout with a commit, and $src is none"
changed=$(git -C "$src" status --porcelain --untracked-files=no)
[ -z "$changed" ] ||
	fail "these tracked files have changes that are not committed; commit or stash them first:
$changed"

date=${SOURCE_DATE_EPOCH:+"--mtime=@$SOURCE_DATE_EPOCH"}
git -C "$src" -c tar.umask=022 archive --format=tar --prefix="$name/" ${date:+"$date"} \
	-o "$out.tar" HEAD ||
	fail "git archive failed${date:+ (dating an archive by SOURCE_DATE_EPOCH needs git 2.40 or later; unset it to date the release by its commit)}"
gzip -9n <"$out.tar" >"$out.part"
mv "$out.part" "$out"
rm "$out.tar"
echo "package_source: $out, from commit $(git -C "$src" rev-parse --short HEAD)"
