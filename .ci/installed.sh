#!/bin/bash
# Installs DEB, a package of the program, and checks it installed:
# - piuparts installs it in a new root of its own, from the base that
#   new-root.sh kept, purges it, and finds nothing of it left and nothing
#   else changed;
# - here, the README's apt line installs it, the program prints the line,
#   man -w and whatis find its page, viewed as root the page leaves a
#   formatted copy, and the benchmark runs it briefly; once purged, the
#   README's lines make whatis forget the page;
# - autopkgtest installs it here again and runs the tests of the installed
#   package that debian/tests/control names.
# Runs in a root (see in_root_only in common.sh), which it leaves with the
# package installed. Usage (as root): installed.sh WORK DEB
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
in_root_only
work=${1:?usage: installed.sh WORK DEB}
deb=${2:?usage: installed.sh WORK DEB}
rm -rf "$work"
mkdir -p "$work"
export DEBIAN_FRONTEND=noninteractive
arch=$(dpkg --print-architecture)
[ "$(dpkg-deb --field "$deb" Package Architecture)" = "Package: sequence-report"$'\n'"Architecture: $arch" ] ||
	fail "$deb is not sequence-report for $arch"

echo "-- piuparts"
# shellcheck disable=SC2016 # apt's own placeholders
read -r mirror suite <<<"$(debian_archive '$(REPO_URI) $(RELEASE)')"
options=()
if [[ $(apt-config dump Acquire::Check-Valid-Until) == *'"false";' ]]; then
	options+=(--no-check-valid-until)
fi
piuparts -d "$suite" -m "$mirror" -b "$root_base" "${options[@]}" "$deb" >"$work/piuparts.log" 2>&1 ||
	{ awk '/ ERROR: /{p=1; print; next} p && /^[[:blank:]]/{print; next} {p=0}' "$work/piuparts.log" >&2
		fail "piuparts failed on $deb"; }
grep 'PASS:' "$work/piuparts.log" | sed 's/^[0-9:.]* \+[0-9a-z]* *//'

echo "-- the README's apt line, as root"
# shellcheck disable=SC2016 # the README's line holds $(...) for the reader's shell
install_line='sudo apt install ../sequence-report_*_$(dpkg --print-architecture).deb'
readme_holds "$install_line"
mkdir -p "$work/checkout"
cp "$deb" "$work/sequence-report_$(dpkg-deb --field "$deb" Version)_$arch.deb"
(cd "$work/checkout" && eval "${install_line#sudo }" </dev/null >"$work/apt.log") ||
	{ cat "$work/apt.log" >&2; fail "the README's apt line failed"; }
[ "$(/usr/bin/sequence-report)" = "$line" ] || fail "the installed program does not print the line"
[ "$(env -u MANPATH man -w sequence-report)" = /usr/share/man/man1/sequence-report.1.gz ] ||
	fail "man -w does not find the installed page"
env -u MANPATH whatis sequence-report
# Viewed as root, the page leaves a formatted copy in /var/cache/man.
env -u MANPATH MANPAGER=cat man sequence-report >/dev/null
echo "-- benchmark, as a smoke run of the installed program, with no floor (figures not checked)"
RUNS=50 bench/startup.sh /usr/bin/sequence-report
apt-get purge -y -q sequence-report >"$work/purge.log" || { cat "$work/purge.log" >&2; fail "cannot purge"; }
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
echo "purged; whatis forgets the page after the README's lines"

echo "-- autopkgtest"
status=0
autopkgtest --output-dir "$work/autopkgtest" "$deb" . -- null >"$work/autopkgtest.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/autopkgtest.log" >&2; fail "autopkgtest failed, with status $status"; }
cat "$work/autopkgtest/summary"
