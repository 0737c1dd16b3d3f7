#!/usr/bin/env bash
# Checks routines of scripts/lib.sh that the scripts build and wait with: path settings taken
# relative to the current folder, a tree whose configuration was cut short configured again, a
# failed build showing its log's last lines, the configuration server's host rule, a wait
# for a window that ends with the program that should show it, and scripts/test's second run
# of a Windows test that failed.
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

# A Windows test that fails once runs once more, alone, and counts as passed only when it
# passes then; the closing lines name it. A tiny ctest project: "flaky" fails its first run,
# "broken" every run, "ok" none; each run adds the test's name to runs.
suite=$work/suite
mkdir -p "$suite"
cat >"$suite/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(suite NONE)
enable_testing()
foreach(name ok flaky broken)
  add_test(NAME ${name} COMMAND sh ${CMAKE_SOURCE_DIR}/case.sh ${name} ${CMAKE_BINARY_DIR})
endforeach()
CMAKE
cat >"$suite/case.sh" <<'CASE'
echo "$1" >>"$2/runs"
case $1 in
  flaky) [ -f "$2/flaky-ran" ] && exit 0; touch "$2/flaky-ran" ;;
  broken) ;;
  *) exit 0 ;;
esac
echo "[  FAILED  ] $1 here"
exit 1
CASE
cmake -S "$suite" -B "$suite/build" >/dev/null || fail "the tiny suite does not configure"
# rerun CASE SUITE TESTS STATUS CLOSING AGAIN RUNS: runs the tests matching TESTS as the suite
# SUITE, then the closing lines: the exit status, the closing line, the "passed when run again"
# line (none: no such line), and how often each test ran, sorted.
rerun() {
  local name=$1 suite_name=$2 tests=$3 want_status=$4 closing=$5 again=$6 runs=$7
  rm -f "$suite/build/runs" "$suite/build/flaky-ran"
  DH_BUILD=$work/build bash -c 'source "$1/scripts/lib.sh"; DH_TEST_LOG=$2/$6.log
    dh_run_suite "$3" "$4" -R "$5" && dh_close_results "$3"' _ "$repo" "$work" "$suite_name" "$suite/build" "$tests" "$name" \
    >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [ "$status" -eq "$want_status" ] || fail "$name: exit status $status, expected $want_status: $(cat "$work/$name.out" "$work/$name.err")"
  [ "$(tail -n 1 "$work/$name.out")" = "$closing" ] || fail "$name: closing line '$(tail -n 1 "$work/$name.out")', expected '$closing'"
  if [ "$again" = none ]; then
    ! grep -q 'passed when run again' "$work/$name.out" || fail "$name: $(grep 'passed when run again' "$work/$name.out")"
  else
    grep -qx "passed when run again: $again" "$work/$name.out" || fail "$name: no 'passed when run again: $again' in: $(cat "$work/$name.out")"
  fi
  [ "$(sort "$suite/build/runs" | uniq -c | awk '{ printf "%s%s*%s", sep, $2, $1; sep = " " }')" = "$runs" ] ||
    fail "$name: the tests ran $(sort "$suite/build/runs" | uniq -c | paste -sd ' '), expected $runs"
}
#     case               suite     tests                 status  closing                 again            runs
rerun all-three          windows   '^(ok|flaky|broken)$' 1       '2 passed, 1 failed'    'windows: flaky' 'broken*2 flaky*2 ok*1'
rerun flaky-alone        capture16 '^(ok|flaky)$'        0       '2 passed, 0 failed'    'capture16: flaky' 'flaky*2 ok*1'
rerun none-fails         windows   '^ok$'                0       '1 passed, 0 failed'    none             'ok*1'
# Native tests are never run again.
rerun native             native    '^(ok|flaky)$'        1       '1 passed, 1 failed'    none             'flaky*1 ok*1'
# The failure shown is the one that failed twice, not the one that passed when run again.
grep -q 'broken here' "$work/all-three.err" || fail "all-three: the failure of broken does not show: $(cat "$work/all-three.err")"
! grep -q 'flaky here' "$work/all-three.err" || fail "all-three: shows the failure of flaky, which passed when run again"
grep -q 'flaky here' "$work/all-three.log" || fail "all-three: the log lacks flaky's first run"

[ $failures -eq 0 ] && echo "scripts/lib.sh: all checks passed"
exit $((failures > 0))
