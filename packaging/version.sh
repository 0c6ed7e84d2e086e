# shellcheck shell=sh
# The rule for a release's version, sourced by the release and its test.
# A version begins with a digit and holds letters and digits with single
# separators between them (".", "+" or "~"), so that it is at once a Debian
# upstream version, a file name and, with "~" written "_", a git tag
# (v1.2~rc1 is tagged v1.2_rc1); a pre-release is marked by "~", which Debian
# sorts before the release; and a version sorts after the one before it.

# tag_of VERSION: the tag of VERSION.
tag_of() { printf 'v%s\n' "$1" | tr '~' _; }

# version_refusal VERSION [PREVIOUS]: prints why VERSION cannot follow
# PREVIOUS, naming what to type instead, or nothing where it can.
version_refusal() {
	# The ~ form of a pre-release typed without one (1.2rc1, 1.2-RC1, 1.2.beta).
	tilde=$(printf '%s\n' "$1" | sed -nE 's/^([0-9][0-9.]*[0-9])[-.+_]?((rc|alpha|beta|pre)[0-9.]*)$/\1~\2/ip')
	if [ -n "$tilde" ] && [ "$tilde" != "$1" ]; then
		echo "$1 sorts after ${tilde%%~*}, which would then be a downgrade; a pre-release is $tilde"
	elif ! printf '%s\n' "$1" | grep -qxE '[0-9][0-9A-Za-z]*([.+~][0-9A-Za-z]+)*' ||
		[ "${1%.lock}" != "$1" ]; then
		echo "'$1' is no version: a version begins with a digit and holds letters and digits with single separators between them (., + or ~), such as 1.2, 1.2.1 or 1.2~rc1"
	elif [ -n "${2:-}" ] && ! command -v dpkg >/dev/null; then
		echo "no dpkg to order $1 after $2 as Debian orders versions"
	elif [ -n "${2:-}" ] && ! dpkg --compare-versions "$1" gt "$2"; then
		echo "$1 sorts at or below $2, the version before it; a version sorts after the one before it"
	fi
}
