#!/bin/bash
# Makes the Debian package, statically and dynamically linked, with the
# README's lines and no SOURCE_DATE_EPOCH, and checks it as Debian's own tools
# would:
# - reprotest builds it again with every variation it can run here and finds
#   the same bytes, and so does a second run of the same lines;
# - every member is dated by the changelog's latest entry, or by
#   SOURCE_DATE_EPOCH where that is set;
# - lintian at its widest (-E -I --pedantic) shows no tag at all, the one
#   explained override aside;
# - the static package names the C library's source in Built-Using, the
#   dynamic one does not and depends on the libraries it links instead;
# - the program has no .comment, its GOT lies inside GNU_RELRO, and the
#   dynamic one binds at start-up.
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
fi

# dated DEB WHEN: every member of DEB, in the ar archive and in its data, is
# dated WHEN, given as date -d takes it.
dated() {
	local tar_date ar_date odd
	tar_date=$(TZ=UTC date -d "$2" '+%F %H:%M')
	ar_date=$(TZ=UTC LC_ALL=C date -d "$2" '+%b %-d %H:%M %Y')
	odd=$(TZ=UTC dpkg-deb --contents "$1" | awk -v when="$tar_date" '$4 " " $5 != when')
	odd+=$(TZ=UTC LC_ALL=C ar tv "$1" | awk -v when="$ar_date" '$4 " " $5 " " $6 " " $7 != when')
	[ -z "$odd" ] || fail "$1: members not dated $2:"$'\n'"$odd"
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
	grep -x 'Reproduction successful' "$work/$kind-reprotest.log"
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
	dated "$deb" "$released"
	echo "dated by the changelog: $released"
	dpkg-deb --field "$deb"
	contents=$(dpkg-deb --contents "$deb")
	echo "$contents"
	dpkg-deb --extract "$deb" "$work/$kind-files"
	program=$work/$kind-files/usr/bin/sequence-report
	[ "$("$program")" = "$line" ] || fail "$kind: the packaged program does not print the line"
	[[ $(readelf -SW "$program") != *.comment* ]] || fail "$kind: the packaged program still has a .comment section"
	got_sealed "$program"
}

# lint MODE: lintian at its widest on the last package made, linked MODE.
# Only the override's reason (N:) and the override itself (O:) may show. For a
# static PIE, lintian up to 2.122 says shared-library-lacks-prerequisites and
# later ones statically-linked-binary; the override names both, so one more
# line is accepted: the unused-override of whichever name this lintian did
# not use, and only that.
lint() {
	local out tags used other
	out=$(lintian -E -I --pedantic --show-overrides "$deb" 2>&1) || true
	out=$(grep -v '^running with root privileges' <<<"$out") || true
	[ -z "$out" ] || echo "$out"
	tags=$(grep -v '^[NO]: ' <<<"$out") || true
	if [ "$1" = static-pie ]; then
		used=$(sed -n 's|^O: sequence-report: \([a-z-]*\) \[usr/bin/sequence-report\]$|\1|p' <<<"$out")
		case $used in
		shared-library-lacks-prerequisites) other=statically-linked-binary ;;
		statically-linked-binary) other=shared-library-lacks-prerequisites ;;
		*) fail "static-pie: lintian used neither name of the override, but '$used'" ;;
		esac
		tags=$(grep -vxE "I: sequence-report: unused-override $other \[usr/bin/sequence-report\]( \[usr/share/lintian/overrides/sequence-report:[0-9]+\])?" <<<"$tags") || true
		echo "lintian $(lintian --version | sed 's/^Lintian v//') says $used; the unused-override of $other is accepted"
	fi
	[ -z "$tags" ] || fail "lintian shows tags beyond the explained override"
	if [ "$1" != dynamic ] && ! grep -q '^N: ' <<<"$out"; then
		fail "lintian shows the override without its reason"
	fi
	echo "lintian -E -I --pedantic: no tag"
}

package static
built_using=$(dpkg-deb --field "$deb" Built-Using)
libc=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' libc6-dev)
[ "$built_using" = "$libc" ] || fail "static: Built-Using is '$built_using', not '$libc'"
grep -q ' \./usr/share/lintian/overrides/sequence-report$' <<<"$contents" || fail "static: no lintian override"
if [[ $(readelf -hW "$program") =~ Type:\ +DYN ]]; then lint static-pie; else lint static; fi
static=$deb
floor=$src/build/startup-floor

# SOURCE_DATE_EPOCH, where it is set, dates the package instead.
(cd "$src" && SOURCE_DATE_EPOCH=1000000000 sh -euc "$package_line" >/dev/null)
dated "$src/build/$name" @1000000000
echo "with SOURCE_DATE_EPOCH set: dated by it"

package dynamic -DSEQUENCE_REPORT_STATIC=OFF
[ -z "$(dpkg-deb --field "$deb" Built-Using)" ] || fail "dynamic: Built-Using declared"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6; do
	case ", $depends" in *", $lib "*) ;; *) fail "dynamic: Depends '$depends' lacks $lib" ;; esac
done
[[ $contents != *lintian* ]] || fail "dynamic: ships a lintian override"
grep -q 'Flags:.*NOW' <<<"$(readelf -dW "$program")" || fail "dynamic: the program does not bind now"
lint dynamic
echo "Built-Using: '$built_using' on the static package only; no .comment; the GOT sealed; the dynamic program binds now"

echo "-- install $static"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$static"
[ "$(/usr/bin/sequence-report)" = "$line" ]
[ "$(env -u MANPATH man -w sequence-report)" = /usr/share/man/man1/sequence-report.1.gz ]
env -u MANPATH whatis sequence-report
# Viewed as root, the page leaves a formatted copy in /var/cache/man.
env -u MANPATH MANPAGER=cat man sequence-report >/dev/null
dpkg-query --listfiles sequence-report >"$work/listed"

echo "-- benchmark, as a smoke run of the installed program (figures not checked)"
RUNS=50 bench/startup.sh /usr/bin/sequence-report "$floor"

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
