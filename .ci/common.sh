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

# got_sealed PROGRAM: fails unless each .got and .got.plt of PROGRAM lies
# inside its GNU_RELRO segment, which start-up makes read-only once it has
# filled them in; prints where each lies.
got_sealed() {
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
