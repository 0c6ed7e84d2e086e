#!/bin/sh
# Makes the release of VERSION from the tree that its annotated tag names,
# whatever the checkout holds, in build-release/VERSION at the top of the
# checkout: the source tarball (git archive of the tagged commit), and for
# each ARCH (default: this machine's) the Debian package and a standalone
# archive of the static program, both built from that tarball, with
# SHA256SUMS covering them all, signed where the caller has an OpenPGP key.
# Where origin holds the tag, it must name the same commit.
#
# Everything is checked before anything is built, and a refusal names what
# to type. Each build runs with nothing of the caller's environment, and git
# reads none of the caller's configuration to make the tarball. A failed
# build, or a signal, leaves nothing. Usage: sh packaging/release.sh VERSION [ARCH...]
set -eu
export LC_ALL=C
unset LANGUAGE

refuse() {
	echo "release: $*" >&2
	exit 1
}
[ $# -gt 0 ] || refuse "usage: sh packaging/release.sh VERSION [ARCH...], such as: sh packaging/release.sh 1.2 amd64 arm64"
version=$1
shift
# shellcheck source=packaging/version.sh
. "$(dirname "$0")/version.sh"
tag=$(tag_of "$version")
name=sequence-report-$version
top=$(git rev-parse --show-toplevel 2>/dev/null) || refuse "run it in a clone of the project's repository"
out=$top/build-release/$version
part=$out.part
# known COMMAND...: COMMAND with nothing of the caller's environment, as a
# buildd runs a build.
environment='PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent LC_ALL=C.UTF-8 TZ=UTC'
# shellcheck disable=SC2086 # its words hold no blanks
known() { env -i $environment "$@"; }
# own_git ARGS...: git with none of the caller's configuration, nor the
# repository's settings that change what it writes.
own_git() { known GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -C "$top" -c core.autocrlf=false -c core.eol=lf -c tar.umask=022 "$@"; }

why=$(version_refusal "$version")
[ -z "$why" ] || refuse "$why"

# -- The tag, origin's where origin holds it.
object=$(own_git rev-parse --verify --quiet "refs/tags/$tag") || object=
if git -C "$top" remote get-url origin >/dev/null 2>&1; then
	remote=$(GIT_TERMINAL_PROMPT=0 git -C "$top" ls-remote origin "refs/tags/$tag" 2>&1 </dev/null) ||
		refuse "origin cannot be asked for $tag; git says:
$remote
Once 'git ls-remote origin' answers, run the release again."
	remote=${remote%%[[:space:]]*}
	if [ -n "$remote" ] && [ -z "$object" ]; then
		git -C "$top" fetch -q --no-tags origin "refs/tags/$tag" </dev/null || refuse "cannot fetch origin's $tag"
		object=$(own_git rev-parse FETCH_HEAD)
	elif [ -n "$remote" ] && [ "$remote" != "$object" ]; then
		refuse "$tag here is not origin's, and origin's is the release. To take origin's:
    git fetch --force origin refs/tags/$tag:refs/tags/$tag"
	fi
fi
[ -n "$object" ] || refuse "there is no tag $tag. Tag the release's commit:
    git tag -a $tag -m 'sequence-report $version'"
[ "$(own_git cat-file -t "$object")" = tag ] || refuse "$tag is a lightweight tag; a release is made from an annotated one:
    git tag -f -a $tag -m 'sequence-report $version' $tag"
commit=$(own_git rev-parse "$object^{commit}")
epoch=$(own_git log -1 --format=%ct "$commit")

# -- The version that the tagged commit gives, in NEWS and debian/changelog.
set -- "$@" --
news=$(own_git show "$commit:NEWS" | sed -n 's/^sequence-report \([^ ]*\) ([0-9-]*)$/\1/p')
news_version=$(printf '%s\n' "$news" | sed -n 1p)
[ "$news_version" = "$version" ] || refuse "$tag names a commit whose NEWS is for ${news_version:-no version}, not $version"
why=$(version_refusal "$version" "$(printf '%s\n' "$news" | sed -n 2p)")
[ -z "$why" ] || refuse "NEWS in $tag: $why"
changelog=$(mktemp)
own_git show "$commit:debian/changelog" >"$changelog" 2>/dev/null || :
parsed=$(dpkg-parsechangelog -l "$changelog" -S Version 2>&1) &&
	previous=$(dpkg-parsechangelog -l "$changelog" -o 1 -c 1 -S Version 2>&1) || parsed="unreadable: $parsed"
rm -f "$changelog"
[ "$parsed" = "$version" ] || refuse "$tag names a commit whose debian/changelog is for $parsed, not $version"
why=$(version_refusal "$version" "$previous")
[ -z "$why" ] || refuse "debian/changelog in $tag: $why"

# -- The architectures, each once, and what each build needs.
native=$(dpkg --print-architecture)
[ "$1" != -- ] || set -- "$native" --
targets=
while [ "$1" != -- ]; do
	arch=$1
	shift
	case " $targets " in *" $arch:"*) refuse "$arch is named twice" ;; esac
	# The processor as uname -m names it on such a machine, which names the archive.
	case $arch in
	amd64) cpu=x86_64 ;; arm64) cpu=aarch64 ;; armhf) cpu=armv7l ;; i386) cpu=i686 ;;
	ppc64el) cpu=ppc64le ;; riscv64) cpu=riscv64 ;; s390x) cpu=s390x ;;
	*) refuse "'$arch' is not one of the architectures released: amd64 arm64 armhf i386 ppc64el riscv64 s390x" ;;
	esac
	triplet=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_TYPE 2>/dev/null)
	if [ "$arch" = "$native" ]; then
		options=
	else
		command -v "$triplet-g++" >/dev/null || refuse "the $arch build needs $triplet-g++:
    sudo apt-get install g++-$triplet"
		dpkg-query -W -f '${Status}' "libstdc++6:$arch" 2>/dev/null | grep -q ' installed$' ||
			refuse "the $arch package needs $arch's own C++ runtime, which Depends names:
    sudo dpkg --add-architecture $arch && sudo apt-get update && sudo apt-get install libstdc++6:$arch"
		options="-a$arch -Pnocheck"
	fi
	# shellcheck disable=SC2086 # options holds no blanks
	unmet=$(cd "$top" && dpkg-checkbuilddeps $options 2>&1) || refuse "${unmet#dpkg-checkbuilddeps: error: }:
    sudo apt-get build-dep $options ./"
	targets="$targets $arch:$triplet:$cpu"
done

# -- Nothing is amiss: the release is made in $part, and renamed once whole.
build=
stop() {
	trap - EXIT
	[ -z "$build" ] || kill -TERM -- "-$build" 2>/dev/null || :
	rm -rf "$part"
	echo "release: stopped by SIG$1; nothing is left of it" >&2
	exit "$2"
}
trap 'rm -rf "$part"' EXIT
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
rm -rf "$out" "$part"
mkdir -p "$part/work"
# run LOG COMMAND...: known COMMAND in a session of its own, which a signal
# stops whole, its output in LOG; a failure names LOG, kept in build-release.
run() {
	log=$1
	shift
	# shellcheck disable=SC2086 # its words hold no blanks
	setsid -w env -i $environment "$@" >"$log" 2>&1 </dev/null &
	build=$!
	if ! wait "$build"; then
		cp "$log" "$top/build-release/"
		refuse "the build failed; its log, kept, says why: build-release/${log##*/}"
	fi
	build=
}
own_git archive --format=tar --prefix="$name/" "$commit" | known gzip -9n >"$part/$name.tar.gz"
for target in $targets; do
	IFS=: read -r arch triplet cpu <<EOF
$target
EOF
	dir=$part/work/$arch
	mkdir "$dir"
	known tar -xzf "$part/$name.tar.gz" -C "$dir"
	if [ "$arch" = "$native" ]; then
		set -- dpkg-buildpackage -us -uc -b
		cross=
		cxx=g++
	else
		cxx=$triplet-g++
		set -- DEB_BUILD_OPTIONS=nocheck CC="$triplet-gcc" CXX="$triplet-g++" dpkg-buildpackage -us -uc -b "-a$arch" -Pnocheck
		cross="-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$cpu"
	fi
	# shellcheck disable=SC2016 # for the inner shell
	run "$part/work/$arch.log" sh -c 'cd "$1" && shift && exec env "$@"' sh "$dir/$name" "$@"
	mv "$dir/sequence-report_${version}_$arch.deb" "$part/"
	# The static program, its page, licence and NEWS, as files alone, so
	# that unpacked they change no directory that is there already.
	archive=$name-linux-$cpu
	# shellcheck disable=SC2016 # for the inner shell
	run "$part/work/$arch-static.log" sh -ec '
		cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSEQUENCE_REPORT_STATIC=ON -DCMAKE_CXX_COMPILER="$3" $4
		cmake --build "$2"
		cmake --install "$2" --prefix "$5" --strip
		cmake --install "$2" --prefix "$5" --component licence' \
		sh "$dir/$name" "$dir/static" "$cxx" "$cross" "$dir/$archive"
	(cd "$dir" && find "$archive" ! -type d | sort >files &&
		known tar --format=gnu --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --mtime="@$epoch" \
			--no-recursion -T files -cf -) | known gzip -9n >"$part/$archive.tar.gz"
done
rm -rf "$part/work"
chmod 644 "$part"/*
sums=$(cd "$part" && sha256sum -- *)
printf '%s\n' "$sums" >"$part/SHA256SUMS"
# Signed with the key that git tag -s uses, or else gpg's default one.
key=$(git -C "$top" config user.signingKey) || key=
if [ -n "$key" ] || gpg --list-secret-keys --with-colons 2>/dev/null | grep -q '^sec:'; then
	for signed in SHA256SUMS "$name.tar.gz"; do
		gpg --batch --yes --armor --detach-sign ${key:+--local-user "$key"} -o "$part/$signed.asc" "$part/$signed" ||
			refuse "gpg cannot sign $signed"
	done
	chmod 644 "$part"/*.asc
fi
mv "$part" "$out"
trap - EXIT
echo "release: $tag ($(printf '%.12s' "$commit")), in build-release/$version:"
ls "$out"
