#!/bin/sh
# The package target: builds BUILD, a configured build directory, for
# CONFIG, installs the program, its manual page and Debian's own files
# (component deb) in a staging tree, and packs that tree with
# dpkg-deb as BUILD/DEB, whose control file configure wrote (deb-control).
# Every member is dated by EPOCH, the changelog entry's date, or by
# SOURCE_DATE_EPOCH where it is set; every directory and runnable file is
# of mode 755, every other file 644. It first removes every earlier package
# for ARCH in BUILD, of any version, so that a failure leaves none. It
# refuses where configure found no Debian architecture, where
# SOURCE_DATE_EPOCH is no date that a tar header holds, where
# dpkg-parsechangelog cannot read the changelog, and where a dynamically
# linked cross build's libraries are not installed for the target.
# Usage: deb.sh BUILD CONFIG DEB ARCH BUILD_ARCH STATIC CXX EPOCH CMAKE
set -eu

usage="usage: deb.sh BUILD CONFIG DEB ARCH BUILD_ARCH STATIC CXX EPOCH CMAKE"
build=${1:?$usage}
config=${2:?$usage}
deb=$build/${3:?$usage}
arch=${4?$usage}
build_arch=${5?$usage}
static=${6:?$usage}
cxx=${7:?$usage}
released=${8:?$usage}
cmake=${9:?$usage}
here=$(dirname "$0")
stage=$build/deb-stage
who=package
# shellcheck source=packaging/shared.sh
. "$here/shared.sh"

rm -f "$build/${3%%_*}"_*_"$arch".deb
need_arch "$arch" "then configure again"
# Dated as dpkg-buildpackage dates a package; a changelog that
# dpkg-parsechangelog cannot read is never packaged.
epoch=$(source_date_epoch) || exit 1
sh "$here/changelog-parses.sh" "$who"
[ -n "$epoch" ] || epoch=$released

# dpkg-shlibdeps finds a cross build's libraries only where they are
# installed as the target's own multiarch packages; the -cross packages of
# a cross toolchain exist on build machines only, and no package can
# depend on them.
if [ "$static" = OFF ] && [ "$arch" != "$build_arch" ]; then
	[ "$(dpkg-query --show --showformat='${db:Status-Status}\n' "libc6:$arch" "libstdc++6:$arch" 2>/dev/null)" = "installed
installed" ] ||
		refuse "a dynamically linked $arch package must depend on $arch's libc6 and libstdc++6, and they are not installed here for dpkg-shlibdeps to find. Either build statically (the default, without -DSEQUENCE_REPORT_STATIC=OFF), or install them as multiarch packages: dpkg --add-architecture $arch && apt-get update && apt-get install libc6:$arch libstdc++6:$arch"
fi

trap 'rm -rf "$stage" "$deb.part"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
"$cmake" --build "$build" --config "$config"
rm -rf "$stage"
for component in Unspecified deb; do
	DESTDIR=$stage "$cmake" --install "$build" --config "$config" --prefix /usr --strip \
		--component "$component" >/dev/null
done
mkdir "$stage/DEBIAN"
{
	cat "$build/deb-control"
	# As dpkg-gencontrol counts it: a KiB or part of one for each file, one
	# for each directory.
	find "$stage/usr" -printf '%y %s\n' |
		awk '{ n += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print "Installed-Size: " n }'
	if [ "$static" = ON ]; then
		# A static program carries the C library that it was linked with:
		# Debian Policy asks its package to name that library's source.
		why="cannot tell which package's C library is in the static program, which Built-Using must name:"
		libc=$("$cxx" -print-file-name=libc.a)
		case $libc in /*) ;; *) refuse "$why $cxx finds no libc.a" ;; esac
		libc=$(realpath "$libc")
		owner=$(dpkg-query --search "$libc" 2>&1) || refuse "$why no package owns $libc: $owner"
		built_using=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' "${owner%%: *}") ||
			refuse "$why dpkg-query cannot show the source of ${owner%%: *}"
		echo "Built-Using: $built_using"
	else
		# dpkg-shlibdeps reads the source package's debian/control, which
		# this package has none of but an empty one.
		mkdir -p "$stage.shlibdeps/debian"
		: >"$stage.shlibdeps/debian/control"
		depends=$(cd "$stage.shlibdeps" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O -e "$stage/usr/bin/sequence-report") ||
			refuse "dpkg-shlibdeps cannot tell what the program depends on"
		rm -rf "$stage.shlibdeps"
		echo "Depends: ${depends#shlibs:Depends=}"
	fi
} >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
chmod -R u=rwX,go=rX "$stage"
find "$stage" -exec touch -h -d "@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group --build "$stage" "$deb.part" >/dev/null ||
	refuse "dpkg-deb --build failed"
chmod 644 "$deb.part"
mv "$deb.part" "$deb"
echo "$who: $deb"
