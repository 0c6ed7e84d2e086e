# shellcheck shell=bash
# shellcheck disable=SC2034 # the scripts that source this file use these
# What the CI scripts share, sourced by each from the top of the sources.

# The line the program prints, and the README's two quick-start lines.
line='The #5 term in the sequence is 81'
build_line='cmake -S . -B build >/dev/null && cmake --build build >/dev/null && ./build/sequence-report'
test_line='cmake -S . -B build-tests -DSEQUENCE_REPORT_TESTS=ON && cmake --build build-tests && ctest --test-dir build-tests --output-on-failure'

version=$(sed -n 's/^project(sequence-report VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)

fail() {
	echo "ci: $*" >&2
	exit 1
}

# readme_holds LINE...: fails unless README.md holds each LINE as it stands,
# so that what CI runs is what the README tells a reader to run.
readme_holds() {
	for l in "$@"; do
		grep -qxF -- "$l" README.md ||
			fail "README.md no longer holds this line, which CI runs:"$'\n'"  $l"
	done
}
