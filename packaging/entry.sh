#!/bin/sh
# Adds the entry of VERSION, whose one line of what changed is CHANGE, to
# NEWS and to debian/changelog at the top of the checkout: to both or, where
# anything is amiss, to neither. VERSION must pass the rule of
# packaging/version.sh and sort after the latest entry of each file; CHANGE
# is text, even where it begins with "-".
# Usage: sh packaging/entry.sh VERSION CHANGE
set -eu
export LC_ALL=C.UTF-8
unset LANGUAGE

refuse() {
	echo "entry: $*" >&2
	exit 1
}
[ $# -eq 2 ] || refuse "usage: sh packaging/entry.sh VERSION CHANGE, such as: sh packaging/entry.sh 1.2 'Clearer wording in the manual page.'"
version=$1
change=$2
case $change in
'' | *'
'*) refuse "CHANGE is one line of text, not '$change'" ;;
esac
command -v git >/dev/null || refuse "git is missing: sudo apt-get install git"
top=$(git rev-parse --show-toplevel 2>/dev/null) || refuse "$(pwd) is not in a clone of the project's repository; run it at the top of one"
cd "$top"
command -v dch >/dev/null || refuse "dch is missing: sudo apt-get install devscripts"
# shellcheck source=packaging/version.sh
. packaging/version.sh
latest=$(sed -n 's/^sequence-report \([^ ]*\) ([0-9-]*)$/\1/p' NEWS | sed -n 1p)
why=$(version_refusal "$version" "$latest")
[ -z "$why" ] || refuse "NEWS: $why"
latest=$(sed -n 's/^sequence-report (\([^)]*\)) [a-z-]*; urgency=[a-z]*$/\1/p' debian/changelog | sed -n 1p)
why=$(version_refusal "$version" "$latest")
[ -z "$why" ] || refuse "debian/changelog: $why"

# Both written beside, then put in place together.
work=$(mktemp -d)
trap 'rm -rf "$work" NEWS.new debian/changelog.new' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
{ printf 'sequence-report %s (%s)\n\n* %s\n\n' "$version" "$(date -u +%F)" "$change" && cat NEWS; } >"$work/NEWS"
cp debian/changelog "$work/changelog"
said=$(DEBFULLNAME='The sequence-report authors' DEBEMAIL=sequence-report@example.org \
	dch --changelog "$work/changelog" -v "$version" -D unstable -u medium -- "$change" 2>&1) ||
	refuse "dch cannot add the entry; it says: $said"
cp "$work/NEWS" NEWS.new
cp "$work/changelog" debian/changelog.new
mv NEWS.new NEWS
mv debian/changelog.new debian/changelog
echo "entry: $version added to NEWS and debian/changelog"
