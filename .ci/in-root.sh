#!/bin/bash
# Runs COMMAND inside ROOT, a root that new-root.sh made, as root, with a bare
# environment. It enters ROOT with pivot_root in new mount and PID namespaces,
# so what it mounts there (/proc, /sys, /dev) and whatever it starts end with
# COMMAND, and this machine's own mounts are never touched. Unlike a chroot,
# such a root may make user namespaces, which reprotest uses to vary the host
# name. Usage (as root): in-root.sh ROOT COMMAND...
set -euo pipefail
root=$(realpath "${1:?usage: in-root.sh ROOT COMMAND...}")
shift
[ $# -gt 0 ] || { echo "usage: in-root.sh ROOT COMMAND..." >&2; exit 2; }
# shellcheck disable=SC2016 # for the inner shell
exec unshare --mount --pid --fork --kill-child --propagation private -- bash -euc '
	root=$1
	shift
	mount --bind "$root" "$root"
	mount -t proc proc "$root/proc"
	mount -t sysfs sysfs "$root/sys"
	mount --rbind /dev "$root/dev"
	# reprotest runs disorderfs as another user, which needs /dev/fuse open to
	# all, as Debian has it; here it may be root'\''s alone, so the root gets a
	# node of its own over it.
	if [ -c /dev/fuse ]; then
		[ -c "$root/run/fuse" ] ||
			mknod -m 666 "$root/run/fuse" c "$(stat -c %Hr /dev/fuse)" "$(stat -c %Lr /dev/fuse)"
		mount --bind "$root/run/fuse" "$root/dev/fuse"
	fi
	mkdir -p "$root/run/machine"
	cd "$root"
	pivot_root . run/machine
	cd /
	umount -l /run/machine
	rmdir /run/machine
	exec /usr/bin/env -i HOME=/root LC_ALL=C.UTF-8 \
		PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
' in-root.sh "$root" "$@"
