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
# benchmark lines.
line='The #5 term in the sequence is 81'
build_line='cmake -S . -B build >/dev/null && cmake --build build >/dev/null && ./build/sequence-report'
test_line='cmake -S . -B build-tests -DSEQUENCE_REPORT_TESTS=ON && cmake --build build-tests && ctest --test-dir build-tests --output-on-failure'
bench_line='cmake -S . -B build && cmake --build build --target sequence-report startup-floor && bench/startup.sh'
bench_dynamic_line='cmake -S . -B build-dynamic -DSEQUENCE_REPORT_STATIC=OFF && cmake --build build-dynamic --target sequence-report startup-floor && bench/startup.sh build-dynamic/sequence-report'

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
	[releasing]="devscripts libdistro-info-perl debhelper build-essential"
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

# copy_sources DIR: the tracked files, as they stand, in DIR, which it makes.
# A package built in DIR leaves its files in DIR's parent, which should be
# a directory of the caller's own.
copy_sources() {
	mkdir -p "$1"
	git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$1"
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

# lint CHANGES: lintian at its widest on all that CHANGES, dpkg-buildpackage's
# record of a build, lists. lintian is asked to fail on no tag, so that its
# status speaks only of whether it ran; which tags may show is decided
# here: none but those of lintian_known, each of which README.md's section
# For distributions explains.
lint() {
	local changes=$1 out status=0 tags
	out=$(lintian -E -I --pedantic --display-experimental --show-overrides --fail-on none "$changes" 2>&1) || status=$?
	out=$(sed '/^running with root privileges/d' <<<"$out")
	[ -z "$out" ] || echo "$out"
	[ "$status" -eq 0 ] || fail "$changes: lintian failed, with status $status"
	tags=$(grep -vxE "$lintian_known" <<<"$out" || :)
	[ -z "$tags" ] || fail "$changes: lintian shows tags that README.md does not explain:"$'\n'"$tags"
	echo "$changes: lintian -E -I --pedantic --display-experimental: no tag$([ -z "$out" ] || echo " but those README.md explains")"
}
# The tags that lintian shows of the source package on some release, none
# of them on all: a Standards-Version newer than an older lintian knows; and,
# on testing, what Debian 12's tools need, which testing's no longer do.
# shellcheck disable=SC2016 # a regular expression
lintian_known='W: sequence-report source: newer-standards-version [0-9.]+ \(current is [0-9.]+\)|P: sequence-report source: (package-uses-old-debhelper-compat-version 13|redundant-priority-optional-field \[debian/control:[0-9]+\]|redundant-rules-requires-root-no-field \[debian/control:[0-9]+\])'

# lintian_version: the version of lintian here, as in 2.116.3.
lintian_version() { lintian --version | sed 's/^Lintian v//'; }

# The files of the package and their modes, as dpkg-deb --contents shows
# them.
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

# check_package CHANGES ARCH [EMULATOR...]: the package for ARCH that
# CHANGES lists holds the files and modes above, all owned by root, dated
# by the changelog entry; its program prints the line (run through
# EMULATOR, where given), is linked dynamically, as a PIE bound at start-up
# with its GOT inside GNU_RELRO, and hardening-check passes it; the package
# depends on ARCH's own libc6 and libstdc++6, names nothing in Built-Using,
# and ships no lintian override. Then lint, on all that CHANGES lists.
check_package() {
	local changes=$1 arch=$2 deb files program built_using depends listed dates help skip=()
	shift 2
	deb=${changes%_*.changes}_$arch.deb
	files=$deb-files
	rm -rf "$files"
	dpkg-deb --extract "$deb" "$files"
	program=$files/usr/bin/sequence-report
	[ "$("$@" "$program")" = "$line" ] || fail "$deb: the packaged program does not print the line"
	check_got_in_relro "$program"
	[ "$(link_mode "$program")" = dynamic ] || fail "$deb: the program is linked $(link_mode "$program"), not dynamically"
	[[ $(readelf -hW "$program") =~ Type:\ +DYN ]] || fail "$deb: the packaged program is not a PIE"
	[[ $(readelf -dW "$program") =~ FLAGS_1[^$'\n']*NOW ]] || fail "$deb: the packaged program is not bound at start-up"
	# No C library of Debian's marks its start files as protected against
	# control-flow attacks, so that no program can be marked so (blhc sees
	# -fcf-protection given, where dpkg-buildflags gives it); and
	# hardening-check asks for arm64's branch protection on every
	# architecture.
	skip=(--nocfprotection)
	# Its usage, printed with a status of 1.
	help=$(hardening-check --help 2>&1 || :)
	[ "$arch" = arm64 ] || [[ $help != *--nobranchprotection* ]] || skip+=(--nobranchprotection)
	hardening-check "${skip[@]}" "$program" || fail "$deb: hardening-check finds the program wanting"
	built_using=$(dpkg-deb --field "$deb" Built-Using)
	[ -z "$built_using" ] || fail "$deb: Built-Using: $built_using"
	depends=$(dpkg-deb --field "$deb" Depends)
	for lib in libc6 libstdc++6; do
		case ", $depends" in *", $lib "*) ;; *) fail "$deb: Depends '$depends' lacks $lib" ;; esac
	done
	[[ $depends != *lib32* && $depends != *-i386* && $depends != *-cross* && $depends != *:* ]] ||
		fail "$deb: Depends '$depends' names another architecture's packages"
	[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is not $arch"
	listed=$(dpkg-deb --contents "$deb" | awk '$2 != "root/root" { print "not root'"'"'s: " $0; next } { print $1, $6 }' | sort -k 2)
	[ "$listed" = "$(sort -k 2 <<<"$package_files")" ] ||
		fail "$deb: not the files and modes of the package:"$'\n'"$(diff <(sort -k 2 <<<"$package_files") <(echo "$listed"))"
	dates=$(TZ=UTC dpkg-deb --fsys-tarfile "$deb" | tar --full-time -tvf - | awk '{ print $4, $5 }' | sort -u)
	[ "$dates" = "$(TZ=UTC date -d "@$(changelog_field Timestamp)" '+%F %T')" ] ||
		fail "$deb: its members are not all dated by the changelog entry:"$'\n'"$dates"
	echo "$deb: linked dynamically, a PIE bound at start-up, hardening-check passes it (${skip[*]}); Depends: $depends; no Built-Using; the files and modes of the package, all root's, dated by the entry"
	lint "$changes"
}

# blhc_judges LOG: blhc --all finds nothing to say of the build log LOG.
blhc_judges() {
	local findings
	if ! findings=$(blhc --all "$1" 2>&1) || [ -n "$findings" ]; then
		fail "blhc --all finds fault with the build log $1:"$'\n'"$findings"
	fi
	echo "blhc --all: nothing to say of the build"
}
