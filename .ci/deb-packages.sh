#!/bin/bash
# Makes the Debian package, statically and dynamically linked, and checks it
# as Debian's own tools would:
# - lintian at its widest (-E -I --pedantic) shows no tag at all, the one
#   explained override aside;
# - the static package names the C library's source in Built-Using, the
#   dynamic one does not and depends on the libraries it links instead;
# - the program has no .comment, and the dynamic one binds at start-up;
# - a second build that differs as reprotest varies one (another user, umask
#   002, a deeper path with a space, locale, time zone, parallel jobs) gives
#   the same bytes, with the same SOURCE_DATE_EPOCH.
# Then installs the static package with apt, runs it, benchmarks it briefly and
# purges it. Usage (as root): deb-packages.sh USER WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
user=$1
work=$2
# Dated by the latest commit, so that two builds of it compare byte for byte.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
mkdir -p "$work"
arch=$(dpkg --print-architecture)

# The second build's copy of the sources, owned by the user.
home=$(getent passwd "$user" | cut -d: -f6)
deep="$home/a deeper/path"
rm -rf "$home/a deeper"
mkdir -p "$deep"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$deep"
chown -R "$user:" "$home/a deeper"

# SCRIPT is run with sh -eu from the sources, with the build directory as $1
# and the configure options after it; it makes the one package there.
# shellcheck disable=SC2016 # expanded by the sh that runs it
script='dir=$1; shift; rm -rf "$dir"
cmake -S . -B "$dir" "$@" >/dev/null
cmake --build "$dir" -j "$JOBS" --target package >"$dir.log" 2>&1 || { cat "$dir.log" >&2; exit 1; }'

# package KIND OPTIONS...: makes the package twice, as root with umask 022,
# the C locale, UTC and one job, and as the user otherwise; checks that each
# makes just NAME_VERSION_ARCH.deb and that the two are the same bytes.
package() {
	kind=$1
	shift
	first=$PWD/build-package/$kind
	second="$deep/build $kind"
	mkdir -p build-package
	(umask 022 && env -i PATH=/usr/bin:/bin HOME=/root LC_ALL=C TZ=UTC JOBS=1 \
		SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" sh -euc "$script" sh "$first" "$@")
	runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C.UTF-8 LANG=C.UTF-8 \
		TZ=JST-9 JOBS="$(nproc)" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" \
		sh -euc "umask 002; cd \"\$0\"; $script" "$deep" "$second" "$@"
	for dir in "$first" "$second"; do
		found=$(find "$dir" -maxdepth 1 -name '*.deb')
		[ "$found" = "$dir/sequence-report_${version}_$arch.deb" ] ||
			fail "expected just sequence-report_${version}_$arch.deb in $dir, found: ${found:-nothing}"
	done
	deb=$first/sequence-report_${version}_$arch.deb
	cmp "$deb" "$second/sequence-report_${version}_$arch.deb" ||
		fail "$kind: the second build, by another user, umask, path, locale, time zone and -j, differs"
	echo "-- $kind: $deb"
	echo "reproducible: built again by $user, umask 002, in '$second', C.UTF-8, JST-9, -j$(nproc): the same bytes"
	dpkg-deb --field "$deb"
	dpkg-deb --contents "$deb"
	rm -rf "${work:?}/$kind"
	dpkg-deb --extract "$deb" "$work/$kind"
	program=$work/$kind/usr/bin/sequence-report
	[ "$("$program")" = "$line" ] || fail "$kind: the packaged program does not print the line"
	if readelf -SW "$program" | grep -q '\.comment'; then
		fail "$kind: the packaged program still has a .comment section"
	fi
}

# lint: lintian at its widest on the last package made.
lint() {
	out=$(lintian -E -I --pedantic --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges' || true)
	[ -z "$out" ] || echo "$out"
	# N: and O: lines are the override's reason and the override itself.
	tags=$(echo "$out" | grep -v '^[NO]: ' || true)
	[ -z "$tags" ] || fail "$kind: lintian shows tags beyond the explained override"
	echo "lintian -E -I --pedantic: no tag"
}

package static
built_using=$(dpkg-deb --field "$deb" Built-Using)
libc=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' libc6-dev)
[ "$built_using" = "$libc" ] || fail "static: Built-Using is '$built_using', not '$libc'"
dpkg-deb --contents "$deb" | grep -q ' \./usr/share/lintian/overrides/sequence-report$' ||
	fail "static: no lintian override"
lint
static=$deb

package dynamic -DSEQUENCE_REPORT_STATIC=OFF
[ -z "$(dpkg-deb --field "$deb" Built-Using)" ] || fail "dynamic: Built-Using declared"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6; do
	case ", $depends" in *", $lib "*) ;; *) fail "dynamic: Depends '$depends' lacks $lib" ;; esac
done
! dpkg-deb --contents "$deb" | grep -q lintian || fail "dynamic: ships a lintian override"
readelf -dW "$program" | grep -q 'Flags:.*NOW' || fail "dynamic: the program does not bind now"
readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "dynamic: the program has no RELRO segment"
lint
echo "Built-Using: '$built_using' on the static package only; no .comment; the dynamic program binds now"

echo "-- install $static"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$static"
[ "$(/usr/bin/sequence-report)" = "$line" ]
[ "$(env -u MANPATH man -w sequence-report)" = /usr/share/man/man1/sequence-report.1.gz ]
env -u MANPATH whatis sequence-report
# Viewed as root, the page leaves a formatted copy in /var/cache/man.
env -u MANPATH MANPAGER=cat man sequence-report >/dev/null
dpkg-query --listfiles sequence-report >"$work/listed"

echo "-- benchmark, as a smoke run of the installed program (figures not checked)"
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
rm -rf "$home/a deeper"
echo "whatis forgets the page after the README's lines"
