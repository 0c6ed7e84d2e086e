#!/bin/bash
# README-release.md's lines, as a release manager would type them, in a
# throwaway clone with a bare origin, judged by outcomes; PART is one of:
# - architectures: the default release, of every architecture that
#   packaging/architectures lists: a package and an archive of each, and
#   the tarball, in SHA256SUMS; each archive's program static; README.md's
#   package line, in a folder of every package, installs this machine's
#   architecture's, which runs, in new roots of Debian 13 and testing (the
#   release itself installs it in Debian 12).
# - slips: releases of this machine's architecture, as one who slips would
#   make them. With VERSION unset each line stops and changes nothing;
#   entry lines that fail change nothing; the commit holds the entry alone.
#   A clean release of the next version gives SHA256SUMS, mode 644 under
#   umask 077, and names the edit that it leaves out; run again, it is kept.
#   Each slip then either gives the same SHA256SUMS (edits to the release's
#   scripts, uncommitted or committed on another branch, untracked files, a
#   detached HEAD, the caller's GZIP, TAR_OPTIONS, core.autocrlf, flags and
#   SOURCE_DATE_EPOCH, this machine's C++ compilers and dpkg-buildpackage
#   failing, two secret keys, origin's tag where the local one is gone) or
#   is refused with nothing made, and the advice typed as printed then gives
#   it. Signed, by the key that signed the tag, the release managers' one.
#   SIGINT at several points leaves a finished release as it was; two runs
#   at once make one release. Publish pushes the tag and main at its commit
#   alone, from a detached HEAD, once; refuses from a worktree without the
#   release, and where origin's main has moved on, before and after a
#   rebase, changing nothing. Then the downloads as a user would take them:
#   checked with GNU's and BusyBox's sha256sum, verified by gpgv in a new
#   GNUPGHOME, unpacked into a new home and over one of mode 700, upgraded
#   with the older archive beside, found in the same shell and by man-db and
#   mandoc, removed; under /usr/local as root, there or not, and removed.
# Usage (as root, for the roots): releasing.sh PART
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh
doc=$PWD/README-release.md
readme=$PWD/README.md
# shellcheck disable=SC2016 # the line as the document gives it
entry_line=$(doc_line "$doc" 'sh packaging/entry.sh')
commit_line=$(doc_line "$doc" 'git commit -m')
release_line=$(doc_line "$doc" 'sh packaging/release.sh')
publish_line=$(doc_line "$doc" 'sh packaging/publish.sh')
part=${1:?usage: releasing.sh architectures|slips}
scratch
# A git configuration of its own, which the slips below change.
cp "$GIT_CONFIG_GLOBAL" "$work/gitconfig"
export GIT_CONFIG_GLOBAL=$work/gitconfig
git clone -q --bare . "$work/origin.git"
git clone -q "$work/origin.git" "$work/clone"
cd "$work/clone"
unset EDITOR VISUAL SOURCE_DATE_EPOCH
umask 077

if [ "$part" = slips ]; then
# Two secret keys, kept aside until the signed release: the release
# manager's, whose public key goes into the release managers' key file, and
# another, which gpg takes by default, as it is the first.
mkdir -m 700 "$work/gnupg"
for key in 'Somebody else <else@example.org>' 'CI <ci@example.org>'; do
	GNUPGHOME=$work/gnupg gpg --batch --quiet --pinentry-mode loopback --passphrase '' --quick-gen-key "$key" default default never 2>/dev/null
done
GNUPGHOME=$work/gnupg gpg --armor --export '<ci@example.org>' >>packaging/release-keys.asc
git commit -q -m "Release keys: CI" -- packaging/release-keys.asc
state() { git status --porcelain && git rev-parse HEAD && git tag && git -C "$work/origin.git" show-ref; }
before=$(state)
for l in "$entry_line" "$commit_line" "$release_line"; do
	if env -u VERSION CHANGE=x bash -c "$l" >/dev/null 2>&1; then fail "ran with VERSION unset: $l"; fi
	[ "$(state)" = "$before" ] || fail "with VERSION unset, this changed something: $l"
done
echo "with VERSION unset, each line stops and changes nothing"
fi

previous=$(sed -n '1s/^sequence-report \([^ ]*\) .*/\1/p' NEWS)
export VERSION=${previous%.*}.$((${previous##*.} + 1)) CHANGE='A trial release.'
sums=build-release/$VERSION/SHA256SUMS
# unsigned SUMS: the lines of SUMS but those of the signature and keyring.
unsigned() { grep -v -e '\.asc$' -e ' sequence-report-keyring\.gpg$' "$1"; }
# released LINE: LINE makes a release whose SHA256SUMS is the clean one's,
# but for the tarball's signature and the keyring where it is signed.
released() {
	rm -rf build-release
	logged "$work/release.log" eval "$1" >/dev/null
	unsigned "$sums" | cmp - "$work/clean.sums" || fail "not the clean release's SHA256SUMS: $1"
}
# refused LINE WHY: LINE fails saying WHY, with nothing made; advice is the
# last line that it indents, the command to type.
refused() {
	local said left
	left=$(ls -A build-release 2>/dev/null)
	if said=$(eval "$1" 2>&1); then fail "made a release where it should say: $2"; fi
	[[ $said == *"$2"* ]] || fail "did not say '$2', but: $said"
	[ "$(ls -A build-release 2>/dev/null)" = "$left" ] || fail "refused, but left: $(ls -A build-release)"
	advice=$(sed -n 's/^    //p' <<<"$said" | tail -n 1)
	echo "refused: $(head -n 1 <<<"$said")${advice:+ -> $advice}"
}

if [ "$part" = slips ]; then
	echo "-- entry lines that fail change nothing"
	for slip in "VERSION=$previous" "VERSION=${previous}~rc1" "VERSION=${VERSION}rc1" "CHANGE=''"; do
		if (eval "$slip" && eval "$entry_line") >/dev/null 2>&1; then fail "the entry line took $slip"; fi
		[ "$(state)" = "$before" ] || fail "the entry line with $slip changed something"
	done
	echo "refused, with nothing changed: $previous, ${previous}~rc1 and ${VERSION}rc1 after $previous, and an empty CHANGE"
	CHANGE=-W eval "$entry_line" >/dev/null
	grep -qx '\* -W' NEWS || fail "a CHANGE of -W is not NEWS's text"
	grep -qx '  \* -W' debian/changelog || fail "a CHANGE of -W is not debian/changelog's text"
	git checkout -q -- NEWS debian/changelog
	echo "a CHANGE of -W is the entry's text"
fi
eval "$entry_line"
echo '<!-- an unrelated edit -->' >>README.md
eval "$commit_line" >/dev/null
[ "$(git show --name-only --format= HEAD | sort | paste -sd ' ')" = "NEWS debian/changelog" ] ||
	fail "the commit line committed: $(git show --name-only --format= HEAD)"
tag=$(. packaging/version.sh && tag_of "$VERSION")
report='The #5 term in the sequence is 81'

if [ "$part" = architectures ]; then
	echo "-- the default release of $VERSION"
	logged "$work/release.log" eval "$release_line"
	cd "build-release/$VERSION"
	sha256sum -c --quiet SHA256SUMS
	expected=$(printf '%s\n' SHA256SUMS "sequence-report-$VERSION.tar.gz" &&
		sed '/^#/d; /^$/d' ../../packaging/architectures | while read -r arch _ cpu _; do
			echo "sequence-report-$VERSION-linux-$cpu.tar.gz"
			echo "sequence-report_${VERSION}_$arch.deb"
		done)
	made=$(find . -type f -printf '%P\n' | sort)
	[ "$made" = "$(sort <<<"$expected")" ] || fail "the release is not a package and an archive of each architecture, and the tarball: $made"
	[ "$(wc -l <SHA256SUMS)" -eq $(($(wc -l <<<"$expected") - 1)) ] || fail "SHA256SUMS does not list every other file"
	for archive in *-linux-*.tar.gz; do
		program=$work/${archive%.tar.gz}/bin/sequence-report
		tar -xzf "$archive" -C "$work"
		[ "$(sh ../../tests/link-mode.sh "$program")" != dynamic ] || fail "$archive: its program is linked dynamically"
	done
	echo "every archive's program is static"
	# README.md's install line, typed in a folder of every package.
	deb_line=$(doc_line "$readme" 'sudo apt install "./sequence-report_')
	deb_line="V=$VERSION && ${deb_line#sudo } -y -q"
	deb=sequence-report_${VERSION}_$(dpkg --print-architecture).deb
	mkdir "$work/downloads"
	cp ./*.deb "$work/downloads/"
	mirror=$(debian_mirror)
	for suite in trixie testing; do
		# shellcheck disable=SC2016 # for mmdebstrap's hooks
		mmdebstrap --variant=apt --quiet --aptopt='Acquire::Check-Valid-Until "false"' \
			--customize-hook="copy-in $work/downloads /tmp" \
			--customize-hook="chroot \"\$1\" sh -c 'cd /tmp/downloads && $deb_line'" \
			--customize-hook='[ "$(chroot "$1" sequence-report)" = "'"$report"'" ]' \
			--customize-hook='chroot "$1" dpkg-query -W -f "\${Package}:\${Architecture} \${Version}\n" sequence-report' \
			"$suite" /dev/null "$mirror" >"$work/$suite.log" 2>&1 &
		eval "pid_$suite=$!"
	done
	for suite in trixie testing; do
		eval "pid=\$pid_$suite"
		# shellcheck disable=SC2154 # set by the eval
		wait "$pid" || { cat "$work/$suite.log"; fail "$deb does not install by README.md's line, or does not print the line, on $suite"; }
		grep -qx "sequence-report:$(dpkg --print-architecture) $VERSION" "$work/$suite.log" || { cat "$work/$suite.log"; fail "on $suite, README.md's line installed another package"; }
		echo "$deb: README.md's line installs it among every architecture's package on $suite, and it prints the line"
	done
	exit 0
fi

git checkout -q -- README.md
native=$(dpkg --print-architecture)
release_line="$release_line $native"
echo "-- the clean release of $VERSION for $native, with README.md edited, under umask 077"
echo '<!-- an unrelated edit -->' >>README.md
logged "$work/release.log" eval "$release_line"
grep -x "release: LEFT OUT, as $tag does not hold them: README.md" "$work/release.log" || fail "the release does not name README.md as left out"
grep -x "release: not signed, as gpg has no secret key here; a published release is signed" "$work/release.log"
git checkout -q -- README.md
cp "$sums" "$work/clean.sums"
cat "$work/clean.sums"
modes=$(find build-release -type f ! -perm 644)
[ -z "$modes" ] || fail "under umask 077, not mode 644: $modes"
logged "$work/release.log" eval "$release_line" >/dev/null
grep "is this release already" "$work/release.log"
cmp "$sums" "$work/clean.sums"

echo "-- the same release, whatever the checkout, the caller's environment and this machine's tools hold"
# Edits that would change the release, were the checkout's scripts run.
slip_scripts() {
	sed -i 's/gzip -9n/gzip -1n/' packaging/release.sh
	sed -i 's/-DSEQUENCE_REPORT_STATIC=ON/-DSEQUENCE_REPORT_STATIC=OFF/' packaging/downloads.sh
	[ "$(git diff --stat | wc -l)" -eq 3 ] || fail "the slips no longer change the release's scripts"
}
slip_scripts
echo notes >'my notes.txt'
git checkout -q --detach HEAD
git config --global core.autocrlf true
# This machine's C++ compilers and dpkg-buildpackage, failing.
# shellcheck disable=SC2016 # for the inner shell
fail_tools='for tool in $(cd /usr/bin && ls | grep -E "^(.*-)?(g|c|clang)\+\+(-[0-9.]+)?$") dpkg-buildpackage; do
	mount --bind /bin/false "$(readlink -f "/usr/bin/$tool")"; done && ! g++ --version && ! dpkg-buildpackage --version'
released "unshare --mount --propagation private -- bash -ec '$fail_tools >/dev/null && GZIP=--rsyncable TAR_OPTIONS=--exclude=LICENSE CXXFLAGS=-O0 DEB_BUILD_OPTIONS=nocheck SOURCE_DATE_EPOCH=1 $release_line'"
git config --global --unset core.autocrlf
git stash -q
git switch -q main
git switch -q -c other
slip_scripts
git commit -q -am "another branch, which changes the release's scripts"
echo "the same SHA256SUMS: a detached HEAD, the release's scripts edited, untracked files, GZIP, TAR_OPTIONS, core.autocrlf, flags, SOURCE_DATE_EPOCH, no C++ compiler nor dpkg-buildpackage here"

echo "-- refusals before anything is built"
refused "VERSION=${VERSION}rc1; $release_line" "a pre-release is ${VERSION}~rc1"
refused "$release_line amd64 amd64" "amd64 is named twice"
refused "$release_line ''" "'' is not one of the architectures"
refused "$release_line 'amd64;amd64'" "'amd64;amd64' is not one of the architectures"
refused "$release_line armel" "'armel' is not one of the architectures"
git tag -a "v$VERSION.5" -m mistyped
refused "VERSION=$VERSION.5; $release_line" "whose NEWS is for $VERSION, not $VERSION.5"
git tag -d "v$VERSION.5" >/dev/null
git tag -d "$tag" >/dev/null
refused "$release_line" "there is no tag $tag"
git tag "$tag" main
refused "$release_line" "$tag is a lightweight tag"
eval "$advice"

echo "-- after the advice, the tag signed, on another branch whose commit changes the release's scripts, with two secret keys"
export GNUPGHOME=$work/gnupg
git config user.signingKey '<else@example.org>'
refused "$release_line" "is not among the release managers' keys in packaging/release-keys.asc"
git config --unset user.signingKey
git tag -f -s "$tag" -m "sequence-report $VERSION" "$tag^{commit}" >/dev/null
git switch -q other
released "$release_line"
git switch -q main
signer() { gpg --batch --status-fd 1 --verify "$@" 2>/dev/null | sed -n 's/^\[GNUPG:\] VALIDSIG \([0-9A-F]*\) .*/\1/p'; }
[ -n "$(signer "$sums.asc" "$sums")" ] || fail "SHA256SUMS's signature does not verify"
[ "$(signer "$sums.asc" "$sums")" = "$(git verify-tag --raw "$tag" 2>&1 | sed -n 's/^\[GNUPG:\] VALIDSIG \([0-9A-F]*\) .*/\1/p')" ] ||
	fail "SHA256SUMS is not signed by the key that signed $tag"
[ -n "$(signer "build-release/$VERSION/sequence-report-$VERSION.tar.gz"{.asc,})" ] || fail "the tarball's signature does not verify"
grep -q " sequence-report-$VERSION.tar.gz.asc\$" "$sums" || fail "SHA256SUMS does not list the tarball's signature"
echo "SHA256SUMS and the tarball signed by the key that signed $tag; SHA256SUMS lists the tarball's signature"
cp -R "build-release/$VERSION" "$work/downloads"
sed -i '1s/^./x/' "$sums" # no digit, so that it always changes
if gpg --verify "$sums.asc" "$sums" 2>/dev/null; then fail "the signature passed a changed SHA256SUMS"; fi
echo "a changed SHA256SUMS fails the signature"
rm -rf build-release
mkdir build-release
cp -R "$work/downloads" "build-release/$VERSION"

echo "-- signals to a run that would replace the finished release"
finished=$(cd build-release && find . -type f -exec sha256sum {} + | sort)
# With job control, as a terminal would run it: else sh ignores SIGINT in it.
for point in started root build; do
	set -m
	bash -c "${release_line/release.sh/release.sh --replace}" >"$work/signal.log" 2>&1 &
	release=$!
	set +m
	for _ in $(seq 300); do
		case $point in
		started) break ;;
		root) [ ! -s "build-release/$VERSION.log" ] || break ;;
		build) ! grep -q "^-- $native\$" "build-release/$VERSION.log" 2>/dev/null || break ;;
		esac
		sleep 0.1
	done
	sleep 0.5
	kill -INT -- "-$release"
	status=0
	wait "$release" || status=$?
	[ "$status" -eq 130 ] || { cat "$work/signal.log"; fail "SIGINT at $point: status $status, not 130"; }
	grep -qF 'release: stopped by SIGINT' "$work/signal.log" || { cat "$work/signal.log"; fail "SIGINT at $point: no word of it"; }
	[ "$(cd build-release && find . -type f -exec sha256sum {} + | sort)" = "$finished" ] ||
		fail "SIGINT at $point: the finished release changed"
	[ "$(ls -A build-release)" = "$VERSION" ] || fail "SIGINT at $point: left beside the finished release: $(ls -A build-release)"
	for p in /proc/[0-9]*; do
		[[ $(readlink "$p/cwd" 2>/dev/null) != "$PWD/build-release"* ]] || fail "stopped, but its build goes on: $(tr '\0' ' ' <"$p/cmdline")"
	done
	echo "SIGINT at $point: status 130, the finished release as it was, nothing else left"
done

echo "-- two releases at once"
rm -rf build-release
for run in 1 2; do
	bash -c "$release_line" >"$work/at-once-$run.log" 2>&1 &
	eval "at_once_$run=$!"
done
# shellcheck disable=SC2154 # set by the eval
wait "$at_once_1" || { cat "$work/at-once-1.log"; fail "the first of two releases at once failed"; }
# shellcheck disable=SC2154 # set by the eval
wait "$at_once_2" || { cat "$work/at-once-2.log"; fail "the second of two releases at once failed"; }
unsigned "$sums" | cmp - "$work/clean.sums"
[ "$(ls -A build-release)" = "$VERSION" ] || fail "two releases at once left: $(ls -A build-release)"
echo "one release, the clean one's SHA256SUMS, and nothing else"

echo "-- Publish, from a worktree's branch, and from a detached HEAD, with other local tags"
git tag -a "${tag}_rc1" -m candidate "$tag^{commit}"
git tag -a private-experiment -m mine "$tag^{commit}"
origin_before=$(git -C "$work/origin.git" for-each-ref)
git worktree add -q -b maint "$work/maint" "$tag^{commit}~1"
if (cd "$work/maint" && eval "$publish_line") >/dev/null 2>&1; then fail "Publish pushed from a worktree that holds no release"; fi
[ "$(git -C "$work/origin.git" for-each-ref)" = "$origin_before" ] || fail "a refused Publish changed origin"
git checkout -q --detach "$tag^{commit}~1"
for run in 1 2; do
	eval "$publish_line" >/dev/null
	[ "$(git -C "$work/origin.git" for-each-ref --format='%(refname) %(objectname)' | sort)" = "$(printf 'refs/heads/main %s\nrefs/tags/%s %s' "$(git rev-parse "$tag^{commit}")" "$tag" "$(git rev-parse "$tag")")" ] ||
		fail "Publish $run: origin holds: $(git -C "$work/origin.git" for-each-ref --format='%(refname)')"
done
git switch -q main
echo "from a worktree with no release, refused, origin as it was; from a detached HEAD, origin holds main at the tag's commit and the tag alone, and again, it changes nothing"

echo "-- a tag made before its commit, then origin's main moved on, and a rebase"
next=${VERSION%.*}.$((${VERSION##*.} + 1))
next_tag=$(. packaging/version.sh && tag_of "$next")
VERSION=$next eval "$entry_line" >/dev/null
# Tagged by hand, then committed.
git tag -a "$next_tag" -m "sequence-report $next"
git commit -q -m "sequence-report $next" -- NEWS debian/changelog
refused "VERSION=$next; $release_line" "whose NEWS is for $VERSION, not $next"
eval "$advice"
VERSION=$next logged "$work/release.log" eval "$release_line"
tar -xzOf "build-release/$next/sequence-report-$next.tar.gz" "sequence-report-$next/NEWS" >"$work/news"
grep -q "^sequence-report $next " "$work/news" || fail "the release after the advice has no entry for $next in NEWS"
echo "the advice typed, the release's NEWS has the entry for $next"
git clone -q "$work/origin.git" "$work/elsewhere"
git -C "$work/elsewhere" commit -q --allow-empty -m "pushed meanwhile"
git -C "$work/elsewhere" push -q origin main
origin_before=$(git -C "$work/origin.git" for-each-ref)
if eval "$publish_line" >"$work/publish.log" 2>&1; then fail "Publish pushed a tag whose commit does not come after origin's main"; fi
git pull -q --rebase origin main
if eval "$publish_line" >>"$work/publish.log" 2>&1; then fail "Publish pushed, after a rebase, a tag whose commit main does not hold"; fi
[ "$(git -C "$work/origin.git" for-each-ref)" = "$origin_before" ] || fail "a refused Publish changed origin"
grep -F "git tag -f -a $next_tag" "$work/publish.log" >/dev/null || fail "the refused Publish names nothing to type: $(cat "$work/publish.log")"
echo "refused, naming what to type, and origin as it was"

echo "-- origin's tag is the release"
git tag -d "$tag" >/dev/null
logged "$work/release.log" eval "$release_line" >/dev/null
grep "is this release already" "$work/release.log"
git tag -f -a "$tag" -m moved main~1 >/dev/null
refused "$release_line" "$tag here is not origin's"
eval "$advice"
logged "$work/release.log" eval "$release_line" >/dev/null
grep "is this release already" "$work/release.log"
git remote set-url origin "ssh://nowhere.invalid/origin.git"
refused "GIT_SSH_COMMAND='echo ssh: Could not resolve hostname >&2; false' $release_line" "ssh: Could not resolve hostname"
unset GNUPGHOME

echo "-- the downloads, as a user takes them, with the archive of $next beside those of $VERSION"
cp "build-release/$next/sequence-report-$next-linux-"*.tar.gz "$work/downloads/"
cd "$work/downloads"
# shellcheck disable=SC2016 # the lines as README.md gives them
{
	names_line=$(doc_line "$readme" 'V=')
	check_line=$(doc_line "$readme" 'grep " sequence-report-$V')
	verify_line=$(doc_line "$readme" 'gpgv --keyring')
	unpack_line=$(doc_line "$readme" 'mkdir -p ~/.local && tar')
	version_line=$(sed -n 's/.*`\(sed -n 1p ~\/.local\/share\/doc\/sequence-report\/NEWS\)`.*/\1/p' "$readme")
	path_line=$(sed -n 's/.*`\(export PATH="$HOME\/.local\/bin:$PATH"\)`.*/\1/p' "$readme")
	remove_line=$(doc_line "$readme" 'rm -f ~/.local/bin/sequence-report')
	system_line=$(doc_line "$readme" 'sudo sh -c "mkdir -p /usr/local')
	system_remove_line=$(doc_line "$readme" "sudo sh -c 'rm -f /usr/local/bin")
}
[ -n "$version_line" ] || fail "README.md gives no line for the version installed"
[ -n "$path_line" ] || fail "README.md gives no line for PATH"
mkdir "$work/busybox"
ln -s "$(command -v busybox)" "$work/busybox/sha256sum"
eval "$names_line"
[ "$V" = 1.2 ] || fail "README.md's line names another release than 1.2: $names_line"
# The user's release is the one they name: here, the older of the two.
V=$VERSION
PATH=$work/busybox:$PATH eval "$check_line"
eval "$check_line"
# In a new GNUPGHOME, with the downloads alone.
mkdir -m 700 "$work/new-gnupg"
said=$(GNUPGHOME=$work/new-gnupg eval "$verify_line" 2>&1) || fail "the verify line failed: $said"
[[ $said == *'Good signature from "CI <ci@example.org>"'* ]] || fail "the verify line did not print a good signature: $said"
echo "$said"
cp SHA256SUMS "$work/SHA256SUMS"
sed -i '1s/^./x/' SHA256SUMS
if GNUPGHOME=$work/new-gnupg eval "$verify_line" >/dev/null 2>&1; then fail "the verify line passed a changed SHA256SUMS"; fi
cp "$work/SHA256SUMS" SHA256SUMS
echo "checked with GNU's and BusyBox's sha256sum, verified, and a changed SHA256SUMS refused"
for home in new lived-in; do
	export HOME=$work/home-$home
	mkdir "$HOME"
	[ "$home" = new ] || { mkdir -p "$HOME/.local/share" && chmod 700 "$HOME/.local/share"; }
	V=$VERSION
	eval "$unpack_line"
	[ "$home" = new ] || [ "$(stat -c %a "$HOME/.local/share")" = 700 ] || fail "the unpack line changed ~/.local/share's mode"
	# The newer one, with the older beside: an upgrade.
	V=$next
	eval "$unpack_line"
	[ "$(eval "$version_line")" = "$(sed -n 1p "$work/news")" ] || fail "after the upgrade, installed: $(eval "$version_line")"
	[ "$(env PATH=/usr/bin:/bin sh -c "$path_line && sequence-report")" = "$report" ] || fail "the PATH line does not find the program"
	[ "$(PATH=$HOME/.local/bin:$PATH env -u MANPATH man -w sequence-report)" = "$HOME/.local/share/man/man1/sequence-report.1.gz" ]
	[ "$(MANPATH=$HOME/.local/share/man: mman -w sequence-report)" = "$HOME/.local/share/man/man1/sequence-report.1.gz" ]
	eval "$remove_line"
	left=$(find "$HOME" -type f)
	[ -z "$left" ] || fail "left after removal: $left"
	echo "$home home: unpacked, upgraded to $next beside $VERSION's archive, run in the same shell, found by man-db and mandoc, removed"
done
# As root, with /usr/local standing for a root's own: one with bin of mode
# 2775, and one with no /usr/local at all.
for usr in "$work/lived-in/usr" "$work/bare/usr"; do
	[ "$usr" = "$work/bare/usr" ] || { mkdir -p "$usr/local/bin" && chmod 2775 "$usr/local/bin"; }
	mkdir -p "$usr"
	l=${system_line#sudo }
	eval "${l//\/usr/$usr}"
	[ -x "$usr/local/bin/sequence-report" ] || fail "the /usr/local line installed nothing under $usr"
	[ "$usr" = "$work/bare/usr" ] || [ "$(stat -c %a "$usr/local/bin")" = 2775 ] || fail "the /usr/local line changed bin's mode"
	[ "$(MANPATH=$usr/local/share/man: mman -w sequence-report)" = "$usr/local/share/man/man1/sequence-report.1.gz" ]
	l=${system_remove_line#sudo }
	eval "${l//\/usr/$usr}"
	left=$(find "$usr" -type f)
	[ -z "$left" ] || fail "left after removal under /usr/local: $left"
done
echo "under /usr/local, as root: installed, bin keeping its mode 2775, and where there was no /usr/local; found by mandoc; removed"
rm -rf "$work"
