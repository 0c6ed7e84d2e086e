#!/bin/sh
# Makes the release of VERSION in build-release/VERSION at the top of the
# checkout, from the commit that its annotated tag names (origin's tag, where
# origin holds it), whatever the checkout holds: the source tarball (git
# archive of that commit), and for each ARCH (default: every one of
# packaging/architectures) the Debian package and the standalone archive,
# built from that tarball in a new root of Debian 12, the oldest release
# that the packages are for, which mmdebstrap makes from the Debian archive
# that this machine's apt sources name; packaging/downloads.sh builds them
# there and checks what they promise. Then SHA256SUMS of every other file,
# and where the caller has an OpenPGP key, the signatures of the tarball
# and of SHA256SUMS, by the key that git tag -s uses, which must be one of
# the release managers' keys, packaging/release-keys.asc, shipped beside
# them as sequence-report-keyring.gpg.
#
# This machine's copy of this script finds the tag and runs the tagged
# commit's copy, so that what runs is what the tag holds. Everything is
# checked before anything is built, and a refusal names what to type. A
# finished release is kept as it is: the same one again is not made, and
# one of other contents (another commit, other architectures, signed or
# not) is refused; with --replace, the new one is made beside it and takes
# its place once whole. One release is made at a time: a second waits. A failed build keeps
# its log, build-release/VERSION.log, and nothing else; a signal leaves
# nothing of the run.
# Usage: sh packaging/release.sh [--replace] VERSION [ARCH...]
set -eu
export LC_ALL=C
unset LANGUAGE

refuse() {
	echo "release: $*" >&2
	exit 1
}
# Until the build starts, a signal has nothing to remove.
stopped() {
	echo "release: stopped by SIG$1; nothing is left of it" >&2
	exit "$2"
}
trap 'stopped INT 130' INT
trap 'stopped TERM 143' TERM
trap 'stopped HUP 129' HUP
usage="usage: sh packaging/release.sh [--replace] VERSION [ARCH...], such as: sh packaging/release.sh 1.2"
replace=
[ "${1:-}" != --replace ] || replace=--replace
[ -z "$replace" ] || shift
[ $# -gt 0 ] || refuse "$usage"
case $1 in -*) refuse "$usage" ;; esac
command -v git >/dev/null || refuse "git is missing: sudo apt-get install git"
top=$(git rev-parse --show-toplevel 2>/dev/null) || refuse "$(pwd) is not in a clone of the project's repository; run it at the top of one"
# known COMMAND...: COMMAND with nothing of the caller's environment.
environment='PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent LC_ALL=C.UTF-8 TZ=UTC'
# shellcheck disable=SC2086 # its words hold no blanks
known() { env -i $environment "$@"; }
# own_git ARGS...: git with none of the caller's configuration, nor the
# repository's settings that change what it writes.
own_git() { known GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -C "$top" -c core.autocrlf=false -c core.eol=lf -c tar.umask=022 "$@"; }
version=$1
shift

# -- This machine's copy: the version as its rule takes it, the tag's commit,
# origin's tag fetched where there is none here, and that commit's copy of
# this script run in its place.
if [ "${SEQUENCE_REPORT_RELEASE_COMMIT:-}" = "" ]; then
	# shellcheck source=packaging/version.sh
	. "$top/packaging/version.sh"
	why=$(version_refusal "$version")
	[ -z "$why" ] || refuse "$why"
	tag=$(tag_of "$version")
	if ! own_git rev-parse --verify --quiet "refs/tags/$tag" >/dev/null &&
		git -C "$top" remote get-url origin >/dev/null 2>&1 &&
		GIT_TERMINAL_PROMPT=0 git -C "$top" ls-remote --exit-code origin "refs/tags/$tag" >/dev/null 2>&1 </dev/null; then
		git -C "$top" fetch -q --no-tags origin "refs/tags/$tag:refs/tags/$tag" </dev/null || refuse "cannot fetch origin's $tag"
	fi
	commit=$(own_git rev-parse --verify --quiet "refs/tags/$tag^{commit}") || refuse "there is no tag $tag. Tag the release's commit:
    git tag -a $tag -m 'sequence-report $version'"
	script=$(own_git show "$commit:packaging/release.sh") || refuse "$tag names a commit without packaging/release.sh"
	cd "$top"
	SEQUENCE_REPORT_RELEASE_COMMIT=$commit exec sh -c "$script" packaging/release.sh $replace "$version" "$@"
fi

# -- The tagged commit's copy, from here on.
commit=$SEQUENCE_REPORT_RELEASE_COMMIT
unset SEQUENCE_REPORT_RELEASE_COMMIT
eval "$(own_git show "$commit:packaging/version.sh")"
tag=$(tag_of "$version")
name=sequence-report-$version
out=$top/build-release/$version
part=$out.part
log=$out.log
why=$(version_refusal "$version")
[ -z "$why" ] || refuse "$why"

# -- The tag, origin's where origin holds it.
object=$(own_git rev-parse --verify --quiet "refs/tags/$tag") || refuse "there is no tag $tag. Tag the release's commit:
    git tag -a $tag -m 'sequence-report $version'"
published=
if git -C "$top" remote get-url origin >/dev/null 2>&1; then
	remote=$(GIT_TERMINAL_PROMPT=0 git -C "$top" ls-remote origin "refs/tags/$tag" 2>&1 </dev/null) ||
		refuse "origin cannot be asked for $tag; git says:
$remote
Once 'git ls-remote origin' answers, run the release again."
	remote=${remote%%[[:space:]]*}
	[ -z "$remote" ] || [ "$remote" = "$object" ] || refuse "$tag here is not origin's, and origin's is the release (a published tag is never moved: if origin's is amiss, make a new version). To take origin's:
    git fetch --force origin refs/tags/$tag:refs/tags/$tag"
	published=$remote
fi
# mend WHAT: the advice where the tag names the wrong commit: move it, where
# nobody has it yet, to the commit that holds the entry.
mend() {
	if [ -n "$published" ]; then
		echo "origin holds $tag, and a published tag is never moved: make a new version"
	else
		echo "$1. Nobody has $tag yet: move it to the commit that adds the entry (here, HEAD):
    git tag -f -a $tag -m 'sequence-report $version' HEAD"
	fi
}
[ "$(own_git cat-file -t "$object")" = tag ] || refuse "$tag is a lightweight tag; a release is made from an annotated one:
    git tag -f -a $tag -m 'sequence-report $version' $tag"
[ "$(own_git rev-parse "$object^{commit}")" = "$commit" ] || refuse "$tag moved while the release started; run it again"
epoch=$(own_git log -1 --format=%ct "$commit")

# -- The version that the tagged commit gives, in NEWS and debian/changelog.
news=$(own_git show "$commit:NEWS" | sed -n 's/^sequence-report \([^ ]*\) ([0-9-]*)$/\1/p')
news_version=$(printf '%s\n' "$news" | sed -n 1p)
[ "$news_version" = "$version" ] || refuse "$(mend "$tag names a commit whose NEWS is for ${news_version:-no version}, not $version")"
why=$(version_refusal "$version" "$(printf '%s\n' "$news" | sed -n 2p)")
[ -z "$why" ] || refuse "NEWS in $tag: $why"
# Each entry's heading, as dpkg reads it in the root's build.
changelog=$(own_git show "$commit:debian/changelog" 2>/dev/null) || changelog=
heading='s/^sequence-report (\([^)]*\)) [a-z-]*; urgency=[a-z]*$/\1/p'
first=$(printf '%s\n' "$changelog" | sed -n 1p)
entry=$(printf '%s\n' "$first" | sed -n "$heading")
[ -n "$entry" ] || refuse "debian/changelog in $tag does not begin with a heading that dpkg reads, such as 'sequence-report ($version) unstable; urgency=medium', but with: $first"
[ "$entry" = "$version" ] || refuse "$(mend "$tag names a commit whose debian/changelog is for $entry, not $version")"
why=$(version_refusal "$version" "$(printf '%s\n' "$changelog" | sed -n "$heading" | sed -n 2p)")
[ -z "$why" ] || refuse "debian/changelog in $tag: $why"

# -- The architectures, each once, as packaging/architectures gives them.
list=$(own_git show "$commit:packaging/architectures" | sed '/^#/d; /^$/d')
known_archs=$(printf '%s\n' "$list" | awk '{ printf "%s%s", sep, $1; sep = " " }')
# shellcheck disable=SC2086 # one word an architecture
[ $# -gt 0 ] || set -- $known_archs
targets=
files=$name.tar.gz
for arch; do
	case " $targets " in *" $arch:"*) refuse "$arch is named twice" ;; esac
	line=$(printf '%s\n' "$list" | awk -v a="$arch" '$1 == a { print $1 ":" $2 ":" $3 ":" $4 }')
	[ -n "$line" ] || refuse "'$arch' is not one of the architectures released: $known_archs"
	targets="$targets $line"
	cpu=${line#*:*:}
	files="$files sequence-report_${version}_$arch.deb $name-linux-${cpu%%:*}.tar.gz"
done

# -- What this machine needs: mmdebstrap, and as a user, ids to map.
command -v mmdebstrap >/dev/null || refuse "the release is built in a root that mmdebstrap makes:
    sudo apt-get install mmdebstrap"
if [ "$(id -u)" -ne 0 ]; then
	command -v newuidmap >/dev/null || refuse "as a user, mmdebstrap needs newuidmap, or run it as root:
    sudo apt-get install uidmap"
	user=$(id -un)
	if ! grep -q "^$user:" /etc/subuid 2>/dev/null || ! grep -q "^$user:" /etc/subgid 2>/dev/null; then
		refuse "as a user, mmdebstrap needs subordinate ids for $user, or run it as root:
    sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user"
	fi
fi
# shellcheck disable=SC2016 # apt's own placeholder
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Label: Debian' 'Identifier: Packages' 2>/dev/null | sort -u | sed -n 1p)
[ -n "$mirror" ] || refuse "this machine's apt sources name no Debian archive to make the root from"
native=$(dpkg --print-architecture) || refuse "dpkg cannot name this machine's architecture"
architectures=$native
for target in $targets; do
	arch=${target%%:*}
	[ "$arch" = "$native" ] || architectures="$architectures,$arch"
done

# -- The key that git tag -s uses, user.signingKey or else the committer,
# where gpg has a secret key at all; it must sign before anything is built.
signer=
if command -v gpg >/dev/null && [ -n "$(gpg --batch --list-secret-keys --with-colons 2>/dev/null | awk -F: '$1 == "sec"')" ]; then
	signer=$(git -C "$top" config user.signingKey) || signer=$(git -C "$top" var GIT_COMMITTER_IDENT | sed 's/>.*/>/')
	said=$(printf 'test\n' | gpg --batch --local-user "$signer" --detach-sign -o /dev/null 2>&1) ||
		refuse "gpg cannot sign as $signer, the key that git tag -s uses; gpg says:
$said
Set the key git signs with (user.signingKey), and let gpg reach its passphrase (gpg-agent), then run it again:
    git config user.signingKey KEY-ID"
	# It must be a release manager's, as the tagged commit's key file has them.
	fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$signer" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
	keys=$(own_git show "$commit:packaging/release-keys.asc" 2>/dev/null |
		gpg --batch --with-colons --import-options show-only --import 2>/dev/null | awk -F: '$1 == "fpr" { print $10 }') || keys=
	[ -n "$fingerprint" ] || fingerprint=none
	printf '%s\n' "$keys" | grep -qx "$fingerprint" ||
		refuse "$signer, the key that signs ($fingerprint), is not among the release managers' keys in packaging/release-keys.asc as $tag holds them. Add it, commit it, and move the tag to that commit, where nobody has it yet:
    gpg --armor --export $fingerprint >>packaging/release-keys.asc
    git commit -m 'Release keys: $signer' -- packaging/release-keys.asc
    git tag -f -a $tag -m 'sequence-report $version' HEAD"
fi

# What the release holds: these, SHA256SUMS, and where signed, the signatures.
files="$files SHA256SUMS${signer:+ $name.tar.gz.asc SHA256SUMS.asc sequence-report-keyring.gpg}"
# shellcheck disable=SC2086 # one word a file
files=$(printf '%s\n' $files | sort | paste -sd ' ')

# -- What the checkout holds that the tag does not: named, left out.
changed=$(cd "$top" && git diff --name-only "$commit" -- && git ls-files --others --exclude-standard) || changed=
changed=$(printf '%s\n' "$changed" | sed '/^$/d' | sort -u | paste -sd ' ')

# -- One release at a time: a second waits for the first.
mkdir -p "$top/build-release"
exec 9<"$top/build-release"
flock -n 9 || {
	echo "release: another release is being made in build-release; waiting for it to end" >&2
	flock 9
}

# -- A finished release is kept: it is this release already, or it has other
# contents, and is replaced only with --replace. One that a killed run had
# put aside is put back.
[ ! -d "$out.old" ] || [ -d "$out" ] || mv "$out.old" "$out"
if [ -d "$out" ] && [ -z "$replace" ]; then
	finished=$(cd "$out" && find . -type f -printf '%P\n' | sort | paste -sd ' ')
	finished_commit=$(gzip -dc "$out/$name.tar.gz" 2>/dev/null | git get-tar-commit-id 2>/dev/null) || finished_commit=
	[ "$finished_commit" = "$commit" ] || refuse "build-release/$version is the release of another commit than $tag names; to replace it:
    sh packaging/release.sh --replace $version $*"
	[ "$finished" = "$files" ] || refuse "build-release/$version holds $finished, where this run would make $files; to replace it:
    sh packaging/release.sh --replace $version $*"
	echo "release: build-release/$version is this release already, made from $tag; to make it again:
    sh packaging/release.sh --replace $version $*"
	exit 0
fi

# -- Nothing is amiss: the release is made in $part, and takes the place of
# a finished one only once whole.
build=
stop() {
	trap - EXIT
	if [ -n "$build" ]; then
		kill -TERM -- "-$build" 2>/dev/null || :
		wait "$build" 2>/dev/null || :
	fi
	rm -rf "$part" "$log"
	[ ! -d "$out.old" ] || [ -d "$out" ] || mv "$out.old" "$out"
	stopped "$@"
}
trap 'rm -rf "$part"' EXIT
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
rm -rf "$part" "$log" "$out.old"
mkdir -p "$part/root"
own_git archive --format=tar --prefix="$name/" "$commit" | known gzip -9n >"$part/$name.tar.gz"
# downloads.sh, as the tarball holds it, run in the root's /release.
in_root="cd /release && tar -xzOf $name.tar.gz $name/packaging/downloads.sh >build.sh && exec sh build.sh $name $epoch$targets"
# dpkg in the root is not made to wait for each write to reach the disk,
# where mmdebstrap can do so: the root is thrown away once built.
eatmydata=
[ ! -d /usr/share/mmdebstrap/hooks/eatmydata ] || eatmydata=--hook-dir=/usr/share/mmdebstrap/hooks/eatmydata
# In a session of its own, which a signal stops whole; with nothing of the
# caller's environment, as a buildd runs a build; in $part, which the hooks'
# paths are relative to, so that they hold no blank.
cd "$part"
# shellcheck disable=SC2016,SC2086 # for mmdebstrap's hooks; its words hold no blanks
setsid -w env -i $environment mmdebstrap --variant=buildd --architectures="$architectures" $eatmydata \
	--customize-hook='mkdir "$1/release"' \
	--customize-hook="copy-in $name.tar.gz /release" \
	--customize-hook="chroot \"\$1\" env -i $environment HOME=/root sh -ec '$in_root'" \
	--customize-hook="sync-out /release/out root" \
	bookworm /dev/null "$mirror" >"$log" 2>&1 </dev/null 9<&- &
build=$!
if ! wait "$build"; then
	build=
	rm -rf "$part"
	grep '^release: ' "$log" >&2 || :
	refuse "the build failed; its log, kept, says why: build-release/$version.log"
fi
build=
sed -n 's/^checked: /release: /p' "$log"
rm "$log"
mv root/* .
rmdir root
cd "$top"
if [ -n "$signer" ]; then
	gpg --batch --yes --armor --detach-sign --local-user "$signer" -o "$part/$name.tar.gz.asc" "$part/$name.tar.gz" ||
		refuse "gpg cannot sign $name.tar.gz"
	# The release managers' keys, in the binary form that gpgv reads.
	own_git show "$commit:packaging/release-keys.asc" |
		gpg --batch --import-options import-export --import >"$part/sequence-report-keyring.gpg" 2>/dev/null ||
		refuse "gpg cannot read packaging/release-keys.asc of $tag"
fi
sums=$(cd "$part" && sha256sum -- *)
printf '%s\n' "$sums" >"$part/SHA256SUMS"
if [ -n "$signer" ]; then
	gpg --batch --yes --armor --detach-sign --local-user "$signer" -o "$part/SHA256SUMS.asc" "$part/SHA256SUMS" ||
		refuse "gpg cannot sign SHA256SUMS"
fi
chmod 644 "$part"/*
[ ! -d "$out" ] || mv "$out" "$out.old"
mv "$part" "$out"
rm -rf "$out.old"
trap - EXIT
echo "release: $tag ($(printf '%.12s' "$commit")), in build-release/$version:"
ls "$out"
if [ -n "$signer" ]; then
	echo "release: signed as $signer"
else
	echo "release: not signed, as gpg has no secret key here; a published release is signed"
fi
[ -z "$changed" ] || echo "release: LEFT OUT, as $tag does not hold them: $changed"
