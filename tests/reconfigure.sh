#!/bin/sh
# shellcheck disable=SC2016 # the checks given to eval expand as they run
# Re-configures one build directory through changes of options and
# toolchain, and checks that each takes effect as in a fresh directory: the
# tests as BUILD_TESTING and GoogleTest's presence say, the link mode, PIEs
# bound at start-up from a compiler that does not make them by default; then
# that clang-tidy runs, and that a Ninja Multi-Config build with no --config builds
# and installs Release. Needs cmake, a C++ compiler, GoogleTest, readelf
# and ninja. Usage: reconfigure.sh [SOURCE_DIR] (default: the directory above this one)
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

# The compiler, wrapped so that a file in $work makes it refuse to link a
# static PIE (as where the C library has no start file for one), or any
# static program (as where no static libraries are installed), or make
# position-dependent code unless told otherwise.
cat >"$work/c++" <<WRAPPER
#!/bin/sh
[ -e "$work/no-pie-default" ] && set -- -fno-PIE -no-pie "\$@"
for arg; do
	case \$arg in
	-static-pie) [ -e "$work/refuse-static-pie" ] && { echo "c++: cannot link a static PIE" >&2; exit 1; } ;;
	esac
	case \$arg in
	-static-pie | -static) [ -e "$work/refuse-static" ] && { echo "c++: cannot link statically" >&2; exit 1; } ;;
	esac
done
exec "$real_cxx" "\$@"
WRAPPER
# A stand-in for clang-tidy that only records that it ran.
printf '#!/bin/sh\necho "$@" >>"%s/clang-tidy-ran"\n' "$work" >"$work/clang-tidy"
chmod +x "$work/c++" "$work/clang-tidy"

# configure_and_build ARGS...: configures the one build directory again with
# ARGS and builds it.
configure_and_build() {
	if cmake -S "$src" -B "$build" "$@" >"$work/log" 2>&1 && cmake --build "$build" >>"$work/log" 2>&1; then
		return 0
	fi
	record_failure "configure and build with: $*"
	tail -n 20 "$work/log" | sed 's/^/  /'
	return 1
}
# expect NAME COMMAND...: passes if COMMAND holds.
expect() {
	name=$1
	shift
	if "$@"; then record_pass "$name"; else record_failure "$name"; fi
}
linked() { [ "$(sh "$src/tests/link-mode.sh" "${2:-$prog}")" = "$1" ]; }
# pie PROGRAM: a PIE (ELF type DYN) bound at start-up, its GOT read-only.
pie() {
	headers=$(readelf -hldW "$1")
	case $headers in *'Type:'*'DYN '*) ;; *) return 1 ;; esac
	case $headers in *'GNU_RELRO'*) ;; *) return 1 ;; esac
	case $headers in *'FLAGS_1'*'NOW'*) ;; *) return 1 ;; esac
}
tests() { ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p'; }
unit_test=$build/tests/get-term-test

if configure_and_build -G "Unix Makefiles" -DCMAKE_CXX_COMPILER="$work/c++"; then
	expect "defaults: tests registered" [ "$(tests)" -gt 0 ]
	expect "defaults: a dynamic PIE, bound at start-up" eval 'linked dynamic && pie "$prog"'
	expect "defaults: the unit test a PIE bound at start-up" pie "$unit_test"
fi
if configure_and_build -DBUILD_TESTING=OFF; then
	expect "BUILD_TESTING off: no test registered" [ "$(tests)" = 0 ]
fi
if configure_and_build -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
	expect "no GoogleTest: no test registered, and configure says so" \
		eval '[ "$(tests)" = 0 ] && grep -q "GoogleTest not found, so the tests are left out" "$work/log"'
fi
if configure_and_build -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF; then
	expect "GoogleTest found again: tests registered" [ "$(tests)" -gt 0 ]
fi
if configure_and_build -DSEQUENCE_REPORT_STATIC=ON; then
	expect "static on: a static PIE, bound at start-up" eval 'linked static-pie && pie "$prog"'
fi
if configure_and_build -DSEQUENCE_REPORT_SANITIZE=ON; then
	expect "static on, sanitizers: linked dynamically" linked dynamic
fi
if configure_and_build -DSEQUENCE_REPORT_SANITIZE=OFF; then
	expect "sanitizers off again: a static PIE" linked static-pie
fi
if configure_and_build -DSEQUENCE_REPORT_STATIC=OFF; then
	expect "static off: a dynamic PIE bound at start-up" eval 'linked dynamic && pie "$prog"'
fi
touch "$work/refuse-static-pie"
if configure_and_build -DSEQUENCE_REPORT_STATIC=ON -USEQUENCE_REPORT_CAN_LINK_STATIC*; then
	expect "no static PIE can be linked: a static program, and configure says so" \
		eval 'linked static && grep -q "cannot link a static PIE; linking a static program" "$work/log"'
fi
touch "$work/refuse-static"
if configure_and_build -USEQUENCE_REPORT_CAN_LINK_STATIC*; then
	expect "nothing static can be linked: a dynamic PIE, and configure says so" \
		eval 'linked dynamic && pie "$prog" && grep -q "cannot link statically; linking dynamically" "$work/log"'
fi
rm "$work/refuse-static" "$work/refuse-static-pie"
# The wrapper's change is not one that CMake sees, so the programs go first.
touch "$work/no-pie-default"
rm -f "$prog" "$unit_test"
if configure_and_build -DSEQUENCE_REPORT_STATIC=ON -USEQUENCE_REPORT_CAN_LINK_STATIC*; then
	expect "a compiler that makes no PIE by default: a static PIE" eval 'linked static-pie && pie "$prog"'
	expect "a compiler that makes no PIE by default: the unit test a PIE" pie "$unit_test"
fi
if configure_and_build -DSEQUENCE_REPORT_STATIC=OFF; then
	expect "a compiler that makes no PIE by default, static off: a dynamic PIE" eval 'linked dynamic && pie "$prog"'
fi
rm "$work/no-pie-default"
# clang-tidy, in a directory of its own: turned on in an existing one, it
# checks only what compiles again.
build=$work/tidy
if configure_and_build -DSEQUENCE_REPORT_CLANG_TIDY=ON -DSEQUENCE_REPORT_CLANG_TIDY_EXE="$work/clang-tidy"; then
	expect "clang-tidy turned on: it checks the program" [ -s "$work/clang-tidy-ran" ]
fi

build=$work/multi
if cmake -G "Ninja Multi-Config" -S "$src" -B "$build" >"$work/log" 2>&1 &&
	cmake --build "$build" >>"$work/log" 2>&1 &&
	cmake --install "$build" --prefix "$work/prefix" >>"$work/log" 2>&1; then
	expect "Ninja Multi-Config, no --config: Release built and installed" \
		[ -x "$work/prefix/bin/sequence-report" ]
else
	record_failure "Ninja Multi-Config: configure, build or install failed"
	tail -n 20 "$work/log" | sed 's/^/  /'
fi

finish
