#!/bin/bash
# Runs the whole of CI again, as root, inside a new minimal root of the Debian
# release SUITE (default trixie, Debian 13), made with mmdebstrap from the
# Debian archive that this machine's apt sources name. Each APT-OPTION is also
# given to apt in the root, as in 'Acquire::Check-Valid-Until "false"' for an
# archive copy whose Release files have expired. The root is unmounted and
# removed on every exit. Usage (as root): in-new-root.sh [SUITE [APT-OPTION...]]
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
suite=${1:-trixie}
shift || true
[ "$(id -u)" -eq 0 ] || { echo "ci: making a root needs root" >&2; exit 1; }

# shellcheck disable=SC2016 # $(REPO_URI) is apt's own placeholder
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Identifier: Packages' |
	sort -u | sed -n 1p)
[ -n "$mirror" ] || { echo "ci: this machine's apt sources name no Debian archive" >&2; exit 1; }

root=$(mktemp -d /var/tmp/ci-root.XXXXXX)
mounts=()
cleanup() {
	for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
		umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" 2>/dev/null || true
	done
	if grep -qF " $root/" /proc/self/mounts; then
		echo "ci: still mounted under $root; not removing it" >&2
		return
	fi
	rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

options=()
for option in "$@"; do options+=(--aptopt="$option"); done
echo "-- $suite root from $mirror"
mmdebstrap --mode=root --variant=minbase --quiet "${options[@]}" "$suite" "$root" "$mirror"
chmod 755 "$root"
cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount -t sysfs sysfs "$root/sys" && mounts+=("$root/sys")
mount --rbind /dev "$root/dev" && mounts+=("$root/dev")
mount --make-rslave "$root/dev"
# reprotest runs disorderfs as another user, which needs /dev/fuse open to all,
# as Debian has it; here it is root's alone, so the root gets a node of its
# own over it, leaving this machine's as it is.
if [ -c /dev/fuse ]; then
	mknod -m 666 "$root/run/fuse" c "$(stat -c %Hr /dev/fuse)" "$(stat -c %Lr /dev/fuse)"
	mount --bind "$root/run/fuse" "$root/dev/fuse"
fi
# What a booted system has and a bare root lacks: fusermount reads the mount
# table through /etc/mtab, and sudo looks up the host's own name.
ln -sf ../proc/self/mounts "$root/etc/mtab"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
git clone -q . "$root/src"
chroot "$root" /usr/bin/env -i CI="${CI:-}" SEQUENCE_REPORT_CI_ROOT="$suite" HOME=/root LC_ALL=C.UTF-8 \
	PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /src/.ci/run
