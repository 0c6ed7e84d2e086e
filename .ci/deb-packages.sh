#!/bin/bash
# The Debian package, statically and dynamically linked, made with the
# README's lines and checked as Debian's own tools would: its bytes the same
# under reprotest's variations, by hand, by another user and from sources
# of other dates; its dates, modes and fields; lintian's verdict; and each
# failure of the package target leaving no package. Leaves the static
# package as WORK/static.deb. Runs in a root (see in_root_only in
# common.sh), for the other user. Usage (as root): deb-packages.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
version=$(changelog_field Version)
user=$ci_user
work=${1:?usage: deb-packages.sh WORK}
unset SOURCE_DATE_EPOCH
rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
deb_name=sequence-report_${version}_$arch.deb
package_line='cmake --build build --target package'
readme_holds "$build_line" "$package_line"
released_epoch=$(changelog_field Timestamp)

# reprotest varies the user through sudo. Before 0.7.30 (Debian 12 has
# 0.7.23) it calls `sudo -h localhost`, which sudo refuses (Debian bug
# 1108550); there, the user is varied only by the build by hand as $user.
home=$(getent passwd "$user" | cut -d: -f6)
if dpkg --compare-versions "$(dpkg-query --show --showformat='${Version}' reprotest)" ge 0.7.30; then
	reprotest_vary=(--vary="user_group.available+=$user:$user,domain_host.use_sudo=1")
else
	reprotest_vary=(--vary=-user_group)
	echo "this reprotest cannot vary the user; only the build by hand as $user does"
	# Without sudo, it varies the host name in a new user namespace.
	unshare -r --uts true || fail "no user namespace can be made here, which reprotest needs to vary the host name"
fi

# check_dates DEB EPOCH: every member of DEB, in the ar archive and in its control
# and data archives, is dated EPOCH, to the second.
check_dates() {
	local when misdated part off=8 total header member mtime size
	when=$(TZ=UTC date -d "@$2" '+%F %T')
	misdated=
	for part in --ctrl-tarfile --fsys-tarfile; do
		misdated+=$(dpkg-deb "$part" "$1" | TZ=UTC tar --full-time -tvf - | awk -v when="$when" '$4 " " $5 != when')
	done
	# ar tv shows no seconds; each member's header holds them at bytes 16-27.
	total=$(stat -c %s "$1")
	while ((off < total)); do
		header=$(dd if="$1" bs=1 skip="$off" count=60 status=none)
		read -r member <<<"${header:0:16}"
		read -r mtime <<<"${header:16:12}"
		read -r size <<<"${header:48:10}"
		[ "$mtime" = "$2" ] || misdated+=$'\n'"ar member $member: $(TZ=UTC date -d "@$mtime" '+%F %T')"
		off=$((off + 60 + size + size % 2))
	done
	[ -z "$misdated" ] || fail "$1: members not dated $when:"$'\n'"$misdated"
	echo "$1: every member dated $when"
}

# build_lines OPTIONS...: the README's lines that make the package, with
# OPTIONS added to the first.
build_lines() {
	echo "cmake -S . -B build $* >/dev/null && cmake --build build >/dev/null && $package_line >/dev/null"
}

# package KIND LINES: makes the package with LINES, under reprotest, then
# twice more by hand, the second time under umask 027, and once more as
# $user under umask 077, in a copy of the sources in $work/KIND; checks that
# all give the same bytes and that it is the one package made, and leaves it
# as $work/KIND.deb.
package() {
	local kind=$1 lines=$2 src=$work/$1 deb theirs found
	mkdir -p "$src"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$src"
	echo "-- $kind: reprotest '$lines'"
	reprotest --verbose --min-cpus=2 "${reprotest_vary[@]}" --store-dir="$work/$kind-reprotest" \
		-s "$src" "$lines" "build/$deb_name" >"$work/$kind-reprotest.log" 2>&1 ||
		{ cat "$work/$kind-reprotest.log" >&2; fail "$kind: reprotest found differences, or failed"; }
	sed -n 's/^INFO:reprotest:build "experiment-1": /the second build: /p; s/^INFO:reprotest.build:FAKETIME variation: /  clock: /p' \
		"$work/$kind-reprotest.log"
	deb=$work/$kind-reprotest/control/source-root/build/$deb_name
	(cd "$src" && sh -euc "$lines" && cp "build/$deb_name" "$work/first.deb" && sleep 1 &&
		umask 027 && sh -euc "$package_line" >/dev/null)
	{ cmp "$deb" "$work/first.deb" && cmp "$deb" "$src/build/$deb_name"; } ||
		fail "$kind: the README's lines, run again, gave other bytes than reprotest's"
	echo "the README's lines, run twice more, the second time under umask 027: the same bytes"
	theirs="$home/by hand/$kind"
	rm -rf "$theirs"
	mkdir -p "$theirs"
	cp -R "$src/." "$theirs"
	rm -rf "$theirs/build"
	chown -R "$user:" "$home/by hand"
	runuser -u "$user" -- sh -euc "cd \"\$1\" && umask 077 && $lines" sh "$theirs"
	cmp "$deb" "$theirs/build/$deb_name" || fail "$kind: built by $user under umask 077, the package differs"
	[ "$(stat -c %a "$theirs/build/$deb_name")" = 644 ] ||
		fail "$kind: built under umask 077, the package is of mode $(stat -c %a "$theirs/build/$deb_name")"
	rm -rf "$home/by hand"
	echo "built again by $user under umask 077: the same bytes, of mode 644"
	found=$(find "$src/build" -maxdepth 1 -name '*.deb')
	[ "$found" = "$src/build/$deb_name" ] || fail "$kind: expected just $deb_name, found: ${found:-nothing}"
	cp "$deb" "$work/$kind.deb"
}

# check_deb DEB: the package's dates, fields, contents and modes, then its
# program, Built-Using and lintian (check_package, in common.sh).
check_deb() {
	local deb=$1 wrong_modes
	check_dates "$deb" "$released_epoch"
	dpkg-deb --field "$deb"
	dpkg-deb --contents "$deb"
	wrong_modes=$(dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | awk '$1 !~ /^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x)$/')
	[ -z "$wrong_modes" ] || fail "$deb: members not of mode 755 or 644:"$'\n'"$wrong_modes"
	check_package "$deb" libc6-dev
}

# package_in_copy KIND LINES WHAT EDIT: LINES once more, in a copy of $work/KIND named
# for WHAT, with EDIT run in it first; prints the path of the package.
package_in_copy() {
	local copy=$work/$1-$3
	rm -rf "$copy"
	cp -R "$work/$1" "$copy"
	rm -rf "$copy/build"
	(cd "$copy" && sh -euc "$4" && sh -euc "$2") >&2
	echo "$copy/build/$deb_name"
}

# package_refused DIR WHY PATH SETTINGS...: the package line, run in DIR, where it
# has made the package, with PATH first on PATH and with SETTINGS in the
# environment, fails and says WHY, and leaves no package under its name.
package_refused() {
	local dir=$1 why=$2 path=$3 output shown
	shift 3
	[ -f "$dir/build/$deb_name" ] || fail "$dir: no package to begin with"
	if output=$(cd "$dir" && env PATH="$path:$PATH" "$@" sh -euc "$package_line" 2>&1); then
		fail "$dir: the package target succeeded where it should say: $why"
	fi
	# CMake folds its messages over lines.
	[[ $(tr -s ' \n' '  ' <<<"$output") == *"$why"* ]] ||
		{ echo "$output"; fail "$dir: the package target did not say: $why"; }
	shown=$(grep -A3 -E '^CMake Error|^changelog-parses|^package: |error:' <<<"$output")
	sed -n '/^ *$/q; p' <<<"$shown"
	[ ! -e "$dir/build/$deb_name" ] || fail "$dir: the package target failed, but left $deb_name"
}

# remade DIR: the package line, run in DIR, makes the package again.
remade() { (cd "$1" && sh -euc "$package_line" >/dev/null); }

static_lines=$(build_lines)
package static "$static_lines"
static=$work/static.deb
check_deb "$static"

# Dated by the entry, to the second, whatever the dates of the files packed
# and of the build.
old_files=$(package_in_copy static "$static_lines" old-files "find . -exec touch -h -d '2020-01-01 00:00:00' {} +")
check_dates "$old_files" "$released_epoch"
cmp "$static" "$old_files" || fail "static: sources whose files are dated 2020 gave other bytes"
echo "sources whose files are dated 2020: the same bytes"
later='Tue, 01 Jan 2030 20:00:00 -0500'
later_entry=$(package_in_copy static "$static_lines" later-entry "sed -i '0,/^ -- /s/>  .*/>  $later/' packaging/changelog")
check_dates "$later_entry" "$(date -d "$later" +%s)"

# SOURCE_DATE_EPOCH, where it is set, dates the package instead; empty, it
# counts as unset.
(cd "$work/static" && SOURCE_DATE_EPOCH=1000000000 sh -euc "$package_line" >/dev/null)
check_dates "$work/static/build/$deb_name" 1000000000
echo "with SOURCE_DATE_EPOCH set: dated by it"
(cd "$work/static" && SOURCE_DATE_EPOCH='' sh -euc "$package_line" >/dev/null)
cmp "$static" "$work/static/build/$deb_name" || fail "static: with SOURCE_DATE_EPOCH empty, other bytes than with it unset"
echo "with SOURCE_DATE_EPOCH empty: the same bytes as with it unset"

# Each failure leaves no package under its name, where one was before.
mkdir -p "$work/broken"
printf '#!/bin/sh\necho "dpkg-query: cannot read its database" >&2\nexit 2\n' >"$work/broken/dpkg-query"
mkdir -p "$work/broken-dpkg-deb"
# shellcheck disable=SC2016 # for the wrapper's own shell
printf '#!/bin/sh\nfor a; do [ "$a" != --build ] || { echo "dpkg-deb: --build fails" >&2; exit 2; }; done\nexec /usr/bin/dpkg-deb "$@"\n' \
	>"$work/broken-dpkg-deb/dpkg-deb"
chmod +x "$work"/broken*/*
for value in abc 2023-11-14 ' 1000000000'; do
	package_refused "$work/static" "SOURCE_DATE_EPOCH is '$value', which is not a whole number of seconds" \
		/nonexistent SOURCE_DATE_EPOCH="$value"
	remade "$work/static"
done
package_refused "$work/static" "SOURCE_DATE_EPOCH is '99999999999', later than 8589934591" \
	/nonexistent SOURCE_DATE_EPOCH=99999999999
remade "$work/static"
package_in_copy static "$static_lines" bad-entry true >/dev/null
bad_entry=$work/static-bad-entry
for epoch in '' 1000000000; do
	cp "$work/static/packaging/changelog" "$bad_entry/packaging/changelog"
	remade "$bad_entry"
	sed -i '3s/^  //' "$bad_entry/packaging/changelog"
	package_refused "$bad_entry" "(l3): badly formatted heading line" /nonexistent SOURCE_DATE_EPOCH="$epoch"
done
cp "$work/static/main.cpp" "$work/main.cpp"
echo 'not C++' >>"$work/static/main.cpp"
package_refused "$work/static" "error:" /nonexistent
cp "$work/main.cpp" "$work/static/main.cpp"
remade "$work/static"
package_refused "$work/static" "which Built-Using must name: no package owns" "$work/broken"
remade "$work/static"
package_refused "$work/static" "package: dpkg-deb --build failed" "$work/broken-dpkg-deb"
remade "$work/static"
echo "each failure above left no $deb_name"

dynamic_lines=$(build_lines -DSEQUENCE_REPORT_STATIC=OFF)
package dynamic "$dynamic_lines"
check_deb "$work/dynamic.deb"
