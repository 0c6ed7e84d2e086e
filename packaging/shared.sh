# shellcheck shell=sh
# What the source release target's and the release's scripts and
# changelog-parses.sh share, sourced by each once it has set who, the
# target's name, which begins every message.
# shellcheck disable=SC2154 # who, set by the script that sources this file

# The tools' output is read, and matched, in one language whatever the
# caller's locale; gettext reads LANGUAGE before LC_ALL in any locale but C.
LC_ALL=C.UTF-8
export LC_ALL
unset LANGUAGE

# refuse WHY...: stops the target, saying WHY.
refuse() {
	echo "$who: $*" >&2
	exit 1
}

# need_git WHAT: refuses unless git, which WHAT is made with, is installed.
need_git() {
	git --version >/dev/null 2>&1 || refuse "$1 is made with git, which is not installed (Debian package: git)"
}

# source_date_epoch: prints SOURCE_DATE_EPOCH, or nothing where it is unset
# or empty, which counts as unset, as GCC and the shell's ${VAR:-} take it.
# Refuses, naming it, where it is not a whole number of seconds, or is later
# than a tar header's eleven octal digits hold (8589934591, 2242-03-16
# 12:56:31 UTC): the package's members and the source tarball's would then
# be dated otherwise.
source_date_epoch() {
	case ${SOURCE_DATE_EPOCH:-} in
	'') ;;
	*[!0-9]*)
		refuse "SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', which is not a whole number of seconds since 1970-01-01 00:00:00 UTC, as date +%s prints; set it to one, or unset it"
		;;
	*)
		# Leading zeros dropped, as sh arithmetic would read them as octal; a
		# number longer than the latest is later, and may not fit the shell's.
		set -- "$(printf '%s' "$SOURCE_DATE_EPOCH" | sed 's/^0*//')" 8589934591
		if [ "${#1}" -gt "${#2}" ] || [ "${1:-0}" -gt "$2" ]; then
			refuse "SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', later than $2 (2242-03-16 12:56:31 UTC), the latest date that a tar header holds; set it to an earlier one, or unset it"
		fi
		printf '%s\n' "${1:-0}"
		;;
	esac
}

# uncommitted SOURCES: prints each tracked file of the checkout at SOURCES
# that has changes not committed, staged or not, as git status shows it.
uncommitted() { git -C "$1" status --porcelain --untracked-files=no; }

# own_checkout SOURCES: refuses unless SOURCES is the top of a git checkout
# of its own, with a commit; prints its absolute path.
own_checkout() {
	set -- "$(cd "$1" && pwd -P)"
	top=$(git -C "$1" rev-parse --show-toplevel 2>&1) ||
		refuse "the source release is made from a git checkout, and git finds none at $1: $top"
	# A tree unpacked inside another checkout would otherwise pack that one.
	[ "$top" = "$1" ] ||
		refuse "$1 is not the top of a git checkout of its own but lies inside the one at $top; a release is made only in a clone of the project's own repository (git clone), at the tag of its version. An unpacked source release is released already, and is not released again."
	git -C "$1" rev-parse --verify --quiet HEAD >/dev/null ||
		refuse "the git checkout at $1 has no commit yet"
	printf '%s\n' "$1"
}

# make_tarball SOURCES NAME TARBALL EPOCH: makes TARBALL from the commit
# checked out in SOURCES, as git archive packs it: the files that it tracks,
# under NAME/, owned by root, with modes 644 or 755, dated by the commit,
# or by EPOCH where it is given and git is 2.40 or later, which takes
# --mtime; gzip -n leaves out gzip's own name and date. The tarball is of
# mode 644 whatever the umask, and nothing is left under its name until it
# is whole.
make_tarball() {
	date=
	if [ -n "$4" ]; then
		if git --version | awk '{ split($3, v, "."); exit !(v[1] > 2 || v[1] == 2 && v[2] >= 40) }'; then
			date=--mtime=@$4
		else
			echo "$who: $(git --version) cannot date an archive by SOURCE_DATE_EPOCH (2.40 can); dated by the commit" >&2
		fi
	fi
	git -C "$1" -c tar.umask=022 archive --format=tar --prefix="$2/" ${date:+"$date"} \
		-o "$3.tar" HEAD || refuse "git archive failed"
	gzip -9n <"$3.tar" >"$3.part"
	rm -f "$3.tar"
	chmod 644 "$3.part"
	mv "$3.part" "$3"
}
