#!/bin/sh
# Re-configures one build directory through changes of options, flags and
# toolchain, and checks that each takes effect as in a fresh directory: the
# tests as BUILD_TESTING and SEQUENCE_REPORT_TESTS say, with GoogleTest and
# without it, the link mode and its flags, PIEs from a compiler that does not
# make them by default, and clang-tidy; then checks that a Ninja Multi-Config
# build with no --config builds and installs Release. Needs cmake, a C++
# compiler, GoogleTest, readelf and ninja.
# Usage: reconfigure.sh [SOURCE_DIR] (default: the directory above this one)
set -u

src=$(cd "${1:-$(dirname "$0")/..}" && pwd) || exit 1
real_cxx=$(command -v "${CXX:-c++}") || { echo "FAIL: no C++ compiler"; exit 1; }
for tool in cmake readelf ninja; do
	command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: needs $tool"; exit 1; }
done
# shellcheck source=tests/tally.sh
. "$(dirname "$0")/tally.sh"
scratch
build=$work/build
prog=$build/sequence-report

# record_failure_with_log NAME: the check NAME did not hold; shows the end of the last log.
record_failure_with_log() {
	record_failure "$1"
	[ -s "$work/log" ] && tail -n 20 "$work/log" | sed 's/^/  /'
}

# The compiler, wrapped so that a file in $work makes it refuse to link
# statically (as where no static libraries are installed), or refuse
# --gc-sections (as macOS's linker does) or -z now, or name a libgcc of
# another version, or act as an older linker that ignores
# -z pack-relative-relocs with a warning, or as the headers of a C library
# older than glibc 2.36, which the probe for packed relocations reads, or
# compile and link position-dependent code unless told otherwise.
cat >"$work/c++" <<EOF
#!/bin/sh
[ -e "$work/no-pie-default" ] && set -- -fno-PIE -no-pie "\$@"
for arg; do
	case \$arg in
	-print-libgcc-file-name) [ -e "$work/libgcc-version" ] &&
		{ echo "/usr/lib/gcc/x86_64-linux-gnu/\$(cat "$work/libgcc-version")/libgcc.a"; exit 0; } ;;
	-static | -static-pie) [ -e "$work/refuse-static" ] && { echo "c++: cannot link statically" >&2; exit 1; } ;;
	*--gc-sections*) [ -e "$work/refuse-gc-sections" ] && { echo "ld: unknown option --gc-sections" >&2; exit 1; } ;;
	*-z,now* | now) [ -e "$work/refuse-bind-now" ] && { echo "ld: unknown option -z now" >&2; exit 1; } ;;
	*pack-relative-relocs*) [ -e "$work/old-linker" ] && {
		echo "ld: warning: -z pack-relative-relocs ignored" >&2
		case \$arg in *--fatal-warnings*) exit 1 ;; esac
	} ;;
	*.cxx) [ -e "$work/old-libc" ] && grep -q __GLIBC_MINOR__ "\$arg" &&
		{ echo "\$arg: error: this C library's static start-up does not apply packed relocations" >&2; exit 1; } ;;
	esac
done
exec "$real_cxx" "\$@"
EOF
# A stand-in for clang-tidy that only records that it ran.
cat >"$work/clang-tidy" <<EOF
#!/bin/sh
echo "\$@" >>"$work/clang-tidy-ran"
EOF
chmod +x "$work/c++" "$work/clang-tidy"

# configure_and_build ARGS...: re-configures the one build directory with
# ARGS and builds it; fails, and says so, where either does not work.
configure_and_build() {
	if cmake -S "$src" -B "$build" "$@" >"$work/log" 2>&1 &&
		cmake --build "$build" >>"$work/log" 2>&1; then
		return 0
	fi
	record_failure_with_log "configure and build with: $*"
	return 1
}

elf_type() { readelf -hW "${2:-$prog}" | grep -q "Type:[[:space:]]*$1 "; }
# linked MODE: the program is linked MODE, as link-mode.sh tells it.
linked() { [ "$(sh "$src/tests/link-mode.sh" "$prog")" = "$1" ]; }
is_static() { ! linked dynamic; }
links_with_gc_sections() { grep -q -e '--gc-sections' "$build/CMakeFiles/sequence-report.dir/link.txt"; }
links_without_gc_sections() { ! links_with_gc_sections; }
# GCC is given -Wl,-z,relro,-z,now, Clang -Xlinker -z -Xlinker now and so on.
links_with_bind_now() { grep -qE -e '-z,now|-Xlinker now' "$build/CMakeFiles/sequence-report.dir/link.txt"; }
binds_now() { readelf -dW "${1:-$prog}" | grep -q 'Flags:.*NOW'; }
binds_lazily() { ! binds_now; }
packs_relocations() { readelf -SW "$prog" | grep -q ' \.relr\.dyn '; }
packs_none() { ! packs_relocations && ! grep -q pack-relative-relocs "$build/CMakeFiles/sequence-report.dir/link.txt"; }
test_count() { ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p'; }
log_says() { grep -q "$1" "$work/log"; }
unit_test=$build/tests/get-term-test
is_pie() { elf_type DYN "$1" && binds_now "$1"; }

# expect NAME COMMAND...: passes if COMMAND holds.
expect() {
	name=$1
	shift
	if "$@"; then
		record_pass "$name"
	else
		record_failure_with_log "$name"
	fi
}

if configure_and_build -G "Unix Makefiles" -DCMAKE_CXX_COMPILER="$work/c++" -DSEQUENCE_REPORT_TESTS=ON; then
	expect "tests on: tests registered" [ "$(test_count)" -gt 0 ]
	expect "defaults: linked statically" is_static
	expect "defaults: linked with --gc-sections" links_with_gc_sections
	expect "defaults: linked with -z relro -z now" links_with_bind_now
	expect "the unit test: a PIE bound at start-up" is_pie "$unit_test"
fi

if configure_and_build -DSEQUENCE_REPORT_TESTS=OFF; then
	expect "tests turned off: no test registered" [ "$(test_count)" = 0 ]
fi
if configure_and_build -DSEQUENCE_REPORT_TESTS=AUTO; then
	expect "tests AUTO, GoogleTest found: tests registered" [ "$(test_count)" -gt 0 ]
fi
if configure_and_build -DBUILD_TESTING=OFF -DSEQUENCE_REPORT_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
	expect "BUILD_TESTING off, tests ON, no GoogleTest: no test registered" [ "$(test_count)" = 0 ]
fi
if configure_and_build -DBUILD_TESTING=ON -DSEQUENCE_REPORT_TESTS=AUTO; then
	expect "tests AUTO, no GoogleTest: no test registered" [ "$(test_count)" = 0 ]
	expect "tests AUTO, no GoogleTest: configure says so" log_says "GoogleTest not found, so the tests are left out"
fi
if cmake -S "$src" -B "$build" -DSEQUENCE_REPORT_TESTS=ON >"$work/log" 2>&1; then
	record_failure_with_log "tests ON, no GoogleTest: configure went on"
else
	expect "tests ON, no GoogleTest: configure stops, naming libgtest-dev" \
		eval 'log_says "GoogleTest not found: the tests need it" && log_says libgtest-dev'
fi
if configure_and_build -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF; then
	expect "GoogleTest found again: tests registered" [ "$(test_count)" -gt 0 ]
fi

if configure_and_build -DCMAKE_CXX_FLAGS=-fsanitize=address -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address; then
	expect "AddressSanitizer in the flags: linked dynamically" linked dynamic
fi
if configure_and_build -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS=; then
	expect "AddressSanitizer taken out again: linked statically" is_static
fi

touch "$work/refuse-static"
if configure_and_build; then
	expect "static linking refused: linked dynamically" linked dynamic
	expect "linked dynamically: a PIE bound at start-up" is_pie "$prog"
fi
touch "$work/refuse-bind-now"
if configure_and_build; then
	expect "-z now refused: linked without it" binds_lazily
fi
rm "$work/refuse-static" "$work/refuse-bind-now"
if configure_and_build; then
	expect "static linking possible again: linked statically" is_static
fi

# The wrapper's change is not one that CMake sees, so the programs go first.
touch "$work/no-pie-default"
rm -f "$prog" "$unit_test"
if configure_and_build -DSEQUENCE_REPORT_STATIC=OFF; then
	expect "a compiler that makes no PIE by default, linked dynamically: a PIE bound at start-up" is_pie "$prog"
	expect "a compiler that makes no PIE by default: the unit test a PIE bound at start-up" is_pie "$unit_test"
fi
echo 14 >"$work/libgcc-version"
if configure_and_build -DSEQUENCE_REPORT_STATIC=ON; then
	expect "a compiler that makes no PIE by default, libgcc 14: a static PIE" linked static-pie
fi
rm "$work/no-pie-default"

echo 12 >"$work/libgcc-version"
if configure_and_build; then
	expect "libgcc 12: linked -static" linked static
	expect "libgcc 12, -static: relocations not packed" packs_none
fi
echo 14 >"$work/libgcc-version"
if configure_and_build; then
	expect "libgcc 14: linked -static-pie, with no loader" linked static-pie
	expect "libgcc 14, -static-pie: relative relocations packed" packs_relocations
fi
touch "$work/old-linker"
if configure_and_build; then
	expect "a linker that ignores -z pack-relative-relocs: not packed" packs_none
fi
rm "$work/old-linker"
touch "$work/old-libc"
if configure_and_build; then
	expect "a C library older than glibc 2.36: not packed" packs_none
fi
rm "$work/old-libc" "$work/libgcc-version"

touch "$work/refuse-gc-sections"
if configure_and_build; then
	expect "--gc-sections refused: linked without it" links_without_gc_sections
fi
rm "$work/refuse-gc-sections"
if configure_and_build; then
	expect "--gc-sections accepted again: linked with it" links_with_gc_sections
fi

if configure_and_build -DSEQUENCE_REPORT_CLANG_TIDY=ON -DSEQUENCE_REPORT_CLANG_TIDY_EXE="$work/clang-tidy"; then
	expect "clang-tidy turned on: it checks the program" [ -s "$work/clang-tidy-ran" ]
fi

# A multi-config generator, in a directory of its own.
build=$work/multi
release_installed() { [ -x "$build/Release/sequence-report" ] && [ -x "$work/prefix/bin/sequence-report" ]; }
if cmake -G "Ninja Multi-Config" -S "$src" -B "$build" >"$work/log" 2>&1 &&
	cmake --build "$build" >>"$work/log" 2>&1 &&
	cmake --install "$build" --prefix "$work/prefix" >>"$work/log" 2>&1; then
	expect "Ninja Multi-Config, no --config: Release built and installed" release_installed
else
	record_failure_with_log "Ninja Multi-Config: configure, build or install failed"
fi

finish
