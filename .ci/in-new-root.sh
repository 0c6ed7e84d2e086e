#!/bin/bash
# Runs CI again, as root, inside a new minimal root of the Debian suite SUITE
# (bookworm, trixie, testing, ...), made with mmdebstrap from the Debian
# archive that this machine's apt sources name. There it runs without
# cross builds and roots of its own; with --as-machine, as on a machine of
# that release, with both. Where the suite's Release file has
# expired (a copy of the archive that is no longer refreshed), apt's
# Valid-Until check is turned off in that root alone, and the log says so.
# The root is unmounted and removed on every exit, unless something is still
# mounted under it. Usage (as root): in-new-root.sh [--as-machine] SUITE
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
as=root
if [ "${1:-}" = --as-machine ]; then
	as=machine
	shift
fi
suite=${1:?usage: in-new-root.sh [--as-machine] SUITE}
[ "$(id -u)" -eq 0 ] || fail "making a root needs root"

# shellcheck disable=SC2016 # $(REPO_URI) is apt's own placeholder
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Identifier: Packages' |
	sort -u | sed -n 1p)
[ -n "$mirror" ] || fail "this machine's apt sources name no Debian archive"

root=$(mktemp -d /var/tmp/ci-root.XXXXXX)
mounts=()
cleanup() {
	for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
		umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" 2>/dev/null ||
			echo "ci: cannot unmount ${mounts[i]}" >&2
	done
	if grep -qF " $root/" /proc/self/mounts; then
		echo "ci: still mounted under $root; not removing it" >&2
		return
	fi
	rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The suite's Release file names its codename and says until when it holds.
/usr/lib/apt/apt-helper -o APT::Sandbox::User=root download-file \
	"${mirror%/}/dists/$suite/Release" "$root/Release" >/dev/null ||
	fail "cannot fetch the Release file of $suite from $mirror"
codename=$(sed -n 's/^Codename: //p' "$root/Release")
valid_until=$(sed -n 's/^Valid-Until: //p' "$root/Release")
rm "$root/Release"
options=()
if [ -n "$valid_until" ] && [ "$(date -d "$valid_until" +%s)" -lt "$(date +%s)" ]; then
	options+=(--aptopt='Acquire::Check-Valid-Until "false"')
	echo "-- $suite: the archive's Release file expired on $valid_until; apt's Valid-Until check is off in this root"
fi
if [ "$as" = machine ]; then
	echo "-- $suite ($codename) root from $mirror; CI runs there as on a machine of that release"
else
	echo "-- $suite ($codename) root from $mirror"
fi
mmdebstrap --mode=root --variant=minbase --quiet "${options[@]}" "$suite" "$root" "$mirror"
chmod 755 "$root"
cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mounts+=("$root/proc")
mount -t sysfs sysfs "$root/sys"
mounts+=("$root/sys")
mount --rbind /dev "$root/dev"
mounts+=("$root/dev")
mount --make-rslave "$root/dev"
# reprotest runs disorderfs as another user, which needs /dev/fuse open to all,
# as Debian has it; here it may be root's alone, so the root gets a node of its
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
marker=()
[ "$as" = machine ] || marker=(SEQUENCE_REPORT_CI_ROOT="$suite")
chroot "$root" /usr/bin/env -i CI="${CI:-}" "${marker[@]}" HOME=/root LC_ALL=C.UTF-8 \
	PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /src/.ci/run
