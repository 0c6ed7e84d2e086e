#!/bin/bash
# Runs .ci/in-root.sh TASK in a new root of the Debian suite SUITE, which
# mmdebstrap makes from the Debian archive that this machine's apt sources
# name and throws away once the task ends. The root gets a copy of the
# sources in /src, and a copy of itself as it was first made, for piuparts.
# Usage (as root): root.sh SUITE TASK
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
suite=${1:?usage: root.sh SUITE TASK}
task=${2:?usage: root.sh SUITE TASK}
[ "$(id -u)" -eq 0 ] || fail "making a root needs root"
mirror=$(debian_mirror)
echo "-- $suite, from $mirror: $task"
# Its mounts stay in a namespace of its own and go with it, the root too:
# it is made in a tmpfs there over the temporary directory, which leaves
# nothing on disk however the job ends. It keeps no package once installed.
# shellcheck disable=SC2016 # for mmdebstrap's hooks
unshare --mount --propagation private -- sh -ec 'mount -t tmpfs -o mode=1777 ci-root "${TMPDIR:-/tmp}" && exec "$@"' sh \
	mmdebstrap --mode=root --variant=buildd --quiet \
	--aptopt='Acquire::Check-Valid-Until "false"' --include=ca-certificates,git \
	--customize-hook='chroot "$1" apt-get clean && echo "APT::Keep-Downloaded-Packages \"false\";" >"$1/etc/apt/apt.conf.d/90keep-nothing"' \
	--customize-hook='tar -C "$1" --one-file-system --exclude=./var/tmp/base.tgz -czf "$1/var/tmp/base.tgz" .' \
	--customize-hook="mkdir \"\$1/src\" && cp -a '$PWD/.' \"\$1/src\"" \
	--customize-hook="chroot \"\$1\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /src/.ci/in-root.sh $task" \
	"$suite" /dev/null "$mirror"
