#!/bin/bash
# Runs shellcheck on every shell script that git tracks: each *.sh file, and
# each file whose first line names sh or bash, following what they source.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts=()
while IFS= read -r -d '' file; do
	case $file in
	*.sh) scripts+=("$file") ;;
	*)
		first=
		read -r first <"$file" || true
		[[ $first =~ ^\#!.*[/\ ](ba)?sh([[:space:]]|$) ]] && scripts+=("$file")
		;;
	esac
done < <(git ls-files -z)
shellcheck -x "${scripts[@]}"
echo "clean: ${scripts[*]}"
