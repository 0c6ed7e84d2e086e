#!/bin/bash
# Makes ROOT a new minimal root of the Debian suite SUITE (bookworm, trixie,
# testing, ...), with mmdebstrap, from the Debian archive that this machine's
# apt sources name, for the steps that CI runs there (see in-root.sh).
# mmdebstrap runs in a mount namespace of its own, so that its mounts never
# reach the machine, however it ends. Keeps mmdebstrap's root, as it was
# made, in it as a base for piuparts; there installs the README's apt line and
# the package's build dependencies as the README's lines install them, and what
# CI uses besides, adds the user that CI's steps use and
# clones the sources to /src; then checks that its /dev/shm is its own.
# Where the suite's Release file has expired (a copy of the archive that is
# no longer refreshed), apt's Valid-Until check is turned off in that root
# alone, and the log says so. The caller removes ROOT.
# Usage (as root): new-root.sh SUITE ROOT
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
suite=${1:?usage: new-root.sh SUITE ROOT}
root=${2:?usage: new-root.sh SUITE ROOT}
[ "$(id -u)" -eq 0 ] || fail "making a root needs root"
[ ! -e "$root" ] || fail "$root is already there"

# shellcheck disable=SC2016 # $(REPO_URI) is apt's own placeholder
mirror=$(debian_archive '$(REPO_URI)')
[ -n "$mirror" ] || fail "this machine's apt sources name no Debian archive"

# The suite's Release file names its codename and says until when it holds.
mkdir -p "$root"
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
echo "-- $suite ($codename) root from $mirror"
unshare --mount --propagation private -- \
	mmdebstrap --mode=root --variant=minbase --quiet "${options[@]}" "$suite" "$root" "$mirror"
chmod 755 "$root"
base=$(mktemp "$root.XXXXXX")
tar -C "$root" -czf "$base" .
mkdir -p "$root${root_base%/*}"
mv "$base" "$root$root_base"

cp --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
# What a booted system has and a bare root lacks: fusermount reads the mount
# table through /etc/mtab, and sudo looks up the host's own name.
ln -sf ../proc/self/mounts "$root/etc/mtab"
echo "127.0.1.1 $(hostname)" >>"$root/etc/hosts"
git clone -q . "$root/src"
echo "$suite" >"$root$root_marker"
read -ra apt_line <<<"${readme_apt#sudo }"
# shellcheck disable=SC2016 # for the root's shell
bash .ci/in-root.sh "$root" bash -euc '
	export DEBIAN_FRONTEND=noninteractive
	log=/var/log/sequence-report-ci-apt.log
	user=$1
	shift
	{ apt-get update -q && "$@" -y -q && (cd /src && '"${readme_build_dep#sudo }"' -y -q) &&
		apt-get install -y -q --no-install-recommends '"${ci_packages[*]} ${in_root_packages[*]}"'; } >"$log" 2>&1 ||
		{ cat "$log" >&2; exit 1; }
	useradd -m -s /bin/sh "$user"
' new-root.sh "$ci_user" "${apt_line[@]}"
echo "-- $suite: the README's apt and build-dep lines, CI's packages and the user $ci_user installed"
# What a step writes in the root's /dev/shm stays there.
probe=sequence-report-ci-probe.$$
bash .ci/in-root.sh "$root" touch "/dev/shm/$probe"
[ ! -e "/dev/shm/$probe" ] || { rm -f "/dev/shm/$probe"; fail "the root's /dev/shm is the machine's"; }
echo "-- $suite: the root's /dev/shm is its own"
