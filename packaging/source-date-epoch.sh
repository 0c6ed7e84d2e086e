#!/bin/sh
# Prints SOURCE_DATE_EPOCH, or nothing where it is unset or empty, which
# counts as unset, as GCC and the shell's ${VAR:-} take it. Fails, naming it,
# where it is not a whole number of seconds, or is later than a tar header's
# eleven octal digits hold (8589934591, 2242-03-16 12:56:31 UTC): both the
# package's members and the source tarball's would then be dated otherwise.
# WHO, the target that asks, begins the message. Usage: source-date-epoch.sh WHO
set -eu

who=${1:?usage: source-date-epoch.sh WHO}
epoch=${SOURCE_DATE_EPOCH:-}
latest=8589934591
case $epoch in
'') exit 0 ;;
*[!0-9]*) ;;
*)
	# Leading zeros dropped, as sh arithmetic would read them as octal; a
	# number longer than the latest is later, and may not fit the shell's.
	digits=$(printf '%s' "$epoch" | sed 's/^0*//')
	if [ "${#digits}" -le "${#latest}" ] && [ "${digits:-0}" -le "$latest" ]; then
		printf '%s\n' "${digits:-0}"
		exit 0
	fi
	echo "$who: SOURCE_DATE_EPOCH is '$epoch', later than $latest (2242-03-16 12:56:31 UTC), the latest date that a tar header holds; set it to an earlier one, or unset it" >&2
	exit 1
	;;
esac
echo "$who: SOURCE_DATE_EPOCH is '$epoch', which is not a whole number of seconds since 1970-01-01 00:00:00 UTC, as date +%s prints; set it to one, or unset it" >&2
exit 1
