#!/bin/bash
# Fails unless README.md holds each LINE as it stands, so that what CI runs is
# what the README tells a reader to run. Usage: readme-holds.sh LINE...
set -euo pipefail
cd "$(dirname "$0")/.."
for line in "$@"; do
	grep -qxF -- "$line" README.md && continue
	echo "ci: README.md no longer holds this line, which CI runs:" >&2
	echo "  $line" >&2
	exit 1
done
