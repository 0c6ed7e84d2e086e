# shellcheck shell=bash
# shellcheck disable=SC2034 # the scripts that source this file use these
# What the CI scripts share, sourced from the top of the sources by each
# that uses it.

# Every tool's output is read in one language, and every pattern and match
# means the same, whatever the caller's locale: apt matches its fields, and
# bash its ranges, by the locale's case rules, which are Turkish's in
# tr_TR, where I is not the capital of i. gettext reads LANGUAGE before
# LC_ALL in any locale but C, so that it goes too.
export LC_ALL=C.UTF-8
unset LANGUAGE

# The line the program prints, the README's two quick-start lines and its
# benchmark line.
line='The #5 term in the sequence is 81'
build_line='cmake -S . -B build >/dev/null && cmake --build build >/dev/null && ./build/sequence-report'
test_line='cmake -S . -B build-tests -DSEQUENCE_REPORT_TESTS=ON && cmake --build build-tests && ctest --test-dir build-tests --output-on-failure'
bench_line='cmake -S . -B build && cmake --build build --target sequence-report startup-floor && bench/startup.sh'

# The README's apt line and its line that installs what the package's build
# needs; what every step on the machine uses besides, and what each step
# there uses of its own, by name, the cross builds' cross compilers apart;
# what the steps in the roots use besides (where all but the cross builds
# run); and what makes and enters the roots (from util-linux 2.42 on,
# pivot_root is in util-linux-extra).
readme_apt='sudo apt-get install g++ cmake make dpkg-dev libgtest-dev groff-base man-db'
readme_build_dep='sudo apt-get build-dep ./'
base_packages=(git binutils)
declare -A step_packages=(
	[tests]="clang-tidy lintian"
	[faketime]=faketime
	[locales]=locales
	[clang]="clang clang-tidy"
	[reconfigure]=ninja-build
	[benchmark]="time valgrind"
	[shellcheck]=shellcheck
	[format]=clang-format
	[releasing]="devscripts debhelper build-essential"
	[cross]="debhelper build-essential lintian blhc file"
)
cross_packages=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user)
read -ra ci_packages <<<"${base_packages[*]} $(printf '%s\n' "${step_packages[@]}" | tr ' ' '\n' | sort -u | tr '\n' ' ')"
in_root_packages=(passwd reprotest disorderfs sudo build-essential piuparts autopkgtest)
root_making_packages=(mmdebstrap util-linux-extra)

# The new user in each root.
ci_user=sequence-report-ci
# A root that new-root.sh made holds this file, which names its suite,
root_marker=/etc/sequence-report-ci-root
# and this base, as mmdebstrap made it, for piuparts.
root_base=/var/cache/sequence-report-ci/base.tar.gz

# in_root_only: the start of each step that changes the system it runs on
# (installs, purges or removes a package, or adds a user): it stops unless
# it runs inside a throwaway root that new-root.sh made, as .ci/run runs it
# there, so that no such step changes a machine by mistake.
in_root_only() {
	[ -f "$root_marker" ] ||
		fail "this step changes the system it runs on, and runs only inside a throwaway root that .ci/new-root.sh made, as .ci/run runs it"
}

# own_git DIR: from here on, git reads no configuration but CI's own, in DIR,
# which becomes HOME too, so that its commits and tags are made alike
# whatever the caller's global or system configuration says (gpgSign among
# them), and nothing that git or its helpers write reaches the caller's home.
own_git() {
	mkdir -p "$1"
	export HOME=$1 GIT_CONFIG_GLOBAL=$1/.gitconfig GIT_CONFIG_NOSYSTEM=1
	unset GIT_CONFIG_PARAMETERS GIT_CONFIG_COUNT
	git config --global user.name CI
	git config --global user.email ci@example.org
}

# debian_archive FORMAT: the first Debian archive that this system's apt
# sources name, in apt-get indextargets' FORMAT.
debian_archive() {
	apt-get indextargets --format "$1" 'Label: Debian' 'Identifier: Packages' | sort -u | sed -n 1p
}

# changelog_field FIELD: the latest entry's FIELD (Version, Timestamp, ...), as
# dpkg-parsechangelog reads it; for the scripts that .ci/run starts once
# dpkg-dev is installed.
changelog_field() { dpkg-parsechangelog -l debian/changelog -S "$1"; }

fail() {
	echo "ci: $*" >&2
	exit 1
}

# readme_holds LINE...: fails unless README.md holds each LINE as it stands,
# indented or not, so that what CI runs is what the README tells a reader to
# run.
readme_holds() {
	local readme
	readme=$(sed 's/^[[:blank:]]*//' README.md)
	for l in "$@"; do
		grep -qxF -- "$l" <<<"$readme" ||
			fail "README.md no longer holds this line, which CI runs:"$'\n'"  $l"
	done
}

# check_got_in_relro PROGRAM: fails unless each .got and .got.plt of PROGRAM lies
# inside its GNU_RELRO segment, which start-up makes read-only once it has
# filled them in; prints where each lies.
check_got_in_relro() {
	local sections segments relro vaddr memsz start end line name addr size found=0
	sections=$(readelf -SW "$1")
	segments=$(readelf -lW "$1")
	relro=$(grep -m 1 '^ *GNU_RELRO ' <<<"$segments") || fail "$1: no GNU_RELRO segment"
	read -r _ _ vaddr _ _ memsz _ <<<"$relro"
	start=$((vaddr))
	end=$((vaddr + memsz))
	while IFS= read -r line; do
		[[ $line =~ \]\ +(\.got(\.plt)?)\ +[A-Z]+\ +([0-9a-f]+)\ +[0-9a-f]+\ +([0-9a-f]+)\  ]] || continue
		name=${BASH_REMATCH[1]}
		addr=$((16#${BASH_REMATCH[3]}))
		size=$((16#${BASH_REMATCH[4]}))
		found=$((found + 1))
		printf '%s: %s 0x%x-0x%x, GNU_RELRO 0x%x-0x%x\n' "$1" "$name" "$addr" "$((addr + size))" "$start" "$end"
		((start <= addr && addr + size <= end)) || fail "$1: $name lies outside GNU_RELRO, writable after start-up"
	done <<<"$sections"
	((found > 0)) || fail "$1: no .got or .got.plt section"
}

# logged LOG COMMAND...: runs COMMAND with its output in LOG; shows all of LOG
# if it fails, and its last three lines (ctest's summary) if not.
logged() {
	local log=$1
	shift
	"$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
	tail -n 3 "$log"
}

# link_mode PROGRAM: static, static-pie or dynamic, as PROGRAM is linked.
link_mode() { sh tests/link-mode.sh "$1"; }

# relr_packed PROGRAM: fails unless PROGRAM, a static PIE, carries its
# relative relocations packed, in .relr.dyn; prints its size.
relr_packed() {
	local relr
	relr=$(readelf -SW "$1" | sed -n 's/.*\] \.relr\.dyn \+RELR \+[0-9a-f]\+ [0-9a-f]\+ \([0-9a-f]\+\) .*/\1/p')
	[ -n "$relr" ] || fail "$1: a static PIE without .relr.dyn"
	echo "$1: .relr.dyn of $((16#$relr)) bytes"
}

# lint CHANGES MODE: lintian at its widest on the packages that CHANGES,
# dpkg-buildpackage's record of a build, lists, the program of which is
# linked MODE, as link_mode says. lintian is asked to fail on no tag, so
# that its status speaks only of whether it ran; which tags may show is
# decided here: only the override (O:) and its reason (N:). For a static
# PIE, lintian 2.122 (Debian 13) says shared-library-lacks-prerequisites and
# 2.143 (testing) statically-linked-binary; the override names both, so one
# more line is accepted: the unused-override of whichever name this lintian
# did not use.
lint() {
	local changes=$1 mode=$2 out status=0 tags used other
	out=$(lintian -E -I --pedantic --show-overrides --fail-on none "$changes" 2>&1) || status=$?
	out=$(sed '/^running with root privileges/d' <<<"$out")
	[ -z "$out" ] || echo "$out"
	[ "$status" -eq 0 ] || fail "$changes: lintian failed, with status $status"
	tags=$(sed '/^[NO]: /d' <<<"$out")
	if [ "$mode" = static-pie ]; then
		used=$(sed -n 's|^O: sequence-report: \([a-z-]*\) \[usr/bin/sequence-report\]$|\1|p' <<<"$out")
		case $used in
		shared-library-lacks-prerequisites) other=statically-linked-binary ;;
		statically-linked-binary) other=shared-library-lacks-prerequisites ;;
		*) fail "$changes: lintian used neither name of the static-PIE override, but '$used'" ;;
		esac
		tags=$(sed -E "/^I: sequence-report: unused-override $other \[usr\/bin\/sequence-report\]( \[usr\/share\/lintian\/overrides\/sequence-report:[0-9]+\])?$/d" <<<"$tags")
		echo "lintian $(lintian_version) says $used; the unused-override of $other is accepted"
	fi
	[ -z "$tags" ] || fail "$changes: lintian shows tags beyond the explained override"
	if [ "$mode" != dynamic ] && ! grep -q '^N: ' <<<"$out"; then
		fail "$changes: lintian shows the override without its reason"
	fi
	echo "$changes: lintian -E -I --pedantic: no tag"
}

# lintian_version: the version of lintian here, as in 2.116.3.
lintian_version() { lintian --version | sed 's/^Lintian v//'; }

# The files of the package and their modes, as dpkg-deb --contents shows
# them; a static program's package also ships lintian's override.
package_files='drwxr-xr-x ./
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
-rwxr-xr-x ./usr/bin/sequence-report
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/sequence-report/
-rw-r--r-- ./usr/share/doc/sequence-report/changelog.gz
-rw-r--r-- ./usr/share/doc/sequence-report/copyright
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/share/man/man1/sequence-report.1.gz'
override_files='drwxr-xr-x ./usr/share/lintian/
drwxr-xr-x ./usr/share/lintian/overrides/
-rw-r--r-- ./usr/share/lintian/overrides/sequence-report'

# check_package CHANGES BUILT_USING [EMULATOR...]: the package that CHANGES
# lists for its architecture holds the files and modes above, all owned by
# root, and its program prints the line (run through EMULATOR, where
# given), and its GOT lies inside GNU_RELRO. Linked statically, it packs its
# relative relocations if it is a static PIE, the package ships lintian's
# override, and Built-Using is BUILT_USING, the source of the C library that
# it was linked with; linked dynamically, the program is a PIE bound at
# start-up, and the package ships no override, names nothing in Built-Using
# and depends on libc6 and libstdc++6. Then lint, on all that CHANGES lists.
check_package() {
	local changes=$1 expected=$2 deb files program mode built_using depends listed wanted
	shift 2
	deb=${changes%.changes}.deb
	files=$deb-files
	rm -rf "$files"
	dpkg-deb --extract "$deb" "$files"
	program=$files/usr/bin/sequence-report
	[ "$("$@" "$program")" = "$line" ] || fail "$deb: the packaged program does not print the line"
	check_got_in_relro "$program"
	mode=$(link_mode "$program")
	built_using=$(dpkg-deb --field "$deb" Built-Using)
	listed=$(dpkg-deb --contents "$deb" | awk '$2 != "root/root" { print "not root'"'"'s: " $0; next } { print $1, $6 }' | sort -k 2)
	if [ "$mode" = dynamic ]; then
		[ -z "$built_using" ] || fail "$deb: linked dynamically, but Built-Using: $built_using"
		depends=$(dpkg-deb --field "$deb" Depends)
		for lib in libc6 libstdc++6; do
			case ", $depends" in *", $lib "*) ;; *) fail "$deb: Depends '$depends' lacks $lib" ;; esac
		done
		[[ $(readelf -hW "$program") =~ Type:\ +DYN ]] || fail "$deb: the packaged program is not a PIE"
		[[ $(readelf -dW "$program") =~ FLAGS_1[^$'\n']*NOW ]] || fail "$deb: the packaged program is not bound at start-up"
		wanted=$package_files
		echo "$deb: linked dynamically, a PIE bound at start-up; Depends: $depends; no Built-Using"
	else
		[ "$built_using" = "$expected" ] || fail "$deb: Built-Using is '$built_using', not '$expected'"
		wanted=$(sort -k 2 <<<"$package_files"$'\n'"$override_files")
		[ "$mode" != static-pie ] || relr_packed "$program"
		echo "$deb: linked $mode; Built-Using: $built_using"
	fi
	[ "$listed" = "$wanted" ] ||
		fail "$deb: not the files and modes of the package:"$'\n'"$(diff <(echo "$wanted") <(echo "$listed"))"
	echo "$deb: the files and modes of the package, all root's"
	lint "$changes" "$mode"
}

# glibc_of LIBC_DEV: Built-Using's entry for the glibc that the package
# LIBC_DEV holds: its source's, or, for a cross toolchain's repack, the one
# that its own Built-Using names.
glibc_of() {
	local entry
	entry=$(dpkg-query --show --showformat='${Built-Using}' "$1" | grep -o 'glibc (= [^)]*)') ||
		entry="glibc (= $(dpkg-query --show --showformat='${source:Version}' "$1"))"
	echo "$entry"
}

# blhc_judges LOG MODE: blhc --all finds nothing to say of the build log LOG,
# whose program is linked MODE. A program linked -static is position
# dependent by configure's choice (CMakeLists.txt says why), and so
# compiled without -fPIE, which blhc is told to let pass there alone.
blhc_judges() {
	local findings ignore=()
	[ "$2" != static ] || ignore=(--ignore-flag -fPIE)
	if ! findings=$(blhc --all "${ignore[@]}" "$1" 2>&1) || [ -n "$findings" ]; then
		fail "blhc --all finds fault with the build log $1:"$'\n'"$findings"
	fi
	echo "blhc --all${ignore[*]:+ ${ignore[*]}}: nothing to say of the build"
}
