#!/bin/sh
# Makes the release of VERSION in build-release/VERSION at the top of the
# checkout, from the commit that its annotated tag names (origin's tag, where
# origin holds it), whatever the checkout holds: the source tarball (git
# archive of that commit), and for each ARCH (default: every one of
# packaging/architectures) the Debian package and the standalone archive,
# built from that tarball in a new root of Debian 12, the oldest release
# that the packages are for, which mmdebstrap makes from the Debian archive
# that this machine's apt sources name; packaging/downloads.sh builds
# them there and checks what they promise. Then SHA256SUMS of them all,
# signed where the caller has an OpenPGP key.
#
# This machine's copy of this script finds the tag and runs the tagged
# commit's copy, so that what runs is what the tag holds. Everything is
# checked before anything is built, and a refusal names what to type. A
# failed build keeps its log, build-release/VERSION.log, and nothing else; a
# signal leaves nothing. Usage: sh packaging/release.sh VERSION [ARCH...]
set -eu
export LC_ALL=C
unset LANGUAGE

refuse() {
	echo "release: $*" >&2
	exit 1
}
usage="usage: sh packaging/release.sh VERSION [ARCH...], such as: sh packaging/release.sh 1.2"
[ $# -gt 0 ] || refuse "$usage"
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
	SEQUENCE_REPORT_RELEASE_COMMIT=$commit exec sh -c "$script" packaging/release.sh "$@"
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
shift

# -- The tag, origin's where origin holds it.
object=$(own_git rev-parse --verify --quiet "refs/tags/$tag") || refuse "there is no tag $tag. Tag the release's commit:
    git tag -a $tag -m 'sequence-report $version'"
if git -C "$top" remote get-url origin >/dev/null 2>&1; then
	remote=$(GIT_TERMINAL_PROMPT=0 git -C "$top" ls-remote origin "refs/tags/$tag" 2>&1 </dev/null) ||
		refuse "origin cannot be asked for $tag; git says:
$remote
Once 'git ls-remote origin' answers, run the release again."
	remote=${remote%%[[:space:]]*}
	[ -z "$remote" ] || [ "$remote" = "$object" ] || refuse "$tag here is not origin's, and origin's is the release. To take origin's:
    git fetch --force origin refs/tags/$tag:refs/tags/$tag"
fi
[ "$(own_git cat-file -t "$object")" = tag ] || refuse "$tag is a lightweight tag; a release is made from an annotated one:
    git tag -f -a $tag -m 'sequence-report $version' $tag"
[ "$(own_git rev-parse "$object^{commit}")" = "$commit" ] || refuse "$tag moved while the release started; run it again"
epoch=$(own_git log -1 --format=%ct "$commit")

# -- The version that the tagged commit gives, in NEWS and debian/changelog.
news=$(own_git show "$commit:NEWS" | sed -n 's/^sequence-report \([^ ]*\) ([0-9-]*)$/\1/p')
news_version=$(printf '%s\n' "$news" | sed -n 1p)
[ "$news_version" = "$version" ] || refuse "$tag names a commit whose NEWS is for ${news_version:-no version}, not $version"
why=$(version_refusal "$version" "$(printf '%s\n' "$news" | sed -n 2p)")
[ -z "$why" ] || refuse "NEWS in $tag: $why"
# The version of each entry's heading, as dpkg reads it in the root's build.
entries=$(own_git show "$commit:debian/changelog" 2>/dev/null | sed -n 's/^sequence-report (\([^)]*\)) [a-z-]*; urgency=[a-z]*$/\1/p')
entry=$(printf '%s\n' "$entries" | sed -n 1p)
[ "$entry" = "$version" ] || refuse "$tag names a commit whose debian/changelog is for ${entry:-no version}, not $version"
why=$(version_refusal "$version" "$(printf '%s\n' "$entries" | sed -n 2p)")
[ -z "$why" ] || refuse "debian/changelog in $tag: $why"

# -- The architectures, each once, as packaging/architectures gives them.
list=$(own_git show "$commit:packaging/architectures" | sed '/^#/d; /^$/d')
known_archs=$(printf '%s\n' "$list" | awk '{ printf "%s%s", sep, $1; sep = " " }')
# shellcheck disable=SC2086 # one word an architecture
[ $# -gt 0 ] || set -- $known_archs
targets=
for arch; do
	case " $targets " in *" $arch:"*) refuse "$arch is named twice" ;; esac
	line=$(printf '%s\n' "$list" | awk -v a="$arch" '$1 == a { print $1 ":" $2 ":" $3 ":" $4 }')
	[ -n "$line" ] || refuse "'$arch' is not one of the architectures released: $known_archs"
	targets="$targets $line"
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

# -- Nothing is amiss: the release is made in $part, and renamed once whole.
build=
stop() {
	trap - EXIT
	if [ -n "$build" ]; then
		kill -TERM -- "-$build" 2>/dev/null || :
		wait "$build" 2>/dev/null || :
	fi
	rm -rf "$part" "$log"
	echo "release: stopped by SIG$1; nothing is left of it" >&2
	exit "$2"
}
trap 'rm -rf "$part"' EXIT
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
rm -rf "$out" "$part" "$log"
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
	bookworm /dev/null "$mirror" >"$log" 2>&1 </dev/null &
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
sums=$(cd "$part" && sha256sum -- *)
printf '%s\n' "$sums" >"$part/SHA256SUMS"
# Signed with the key that git tag -s uses, or else gpg's default one.
key=$(git -C "$top" config user.signingKey) || key=
if [ -n "$key" ] || gpg --list-secret-keys --with-colons 2>/dev/null | grep -q '^sec:'; then
	for signed in SHA256SUMS "$name.tar.gz"; do
		gpg --batch --yes --armor --detach-sign ${key:+--local-user "$key"} -o "$part/$signed.asc" "$part/$signed" ||
			refuse "gpg cannot sign $signed"
	done
fi
chmod 644 "$part"/*
mv "$part" "$out"
trap - EXIT
echo "release: $tag ($(printf '%.12s' "$commit")), in build-release/$version:"
ls "$out"
