#!/usr/bin/env bash
# Checks routines of scripts/lib.sh that the scripts build and wait with: path settings taken
# relative to the current folder, a tree whose configuration was cut short configured again, a
# failed build showing its log's last lines, the configuration server's host rule, and a wait
# for a window that ends with the program that should show it.
# usage: lib_test.sh WORKDIR
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Path settings as a user gives them, relative to where the script starts.
mkdir -p "$work/here"
got=$(cd "$work/here" && DH_BUILD=b DH_OUT=o/x DH_DIST=../d WINEPREFIX=p \
  bash -c 'source "$1/scripts/lib.sh"; echo "$DH_BUILD $DH_OUT $DH_DIST $WINEPREFIX"' _ "$repo")
[ "$got" = "$work/here/b $work/here/o/x $work/here/../d $work/here/p" ] || fail "relative paths: $got"
got=$(cd "$work/here" && DH_BUILD= bash -c 'source "$1/scripts/lib.sh"; echo "$DH_BUILD"' _ "$repo")
[ "$got" = "$repo/build" ] || fail "empty DH_BUILD: $got"

# A project that builds in a moment; told to fail, its one target prints lines that the
# error filter does not show, as make's "No rule to make target 'Makefile'" was.
project=$work/project
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(tiny NONE)
add_custom_target(all_of_it ALL COMMAND sh ${CMAKE_SOURCE_DIR}/step.sh ${CMAKE_BINARY_DIR})
CMAKE
cat >"$project/step.sh" <<'STEP'
[ -f "$1/broken" ] || exit 0
echo "the last words"
printf 'more\n%.0s' 1 2 3 4
exit 3
STEP
# lib CODE: CODE after sourcing lib.sh, building the tiny project in $work/build.
lib() { DH_BUILD=$work/build bash -c 'source "$1/scripts/lib.sh"; DH_REPO=$2; eval "$3"' _ "$repo" "$project" "$1"; }

lib 'dh_build tiny' >"$work/first.out" 2>&1 || fail "first build: $(cat "$work/first.out")"
# Configuration cut short: the cache written, the Makefile not yet.
rm -f "$work/build/tiny/Makefile"
lib 'dh_build tiny' >"$work/cut.out" 2>&1 || fail "after a cut-short configuration: $(cat "$work/cut.out")"
[ -f "$work/build/tiny/Makefile" ] || fail "after a cut-short configuration: no Makefile"
# A failed build whose log has no line the error filter shows.
touch "$work/build/tiny/broken"
lib 'dh_build tiny' >"$work/broken.out" 2>&1 && fail "broken build: succeeded"
grep -q 'the last words' "$work/broken.out" || fail "broken build: the log's last lines do not show: $(cat "$work/broken.out")"

# The host of DIFFHAWK_CONFIG_SERVER.
for host in 127.0.0.1 0.0.0.0 255.255.255.255 localhost game-1.example.com a 9a x.y2 4chan.org; do
  lib "dh_valid_host '$host'" || fail "host '$host' refused"
done
for host in ... 999.999.999.999 1.2.3 1.2.3.4.5 256.1.1.1 01.2.3.4 1.2.3.04 -a -h a- a..b .a a. \
  host.123 a-.b a_b 'a b' ''; do
  lib "dh_valid_host '$host'" && fail "host '$host' accepted"
done

# A wait for a window stops when the program that should show it has ended.
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/xdotool"
chmod +x "$work/bin/xdotool"
t0=$SECONDS
PATH="$work/bin:$PATH" lib 'sleep 1 & dh_wait_window Nothing 30 $!' && fail "window wait: found a window"
[ $((SECONDS - t0)) -le 10 ] || fail "window wait: waited $((SECONDS - t0)) s after the program ended"

[ $failures -eq 0 ] && echo "scripts/lib.sh: all checks passed"
exit $((failures > 0))
