#!/bin/bash
# Runs COMMAND inside ROOT, a root that new-root.sh made, as root, with a bare
# environment. It enters ROOT with pivot_root in new mount and PID
# namespaces, so that what it mounts there and whatever it starts end with
# COMMAND, and this machine's own mounts are never touched. The root's /dev
# is its own: the few device nodes that the steps use, a /dev/pts and a
# /dev/shm of its own, so that nothing written there reaches the machine or
# another root. Unlike a chroot, such a root may make user namespaces, which
# reprotest uses to vary the host name. A signal that ends unshare ends the
# whole namespace (unshare itself ignores INT and TERM while its child runs,
# and so does the namespace's first process unless it traps them, which the
# shell below does). Usage (as root): in-root.sh ROOT COMMAND...
set -euo pipefail
root=$(realpath "${1:?usage: in-root.sh ROOT COMMAND...}")
shift
[ $# -gt 0 ] || { echo "usage: in-root.sh ROOT COMMAND..." >&2; exit 2; }
# shellcheck disable=SC2016 # for the inner shells
exec unshare --mount --pid --fork --kill-child --propagation private -- bash -euc '
	root=$1
	shift
	mount --bind "$root" "$root"
	mount -t proc proc "$root/proc"
	mount -t sysfs sysfs "$root/sys"
	mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
	# reprotest runs disorderfs as another user, which needs /dev/fuse open to
	# all, as Debian has it.
	for node in null zero full random urandom tty fuse; do
		[ ! -c "/dev/$node" ] ||
			mknod -m 666 "$root/dev/$node" c "$(stat -c %Hr "/dev/$node")" "$(stat -c %Lr "/dev/$node")"
	done
	mkdir "$root/dev/pts" "$root/dev/shm"
	mount -t devpts -o newinstance,gid=5,mode=620,ptmxmode=666 devpts "$root/dev/pts"
	ln -s pts/ptmx "$root/dev/ptmx"
	mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
	ln -s /proc/self/fd "$root/dev/fd"
	ln -s /proc/self/fd/0 "$root/dev/stdin"
	ln -s /proc/self/fd/1 "$root/dev/stdout"
	ln -s /proc/self/fd/2 "$root/dev/stderr"
	mkdir -p "$root/run/machine"
	cd "$root"
	pivot_root . run/machine
	cd /
	umount -l /run/machine
	rmdir /run/machine
	exec /usr/bin/env -i HOME=/root LC_ALL=C.UTF-8 \
		PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
		bash -c '\''trap "exit 130" INT; trap "exit 143" TERM; trap "exit 129" HUP; "$@" <&0 & wait "$!"'\'' in-root "$@"
' in-root.sh "$root" "$@"
