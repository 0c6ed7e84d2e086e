#!/bin/bash
# The checks of the build itself, run from the top of a clean clone, one a
# run, as CHECK names it:
# - tests: the tests as the README runs them (GCC, default build), in
#   build-tests; first the versions of the tools that build them;
# - faketime: the tests of build-tests again, and of a dynamic build, on a
#   clock moved as reprotest moves it, through a preloaded libfaketime;
# - sanitizers: the tests under AddressSanitizer and
#   UndefinedBehaviorSanitizer, warnings as errors;
# - clang: the tests built with Clang, warnings as errors, clang-tidy on the
#   program;
# - locales: the tests, as the README runs them, and tests/reconfigure.sh
#   on a French and on a Turkish desktop (LANG and LANGUAGE), and common.sh's
#   readers of tools there;
# - reconfigure: tests/reconfigure.sh;
# - benchmark: the benchmark as the README runs it, briefly, its figures not
#   checked, of the static program and of the dynamic one, and its counts
#   the same with 20 KB more in the environment;
# - shellcheck: .ci/shellcheck.sh;
# - format: clang-format on every C++ file git tracks.
# They need no root and write only in the clone and in WORK.
# Usage: checks.sh WORK CHECK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/common.sh
. .ci/common.sh
work=${1:?usage: checks.sh WORK CHECK}
check=${2:?usage: checks.sh WORK CHECK}
mkdir -p "$work"

case $check in
tests)
	# shellcheck source=/dev/null # the system's own file
	. /etc/os-release
	echo "versions: $PRETTY_NAME: g++ $(g++ -dumpfullversion)," \
		"clang-tidy $(clang-tidy --version | sed -n 's/.*LLVM version \([0-9.]*\).*/\1/p')," \
		"cmake $(cmake --version | sed -n '1s/^cmake version //p')," \
		"lintian $(lintian_version)"
	eval "$test_line"
	;;
faketime)
	clock='+398days+7hours+45minutes'
	[ -n "$(faketime "$clock" printenv LD_PRELOAD)" ] || fail "faketime preloads nothing"
	echo "-- static, in build-tests"
	logged "$work/faketime-static.log" faketime "$clock" ctest --test-dir build-tests --output-on-failure
	echo "-- dynamic"
	cmake -S . -B "$work/dynamic" -DSEQUENCE_REPORT_STATIC=OFF -DSEQUENCE_REPORT_TESTS=ON >/dev/null
	cmake --build "$work/dynamic" >/dev/null
	logged "$work/faketime-dynamic.log" faketime "$clock" ctest --test-dir "$work/dynamic" --output-on-failure
	;;
sanitizers)
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DSEQUENCE_REPORT_TESTS=ON -DSEQUENCE_REPORT_SANITIZE=ON -DSEQUENCE_REPORT_WERROR=ON
	cmake --build build-sanitize
	ctest --test-dir build-sanitize --output-on-failure
	;;
clang)
	CXX=clang++ cmake -S . -B build-clang -DSEQUENCE_REPORT_TESTS=ON \
		-DSEQUENCE_REPORT_WERROR=ON -DSEQUENCE_REPORT_CLANG_TIDY=ON
	cmake --build build-clang
	ctest --test-dir build-clang --output-on-failure
	;;
locales)
	# As a desktop sets them: LANG, and LANGUAGE beside it, which gettext
	# reads first. In French, readelf's headings are translated; in Turkish
	# too, and I is not the capital of i, so that a case-blind match or a
	# range such as [A-Z] may miss it. The locales are compiled here, from
	# the sources that the package locales ships, so that no package of the
	# C library's need be installed or upgraded for them; C.UTF-8, which
	# the checks read tools in, beside them. Each run is in a clone of its
	# own, from a clean start.
	export LOCPATH=$work/locales
	mkdir -p "$LOCPATH"
	cp -R /usr/lib/locale/C.utf8 "$LOCPATH/C.utf8"
	for locale in fr_FR tr_TR; do
		localedef -i "$locale" -f UTF-8 "$LOCPATH/$locale.UTF-8" || fail "localedef cannot make $locale.UTF-8"
	done
	for desktop in 'fr_FR.UTF-8 fr_FR:fr En-tête' 'tr_TR.UTF-8 tr_TR:tr Başlığı'; do
		read -r locale language heading <<<"$desktop"
		as_desktop=(env -u LC_ALL LANG="$locale" LANGUAGE="$language")
		# Else this step would see nothing that a translation does.
		[[ $("${as_desktop[@]}" readelf -h /bin/true) == *"$heading"* ]] ||
			fail "readelf is not translated with LANG=$locale LANGUAGE=$language, as this step needs"
		for options in '' -DSEQUENCE_REPORT_STATIC=OFF; do
			echo "-- LANG=$locale LANGUAGE=$language: the README's test line${options:+, with $options}"
			rm -rf "${work:?}/${locale:?}"
			git clone -q . "$work/$locale"
			(cd "$work/$locale" && logged "$work/$locale.log" "${as_desktop[@]}" \
				bash -c "${test_line/-DSEQUENCE_REPORT_TESTS=ON/-DSEQUENCE_REPORT_TESTS=ON${options:+ $options}}")
		done
		echo "-- LANG=$locale LANGUAGE=$language: tests/reconfigure.sh"
		logged "$work/$locale.log" "${as_desktop[@]}" sh tests/reconfigure.sh
		echo "-- LANG=$locale LANGUAGE=$language: the Debian archive that apt names, and the GOT of the program within RELRO"
		# shellcheck disable=SC2016 # for the inner shell
		"${as_desktop[@]}" bash -euc '. .ci/common.sh
			[ -n "$(debian_archive "\$(REPO_URI)")" ] || fail "no Debian archive found"
			check_got_in_relro "$1"' locales "$work/$locale/build-tests/sequence-report"
	done
	;;
reconfigure)
	sh tests/reconfigure.sh
	;;
benchmark)
	readme_holds "$bench_line" "$bench_dynamic_line"
	RUNS=50 eval "$bench_line" | tee "$work/bench"
	echo "-- linked dynamically, as the Debian package links it"
	RUNS=50 eval "$bench_dynamic_line"
	# Its counts are the program's alone: the caller's environment changes none.
	filler=$(printf '%020000d' 0)
	counted=$(RUNS=50 SEQUENCE_REPORT_CI_FILLER=$filler bench/startup.sh | grep '^instructions:')
	[ "$counted" = "$(grep '^instructions:' "$work/bench")" ] ||
		fail "the benchmark counts other instructions with 20 KB more in the environment: $counted"
	echo "with 20 KB more in the environment, the same counts"
	;;
shellcheck)
	bash .ci/shellcheck.sh
	;;
format)
	# Named by their full paths, which the run shows as the checkout's.
	git ls-files -z '*.cpp' | sed -z "s|^|$PWD/|" | xargs -0 clang-format --dry-run --Werror
	echo "formatted as .clang-format says"
	;;
*)
	fail "checks.sh: no check '$check'"
	;;
esac
