#!/bin/sh
# Builds and checks the downloads of a release, as root, in the new root that
# packaging/release.sh makes for it, from the source tarball NAME.tar.gz in
# the working directory, into out/. For each TARGET (ARCH:TRIPLET:CPU:EMULATOR,
# as packaging/architectures gives them): the Debian package, its tests run
# where ARCH is the root's own; and NAME-linux-CPU.tar.gz, the static program
# with its page, licence and NEWS, as files alone dated EPOCH. Each archive's
# program must ask for no interpreter and no library, and print the line
# when run alone in an empty root (by EMULATOR, built static, for another
# ARCH); the root's own package must install and print the line, and every
# other one must resolve, in this Debian root with ARCH added.
# Usage: downloads.sh NAME EPOCH TARGET...
set -eu
# readelf's words, read below, are translated in other locales.
export LC_ALL=C.UTF-8
unset LANGUAGE
name=$1
epoch=$2
shift 2
export DEBIAN_FRONTEND=noninteractive
report='The #5 term in the sequence is 81'
native=$(dpkg --print-architecture)
fail() {
	echo "release: $*" >&2
	exit 1
}
install() { apt-get install -y -q --no-install-recommends "$@" >/dev/null; }

mkdir out source
tar -xzf "$name.tar.gz" -C source
echo "-- what the builds need"
foreign=
for target; do
	IFS=: read -r arch triplet cpu emulator <<EOF
$target
EOF
	if [ "$arch" = "$native" ]; then
		apt-get build-dep -y -q "./source/$name" >/dev/null
	else
		# The cross compiler, and the target's own C++ runtime (and C
		# library), whose symbols files dpkg-shlibdeps reads Depends from.
		install "crossbuild-essential-$arch" "libstdc++6:$arch"
		apt-get build-dep -y -q "-a$arch" -Pnocheck "./source/$name" >/dev/null
		foreign=yes
	fi
done
[ -z "$foreign" ] || install qemu-user-static

for target; do
	IFS=: read -r arch triplet cpu emulator <<EOF
$target
EOF
	echo "-- $arch"
	dir=work/$arch
	mkdir -p "$dir"
	tar -xzf "$name.tar.gz" -C "$dir"
	if [ "$arch" = "$native" ]; then
		(cd "$dir/$name" && dpkg-buildpackage -us -uc -b)
		cross=
	else
		(cd "$dir/$name" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b "-a$arch" -Pnocheck)
		cross="-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=$cpu"
	fi
	mv "$dir/sequence-report_"*"_$arch.deb" out/

	archive=$name-linux-$cpu
	# shellcheck disable=SC2086 # cross holds no blanks
	cmake -S "$dir/$name" -B "$dir/static" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DSEQUENCE_REPORT_STATIC=ON -DCMAKE_CXX_COMPILER="$triplet-g++" $cross
	cmake --build "$dir/static"
	cmake --install "$dir/static" --prefix "$dir/$archive" --strip
	cmake --install "$dir/static" --prefix "$dir/$archive" --component licence
	program=$dir/$archive/bin/sequence-report
	headers=$(readelf -lW "$program") || fail "$arch: readelf cannot read $program"
	dynamic=$(readelf -dW "$program") || fail "$arch: readelf cannot read $program"
	case $headers in *'Requesting program interpreter'*) fail "$arch: the standalone program asks for an interpreter: it is not static" ;; esac
	case $dynamic in *'(NEEDED)'*) fail "$arch: the standalone program needs a library: it is not static" ;; esac
	mkdir -p "$dir/empty/bin"
	cp "$program" "$dir/empty/bin/"
	if [ "$arch" = "$native" ]; then
		printed=$(chroot "$dir/empty" /bin/sequence-report) || fail "$arch: the standalone program failed in an empty root"
	else
		cp "/usr/bin/$emulator-static" "$dir/empty/emulator"
		printed=$(chroot "$dir/empty" /emulator /bin/sequence-report) || fail "$arch: the standalone program failed in an empty root"
	fi
	[ "$printed" = "$report" ] || fail "$arch: the standalone program printed '$printed' in an empty root"
	echo "checked: $archive: static, and alone in an empty root it prints the line"
	# Files alone, so that unpacked they change no directory that is there.
	(cd "$dir" && find "$archive" ! -type d | sort >files &&
		tar --format=gnu --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --mtime="@$epoch" \
			--no-recursion -T files -cf -) | gzip -9n >"out/$archive.tar.gz"
done

echo "-- the packages in this Debian root"
for deb in out/*.deb; do
	case $deb in
	*"_$native.deb")
		apt-get install -y -q "./$deb" >/dev/null || fail "${deb#out/} does not install"
		[ "$(sequence-report)" = "$report" ] || fail "${deb#out/}, installed, does not print the line"
		apt-get purge -y -q sequence-report >/dev/null
		echo "checked: ${deb#out/}: installs in Debian 12 and prints the line"
		;;
	*)
		apt-get install -y -q --simulate "./$deb" >/dev/null || fail "${deb#out/} does not resolve"
		echo "checked: ${deb#out/}: resolves in Debian 12"
		;;
	esac
done
