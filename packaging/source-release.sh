#!/bin/sh
# The package_source target: makes OUTDIR/NAME.tar.gz from the commit
# checked out in SOURCES (make_tarball, in shared.sh), so that the same
# commit always gives the same bytes. It first removes an earlier tarball of
# that name, so that a failure leaves none; it refuses where git is missing,
# where SOURCE_DATE_EPOCH is no date that a tar header holds, where SOURCES
# is not the top of a git checkout of its own with a commit, and while a
# tracked file has changes that are not committed, which the tarball would
# lack; it warns of the untracked files that it leaves out.
# Usage: source-release.sh SOURCES NAME OUTDIR
set -eu

usage="usage: source-release.sh SOURCES NAME OUTDIR"
src=${1:?$usage}
name=${2:?$usage}
out=${3:?$usage}/$name.tar.gz
who=package_source
# shellcheck source=packaging/shared.sh
. "$(dirname "$0")/shared.sh"

rm -f "$out"
need_git "the source release"
epoch=$(source_date_epoch) || exit 1
src=$(own_checkout "$src") || exit 1
changed=$(uncommitted "$src")
[ -z "$changed" ] ||
	refuse "these tracked files have changes that are not committed; commit or stash them first:
$changed"
untracked=$(git -C "$src" ls-files --others --exclude-standard --directory --no-empty-directory)
[ -z "$untracked" ] ||
	printf '%s: warning: left out, as git does not track them:\n%s\n' "$who" "$untracked" >&2

trap 'rm -f "$out.tar" "$out.part"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
make_tarball "$src" "$name" "$out" "$epoch"
echo "$who: $out, from commit $(git -C "$src" rev-parse --short HEAD)"
