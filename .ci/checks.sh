#!/bin/bash
# The checks of the build itself, one a run, as CHECK names it, from the top
# of CI's clone, where README.md's test line has built build-tests:
# - faketime: the tests of build-tests again, and of a static build, on a
#   clock moved as reprotest moves it, through a preloaded libfaketime;
# - sanitizers: the tests under AddressSanitizer and
#   UndefinedBehaviorSanitizer, warnings as errors;
# - clang: the tests built with Clang, warnings as errors, clang-tidy on the
#   program;
# - locales: README.md's test line and tests/reconfigure.sh on a French and
#   a Turkish desktop (LANG and LANGUAGE);
# - reconfigure: tests/reconfigure.sh;
# - upstream: in a copy of the tracked files without debian/, README.md's
#   test line with no dpkg on PATH, and its build line and per-user install line, which installs
#   the program, its page and NEWS under ~/.local;
# - reprotest: the package built twice by reprotest, varied in all it
#   varies but the user, which needs users made for it: the same bytes;
# - benchmark: HACKING.md's benchmark line, briefly, its figures not
#   checked, and its counts the same with 20 KB more in the environment;
# - shellcheck: every shell script that git tracks;
# - format: clang-format on every C++ file that git tracks.
# Usage: checks.sh CHECK
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
check=${1:?usage: checks.sh CHECK}
scratch
test_line=$(doc_line README.md 'cmake -S . -B build-tests')

case $check in
faketime)
	clock='+398days+7hours+45minutes'
	[ -n "$(faketime "$clock" printenv LD_PRELOAD)" ] || fail "faketime preloads nothing"
	echo "-- dynamic, in build-tests"
	logged "$work/faketime-dynamic.log" faketime "$clock" ctest --test-dir build-tests --output-on-failure
	echo "-- static"
	cmake -S . -B "$work/static" -DSEQUENCE_REPORT_STATIC=ON >/dev/null
	cmake --build "$work/static" >/dev/null
	logged "$work/faketime-static.log" faketime "$clock" ctest --test-dir "$work/static" --output-on-failure
	;;
sanitizers)
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DSEQUENCE_REPORT_SANITIZE=ON -DSEQUENCE_REPORT_WERROR=ON
	cmake --build build-sanitize
	ctest --test-dir build-sanitize --output-on-failure
	;;
clang)
	CXX=clang++ cmake -S . -B build-clang -DSEQUENCE_REPORT_WERROR=ON -DSEQUENCE_REPORT_CLANG_TIDY=ON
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
		for options in '' -DSEQUENCE_REPORT_STATIC=ON; do
			echo "-- LANG=$locale LANGUAGE=$language: the README's test line${options:+, with $options}"
			rm -rf "${work:?}/${locale:?}"
			git clone -q . "$work/$locale"
			(cd "$work/$locale" && logged "$work/$locale.log" "${as_desktop[@]}" \
				bash -c "${test_line/-B build-tests/-B build-tests${options:+ $options}}")
		done
		echo "-- LANG=$locale LANGUAGE=$language: tests/reconfigure.sh"
		logged "$work/$locale.log" "${as_desktop[@]}" sh tests/reconfigure.sh
	done
	;;
reconfigure)
	sh tests/reconfigure.sh
	;;
upstream)
	mkdir "$work/upstream"
	git archive HEAD -- . ':!debian' | tar -xf - -C "$work/upstream"
	[ ! -e "$work/upstream/debian" ] || fail "the copy has debian/"
	build_line=$(doc_line README.md 'cmake -S . -B build >')
	# shellcheck disable=SC2016 # the backquotes are the README's
	install_line=$(sed -n 's/^`\(cmake --install build --prefix ~\/.local --strip\)`.*/\1/p' README.md)
	[ -n "$install_line" ] || fail "README.md gives no per-user install line"
	# As on a system without dpkg: every command of this machine's but dpkg's.
	mkdir "$work/user" "$work/no-dpkg"
	for command in /usr/local/bin/* /usr/local/sbin/* /usr/bin/* /usr/sbin/* /bin/* /sbin/*; do
		case ${command##*/} in dpkg | dpkg-* | '*') continue ;; esac
		[ -e "$work/no-dpkg/${command##*/}" ] || ln -s "$command" "$work/no-dpkg/"
	done
	if PATH=$work/no-dpkg command -v dpkg; then fail "dpkg is still on the PATH without it"; fi
	(cd "$work/upstream" && PATH=$work/no-dpkg logged "$work/upstream.log" bash -c "$test_line" &&
		HOME=$work/user && eval "$build_line" && eval "$install_line" >/dev/null)
	installed=$(cd "$work/user/.local" && find . ! -type d | sort)
	[ "$installed" = "$(printf '%s\n' ./bin/sequence-report ./share/doc/sequence-report/NEWS ./share/man/man1/sequence-report.1.gz)" ] ||
		fail "the per-user install line installed: $installed"
	[ "$("$work/user/.local/bin/sequence-report")" = 'The #5 term in the sequence is 81' ] || fail "the installed program does not print the line"
	echo "installed in ~/.local: $(tr '\n' ' ' <<<"$installed")"
	;;
reprotest)
	mkdir "$work/reprotest"
	git archive HEAD | tar -xf - -C "$work/reprotest"
	# In a mount namespace of its own, so that disorderfs's mount goes with it.
	(cd "$work/reprotest" && logged "$work/reprotest.log" unshare --mount --propagation private -- \
		reprotest --min-cpus=2 --vary=-user_group . '../*.deb' -- null)
	;;
benchmark)
	bench_line=$(doc_line HACKING.md 'cmake -S . -B build-bench -DSEQUENCE_REPORT_STATIC=ON && cmake --build build-bench')
	RUNS=50 eval "$bench_line" | tee "$work/bench"
	# Its counts are the program's alone: the caller's environment changes none.
	filler=$(printf '%020000d' 0)
	counted=$(RUNS=50 SEQUENCE_REPORT_CI_FILLER=$filler bench/startup.sh | grep '^instructions:')
	[ "$counted" = "$(grep '^instructions:' "$work/bench")" ] ||
		fail "the benchmark counts other instructions with 20 KB more in the environment: $counted"
	echo "with 20 KB more in the environment, the same counts"
	;;
shellcheck)
	# Each *.sh file, and each other file whose first line names sh or bash.
	mapfile -t scripts < <(git ls-files '*.sh' && git ls-files -z ':!*.sh' | while IFS= read -r -d '' file; do
		[[ $(head -n 1 -- "$file") != '#!/bin/'@(ba|)sh ]] || printf '%s\n' "$file"
	done)
	shellcheck -x "${scripts[@]}"
	echo "clean: ${scripts[*]}"
	;;
format)
	git ls-files -z '*.cpp' | xargs -0 clang-format --dry-run --Werror
	echo "formatted as .clang-format says"
	;;
*)
	fail "checks.sh: no check '$check'"
	;;
esac
