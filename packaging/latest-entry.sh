#!/bin/sh
# Prints FIELD (Version, Timestamp, ...) of the latest entry of the changelog
# beside this script, as dpkg-parsechangelog reads it. dpkg-parsechangelog
# only warns of a line that it cannot parse, and reads past it; here any
# warning fails, and is shown as it names the line, so that a slip is
# reported where it is. Usage: latest-entry.sh FIELD
set -eu

field=${1:?usage: latest-entry.sh FIELD}
changelog=$(dirname "$0")/changelog
command -v dpkg-parsechangelog >/dev/null 2>&1 || {
	echo "latest-entry.sh: reading $changelog needs dpkg-parsechangelog (Debian package: dpkg-dev)" >&2
	exit 1
}
err=$(mktemp)
trap 'rm -f "$err"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
# Its warnings are read below, in the one language that they are matched in.
value=$(LC_ALL=C.UTF-8 dpkg-parsechangelog -l "$changelog" -S "$field" 2>"$err") || {
	cat "$err" >&2
	exit 1
}
if [ -s "$err" ]; then
	echo "latest-entry.sh: $changelog is not well formed, as dpkg-parsechangelog says:" >&2
	sed 's/^dpkg-parsechangelog: warning: *//' "$err" >&2
	exit 1
fi
[ -n "$value" ] || {
	echo "latest-entry.sh: the latest entry of $changelog has no $field" >&2
	exit 1
}
printf '%s\n' "$value"
