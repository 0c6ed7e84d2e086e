#!/bin/bash
# Makes the Debian package, statically and dynamically linked, with the
# README's lines and no SOURCE_DATE_EPOCH, and checks it as Debian's own tools
# would:
# - reprotest builds it again with every variation it can run here and finds
#   the same bytes, and so do a second run of the same lines and a copy of
#   the sources whose files are all dated 2020;
# - every member, of the ar archive and of its control and data, is dated to
#   the second by the changelog's latest entry, also where the files are
#   older than it and where it is later than the build, or by
#   SOURCE_DATE_EPOCH where that is set;
# - lintian at its widest (-E -I --pedantic) exits 0 and shows no tag at all,
#   the one explained override aside;
# - the static package names the C library's source in Built-Using, the
#   dynamic one does not and depends on the libraries it links instead;
# - the program runs, its GOT lies inside GNU_RELRO, and a static PIE packs
#   its relative relocations.
# Then installs the static package with apt, runs it, benchmarks it briefly and
# purges it. Usage (as root): deb-packages.sh USER WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
user=$1
work=$2
unset SOURCE_DATE_EPOCH
rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
name=sequence-report_${version}_$arch.deb
package_line='cmake --build build --target package'
readme_holds "$build_line" "$package_line"
released=$(sed -n '/^ -- /{s/^ -- .*>  //p;q;}' packaging/changelog)
released_epoch=$(date -d "$released" +%s)

# reprotest varies the user through sudo. Before 0.7.30 (Debian 12 has
# 0.7.23) it calls `sudo -h localhost`, which sudo refuses (Debian bug
# 1108550); there, the user is varied by hand, in one more build as another
# user under umask 002.
reprotest_vary=()
home=$(getent passwd "$user" | cut -d: -f6)
by_hand=
if dpkg --compare-versions "$(dpkg-query --show --showformat='${Version}' reprotest)" ge 0.7.30; then
	reprotest_vary=(--vary="user_group.available+=$user:$user,domain_host.use_sudo=1")
else
	reprotest_vary=(--vary=-user_group)
	by_hand=1
	echo "this reprotest cannot vary the user; $user builds once more by hand"
	# Without sudo, it varies the host name in a new user namespace, which the
	# kernel refuses inside a chroot.
	if ! unshare -r --uts true 2>/dev/null; then
		reprotest_vary+=(--vary=-domain_host)
		echo "no user namespace can be made here (a chroot), so this reprotest cannot vary the host name either"
	fi
fi

# dated DEB EPOCH: every member of DEB, in the ar archive and in its control
# and data archives, is dated EPOCH, to the second.
dated() {
	local when odd part off=8 total header name mtime size
	when=$(TZ=UTC date -d "@$2" '+%F %T')
	odd=
	for part in --ctrl-tarfile --fsys-tarfile; do
		odd+=$(dpkg-deb "$part" "$1" | TZ=UTC tar --full-time -tvf - | awk -v when="$when" '$4 " " $5 != when')
	done
	# ar tv shows no seconds; each member's header holds them at bytes 16-27.
	total=$(stat -c %s "$1")
	while ((off < total)); do
		header=$(dd if="$1" bs=1 skip="$off" count=60 status=none)
		read -r name <<<"${header:0:16}"
		read -r mtime <<<"${header:16:12}"
		read -r size <<<"${header:48:10}"
		[ "$mtime" = "$2" ] || odd+=$'\n'"ar member $name: $(TZ=UTC date -d "@$mtime" '+%F %T')"
		off=$((off + 60 + size + size % 2))
	done
	[ -z "$odd" ] || fail "$1: members not dated $when:"$'\n'"$odd"
	echo "$1: every member dated $when"
}

# package KIND OPTIONS...: makes the package with the README's lines, the
# OPTIONS added to the first, under reprotest and then twice more by hand, in
# a copy of the sources in $work/KIND; $deb is then the package.
package() {
	kind=$1
	shift
	src=$work/$kind
	mkdir -p "$src"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$src"
	build="cmake -S . -B build $* >/dev/null && cmake --build build >/dev/null && $package_line >/dev/null"
	echo "-- $kind: reprotest '$build'"
	reprotest --verbose --min-cpus=2 "${reprotest_vary[@]}" --store-dir="$work/$kind-reprotest" \
		-s "$src" "$build" "build/$name" >"$work/$kind-reprotest.log" 2>&1 ||
		{ cat "$work/$kind-reprotest.log" >&2; fail "$kind: reprotest found differences, or failed"; }
	sed -n 's/^INFO:reprotest:build "experiment-1": /the second build: /p; s/^INFO:reprotest.build:FAKETIME variation: /  clock: /p' \
		"$work/$kind-reprotest.log"
	deb=$work/$kind-reprotest/control/source-root/build/$name
	(cd "$src" && sh -euc "$build" && cp "build/$name" "$work/first.deb" && sleep 1 && sh -euc "$package_line" >/dev/null)
	{ cmp "$deb" "$work/first.deb" && cmp "$deb" "$src/build/$name"; } ||
		fail "$kind: the README's lines, run again, gave other bytes than reprotest's"
	echo "the README's lines, run twice more: the same bytes"
	if [ -n "$by_hand" ]; then
		theirs="$home/by hand/$kind"
		rm -rf "$theirs"
		mkdir -p "$theirs"
		cp -R "$src/." "$theirs"
		rm -rf "$theirs/build"
		chown -R "$user:" "$home/by hand"
		runuser -u "$user" -- sh -euc "cd \"\$1\" && umask 002 && $build" sh "$theirs"
		cmp "$deb" "$theirs/build/$name" || fail "$kind: built by $user, the package differs"
		rm -rf "$home/by hand"
		echo "built again by $user under umask 002: the same bytes"
	fi
	found=$(find "$src/build" -maxdepth 1 -name '*.deb')
	[ "$found" = "$src/build/$name" ] || fail "$kind: expected just $name, found: ${found:-nothing}"
	dated "$deb" "$released_epoch"
	dpkg-deb --field "$deb"
	contents=$(dpkg-deb --contents "$deb")
	echo "$contents"
	dpkg-deb --extract "$deb" "$work/$kind-files"
	program=$work/$kind-files/usr/bin/sequence-report
	[ "$("$program")" = "$line" ] || fail "$kind: the packaged program does not print the line"
	got_sealed "$program"
	mode=$(link_mode "$program")
	[ "$mode" != static-pie ] || relr_packed "$program"
	lint "$deb" "$mode"
}

# again KIND WHAT EDIT: the README's lines as package ran them last, once more,
# in a copy of $work/KIND, named for WHAT, with EDIT run in it first; $again is
# then the package.
again() {
	local copy=$work/$1-$2
	rm -rf "$copy"
	cp -R "$work/$1" "$copy"
	rm -rf "$copy/build"
	(cd "$copy" && sh -euc "$3" && sh -euc "$build")
	again=$copy/build/$name
}

package static
built_using=$(dpkg-deb --field "$deb" Built-Using)
libc=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' libc6-dev)
[ "$built_using" = "$libc" ] || fail "static: Built-Using is '$built_using', not '$libc'"
grep -q ' \./usr/share/lintian/overrides/sequence-report$' <<<"$contents" || fail "static: no lintian override"
static=$deb

# Dated by the entry, to the second, whatever the dates of the files packed
# and of the build.
again static old-files "find . -exec touch -h -d '2020-01-01 00:00:00' {} +"
dated "$again" "$released_epoch"
cmp "$deb" "$again" || fail "static: sources whose files are dated 2020 gave other bytes"
echo "sources whose files are dated 2020: the same bytes"
later='Tue, 01 Jan 2030 20:00:00 -0500'
again static later-entry "sed -i '0,/^ -- /s/>  .*/>  $later/' packaging/changelog"
dated "$again" "$(date -d "$later" +%s)"

# SOURCE_DATE_EPOCH, where it is set, dates the package instead.
(cd "$src" && SOURCE_DATE_EPOCH=1000000000 sh -euc "$package_line" >/dev/null)
dated "$src/build/$name" 1000000000
echo "with SOURCE_DATE_EPOCH set: dated by it"

package dynamic -DSEQUENCE_REPORT_STATIC=OFF
[ -z "$(dpkg-deb --field "$deb" Built-Using)" ] || fail "dynamic: Built-Using declared"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6; do
	case ", $depends" in *", $lib "*) ;; *) fail "dynamic: Depends '$depends' lacks $lib" ;; esac
done
[[ $contents != *lintian* ]] || fail "dynamic: ships a lintian override"
echo "Built-Using: '$built_using' on the static package only"

echo "-- install $static"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$static"
[ "$(/usr/bin/sequence-report)" = "$line" ]
[ "$(env -u MANPATH man -w sequence-report)" = /usr/share/man/man1/sequence-report.1.gz ]
env -u MANPATH whatis sequence-report
# Viewed as root, the page leaves a formatted copy in /var/cache/man.
env -u MANPATH MANPAGER=cat man sequence-report >/dev/null
dpkg-query --listfiles sequence-report >"$work/listed"

echo "-- benchmark, as a smoke run of the installed program, with no floor (figures not checked)"
RUNS=50 bench/startup.sh /usr/bin/sequence-report

echo "-- purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q sequence-report
left=0
while IFS= read -r path; do
	if [ -e "$path" ] && [ ! -d "$path" ]; then
		echo "ci: left behind after purge: $path" >&2
		left=1
	fi
done <"$work/listed"
[ ! -e /usr/share/doc/sequence-report ] || { echo "ci: left behind: /usr/share/doc/sequence-report" >&2; left=1; }
[ "$left" -eq 0 ]
echo "purged: none of the $(wc -l <"$work/listed") paths dpkg listed is left but shared directories"
# The README's lines that make whatis forget the page at once.
forget_lines=(
	'sudo rm -f /var/cache/man/cat1/sequence-report.1.gz'
	'sudo mandb -q'
)
readme_holds "${forget_lines[@]}"
for l in "${forget_lines[@]}"; do eval "${l#sudo }"; done
if env -u MANPATH whatis sequence-report; then
	fail "whatis still finds the page after the README's lines"
fi
echo "whatis forgets the page after the README's lines"
