#!/bin/bash
# Runs `bash .ci/run ARGS` from a fresh clone of this checkout's commit on a
# bare machine of each Debian SUITE in turn: a root that mmdebstrap makes
# with nothing added but the archive's address (from this machine's apt
# sources) and, as this machine has, no check of the archive's expiry date.
# bubblewrap enters it as a machine would run it, as root, with a root of its
# own (pivot_root, not chroot, so that reprotest can make user namespaces),
# /dev, /proc and /sys, and this machine's network. Each root is removed once
# its run ends, however it ends. Not a CI job: each run takes up to 8 GB of
# memory and several minutes. Usage (as root):
#   bash .ci/fresh-machine.sh SUITE... [-- ARGS]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
suites=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
	suites+=("$1")
	shift
done
[ $# -eq 0 ] || shift
[ ${#suites[@]} -gt 0 ] || fail "usage: bash .ci/fresh-machine.sh SUITE... [-- ARGS], such as: bash .ci/fresh-machine.sh bookworm trixie testing"
[ "$(id -u)" -eq 0 ] || fail "making a root needs root"
for tool in mmdebstrap bwrap git; do
	command -v "$tool" >/dev/null || fail "$tool is missing: apt-get install mmdebstrap bubblewrap git"
done
mirror=$(debian_mirror)
root=
machine=
# shellcheck disable=SC2317,SC2329 # run by the traps
end() {
	local status=$?
	trap - EXIT INT TERM HUP
	# Its processes are killed with it, in its PID namespace, before its
	# files go.
	if [ -n "$machine" ]; then
		kill -KILL "$machine" 2>/dev/null || :
		wait "$machine" 2>/dev/null || :
	fi
	[ -z "$root" ] || rm -rf --one-file-system "$root"
	exit "$status"
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
for suite in "${suites[@]}"; do
	root=$(mktemp -d "/var/tmp/sequence-report-fresh-$suite.XXXXXX")
	echo "-- a bare $suite machine, from $mirror"
	mmdebstrap --quiet --aptopt='Acquire::Check-Valid-Until "false"' "$suite" "$root" "$mirror"
	git clone -q --no-local . "$root/src"
	start=$SECONDS
	status=0
	# In the background, so that a signal is answered while it runs.
	bwrap --bind "$root" / --dev-bind /dev /dev --proc /proc --bind /sys /sys --tmpfs /run \
		--cap-add ALL --unshare-pid --unshare-ipc --unshare-uts --die-with-parent --chdir /src \
		env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb CI=true bash .ci/run "$@" </dev/null &
	machine=$!
	wait "$machine" || status=$?
	machine=
	echo "-- $suite: bash .ci/run exited $status after $((SECONDS - start)) s"
	rm -rf --one-file-system "$root"
	root=
	[ "$status" -eq 0 ] || exit "$status"
done
