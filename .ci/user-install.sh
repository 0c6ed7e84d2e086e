#!/bin/bash
# Runs the README's first quick-start line and its per-user install, removal
# and staging lines as a new user, in a copy of the sources, after an
# install as root from the same build directory (which leaves a root-owned
# manifest there). Checks that man and whatis find the page, that removal
# leaves nothing of the install behind, and that staging puts the program,
# with its debug symbols, and the changelog under the stage directory.
# Runs in a root (see in_root_only in common.sh). Usage (as root):
# user-install.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
user=$ci_user
work=${1:?usage: user-install.sh WORK}

install_line='cmake --install build --prefix ~/.local --strip'
remove_lines=(
	'rm -f ~/.local/bin/sequence-report ~/.local/share/man/man1/sequence-report.1.gz ~/.local/share/man/cat1/sequence-report.1.gz'
	'rm -rf ~/.local/share/doc/sequence-report'
	'[ ! -e ~/.local/share/man/index.db ] || mandb -q'
	'rmdir -p --ignore-fail-on-non-empty ~/.local/bin ~/.local/share/man/man1 ~/.local/share/doc'
)
stage_line='cmake -S . -B build-stage -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build-stage && DESTDIR=/tmp/stage cmake --install build-stage --prefix /usr'
readme_holds "$build_line" "$install_line" "${remove_lines[@]}" "$stage_line"

home=$(getent passwd "$user" | cut -d: -f6)
rm -rf "$home/src" /tmp/stage
copy_sources "$home/src"
chown -R "$user:" "$home/src"
# as_user SCRIPT: runs SCRIPT with sh -eu in the user's copy, with a login's
# PATH (Debian's ~/.profile puts ~/.local/bin first once it exists).
as_user() {
	runuser -u "$user" -- env -i HOME="$home" LC_ALL=C.UTF-8 \
		PATH="$home/.local/bin:/usr/local/bin:/usr/bin:/bin" sh -euc "cd ~/src; $1"
}
as_user "$build_line"
cmake --install "$home/src/build" --prefix "$work/as-root" >/dev/null
as_user "$install_line
	[ \"\$(sequence-report)\" = '$line' ]
	[ \"\$(man -w sequence-report)\" = ~/.local/share/man/man1/sequence-report.1.gz ]
	mandb -q
	whatis -M ~/.local/share/man sequence-report
	MANPAGER=cat man sequence-report >/dev/null
	$(printf '%s\n' "${remove_lines[@]}")
	if whatis -M ~/.local/share/man sequence-report; then echo 'whatis still finds the page' >&2; exit 1; fi
	# What mandb made (its index and the directory for formatted copies) is the
	# user's own, not the install's.
	left=\$(find ~/.local -mindepth 1 ! -path ~/.local/share ! -path ~/.local/share/man \\
		! -path ~/.local/share/man/index.db ! -path ~/.local/share/man/cat1)
	[ -z \"\$left\" ] || { echo \"left behind: \$left\" >&2; exit 1; }
	{ $stage_line; } >/dev/null
	[ -x /tmp/stage/usr/bin/sequence-report ]
	[ -f /tmp/stage/usr/share/doc/sequence-report/changelog ]
	# With its debug symbols, for a distribution's tools to split off.
	sections=\$(readelf -S /tmp/stage/usr/bin/sequence-report)
	case \$sections in *' .debug_info '*) ;; *) echo 'staged without debug symbols' >&2; exit 1 ;; esac
	grep -qx /usr/bin/sequence-report build-stage/install_manifest.txt"
rm -rf /tmp/stage "$home/src"
echo "installed, found by man and whatis, removed without a trace; staged"
