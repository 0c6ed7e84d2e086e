# shellcheck shell=sh
# The checks of the git checkout that the release and the source release
# share, sourced by each.

# need_git WHO WHAT: stops, WHO beginning the message, unless git is
# installed, which WHAT is made with.
need_git() {
	git --version >/dev/null 2>&1 || {
		echo "$1: $2 is made with git, which is not installed (Debian package: git)" >&2
		exit 1
	}
}

# uncommitted SOURCES: prints each tracked file of the checkout at SOURCES
# that has changes not committed, staged or not, as git status shows it.
uncommitted() { git -C "$1" status --porcelain --untracked-files=no; }
