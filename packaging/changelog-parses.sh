#!/bin/sh
# Checks that dpkg-parsechangelog reads debian/changelog
# whole, without a warning. It only warns of a line that it cannot parse,
# and reads past it; here any warning fails, and is shown as it names the
# line, so that a slip is reported where it is. WHO, the target or test
# that asks, begins the message. Usage: changelog-parses.sh WHO
set -eu

who=${1:?usage: changelog-parses.sh WHO}
changelog=$(cd "$(dirname "$0")/.." && pwd)/debian/changelog
command -v dpkg-parsechangelog >/dev/null 2>&1 || {
	echo "$who: reading $changelog needs dpkg-parsechangelog (Debian package: dpkg-dev)" >&2
	exit 1
}
# shellcheck source=packaging/shared.sh
. "$(dirname "$0")/shared.sh"
if ! warnings=$(dpkg-parsechangelog -l "$changelog" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
	echo "$who: $changelog is not well formed, as dpkg-parsechangelog says:" >&2
	printf '%s\n' "$warnings" | sed 's/^dpkg-parsechangelog: \(warning\|error\): *//' >&2
	exit 1
fi
