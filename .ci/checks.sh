#!/bin/bash
# The checks of the build itself, run from the top of a clean clone: the
# tests as the README runs them (GCC, default build), on a clock moved as
# reprotest moves it, under sanitizers, with Clang and clang-tidy, a build
# directory re-configured, the benchmark briefly, shellcheck and
# clang-format. They need no root and write only in the clone and in WORK.
# Usage: checks.sh WORK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
work=${1:?usage: checks.sh WORK}
mkdir -p "$work"
# shellcheck source=/dev/null # the system's own file
. /etc/os-release
echo "versions: $PRETTY_NAME: g++ $(g++ -dumpfullversion)," \
	"clang-tidy $(clang-tidy --version | sed -n 's/.*LLVM version \([0-9.]*\).*/\1/p')," \
	"cmake $(cmake --version | sed -n '1s/^cmake version //p')," \
	"lintian $(lintian --version | sed 's/^Lintian v//')"

echo "== tests, as the README runs them (GCC, default build)"
eval "$test_line"

echo "== tests on a clock moved as reprotest moves it, through a preloaded libfaketime: static, then dynamic"
clock='+398days+7hours+45minutes'
[ -n "$(faketime "$clock" printenv LD_PRELOAD)" ] || fail "faketime preloads nothing"
logged "$work/faketime-static.log" faketime "$clock" ctest --test-dir build-tests --output-on-failure
cmake -S . -B "$work/dynamic" -DSEQUENCE_REPORT_STATIC=OFF -DSEQUENCE_REPORT_TESTS=ON >/dev/null
cmake --build "$work/dynamic" >/dev/null
logged "$work/faketime-dynamic.log" faketime "$clock" ctest --test-dir "$work/dynamic" --output-on-failure

echo "== tests under sanitizers, warnings as errors"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DSEQUENCE_REPORT_TESTS=ON -DSEQUENCE_REPORT_SANITIZE=ON -DSEQUENCE_REPORT_WERROR=ON
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure

echo "== tests built with Clang, warnings as errors, clang-tidy on the program"
CXX=clang++ cmake -S . -B build-clang -DSEQUENCE_REPORT_TESTS=ON \
	-DSEQUENCE_REPORT_WERROR=ON -DSEQUENCE_REPORT_CLANG_TIDY=ON
cmake --build build-clang
ctest --test-dir build-clang --output-on-failure

echo "== one build directory, re-configured through option and toolchain changes"
sh tests/reconfigure.sh

echo "== the benchmark, as the README runs it, briefly (figures not checked)"
readme_holds "$bench_line"
RUNS=50 eval "$bench_line" | tee "$work/bench"
# Its counts are the program's alone: the caller's environment changes none.
filler=$(printf '%020000d' 0)
counted=$(RUNS=50 SEQUENCE_REPORT_CI_FILLER=$filler bench/startup.sh | grep '^instructions:')
[ "$counted" = "$(grep '^instructions:' "$work/bench")" ] ||
	fail "the benchmark counts other instructions with 20 KB more in the environment: $counted"
echo "with 20 KB more in the environment, the same counts"

echo "== shellcheck"
bash .ci/shellcheck.sh

echo "== format"
git ls-files -z '*.cpp' | xargs -0 clang-format --dry-run --Werror
echo "formatted as .clang-format says"
