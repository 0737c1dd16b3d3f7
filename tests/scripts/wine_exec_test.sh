#!/usr/bin/env bash
# Checks scripts/wine-exec, ctest's emulator for the Windows tree: a test program's listing
# reaches ctest whole or the listing fails, whatever the state of TMPDIR; a Wine that died
# before listing anything is tried again; any other run passes its exit code through. A fake
# wine on PATH lists tests as a test program does, ignoring write errors.
# usage: wine_exec_test.sh WORKDIR
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work" && mkdir -p "$work/bin" "$work/tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# FAKE_LIST: whole (200 tests), empty (nothing, exit 0), cut (the last line without its end),
# dies (nothing, exit 3), dies-once (the first time only); a run that lists nothing exits 7.
cat >"$work/bin/wine" <<'FAKE'
#!/bin/bash
echo "wine $*" >>"$FAKE_LOG"
[[ " $* " == *" --gtest_list_tests "* ]] || exit 7
list() { for ((i = 1; i <= 200; i++)); do printf 'Suite%d.\n  Test%d\n' "$i" "$i"; done 2>/dev/null; }
case $FAKE_LIST in
  whole) list ;;
  empty) ;;
  cut) list; printf 'Suite201.\n  Tes' ;;
  dies) exit 3 ;;
  dies-once) [ "$(grep -c . "$FAKE_LOG")" -eq 1 ] && exit 3; list ;;
esac
exit 0
FAKE
chmod +x "$work/bin/wine"
FAKE_LIST=whole FAKE_LOG=/dev/null "$work/bin/wine" t.exe --gtest_list_tests >"$work/whole"

# exec CASE LIST [ARGS...]: scripts/wine-exec t.exe ARGS (--gtest_list_tests by default) with
# the fake listing LIST; exit code in $rc, output in $work/CASE.out and .err.
exec_case() {
  local name=$1 list=$2; shift 2
  [ $# -gt 0 ] || set -- --gtest_list_tests
  log=$work/$name.log
  : >"$log"
  FAKE_LIST=$list FAKE_LOG=$log PATH="$work/bin:$PATH" TMPDIR=${TMP_DIR:-$work/tmp} \
    timeout 60 bash "$repo/scripts/wine-exec" t.exe "$@" >"$work/$name.out" 2>"$work/$name.err"
  rc=$?
}
# expect CASE LIST RC TRIES WHOLE SAYS: the exit code, how many times wine ran, whether the
# output is the whole listing (1) or anything else (0), and a text on stderr (- for none).
expect() {
  local name=$1 list=$2 want_rc=$3 tries=$4 whole=$5 says=$6
  exec_case "$name" "$list"
  [ "$rc" -eq "$want_rc" ] || fail "$name: exit code $rc, expected $want_rc: $(cat "$work/$name.err")"
  [ "$(grep -c . "$log")" -eq "$tries" ] || fail "$name: wine ran $(grep -c . "$log") times, expected $tries"
  if [ "$whole" -eq 1 ]; then
    cmp -s "$work/$name.out" "$work/whole" || fail "$name: the listing is not whole: $(wc -l <"$work/$name.out") lines"
  fi
  [ "$says" = - ] || grep -qF -- "$says" "$work/$name.err" || fail "$name: no '$says' in: $(cat "$work/$name.err")"
}
#      case        list       rc  tries  whole  says
expect whole       whole      0   1      1      -
expect empty       empty      1   3      0      'listed no tests'
expect cut         cut        1   1      0      'cut short'
expect dies        dies       3   3      0      'before t.exe listed anything (try 3 of 3)'
expect dies-once   dies-once  0   2      1      'try 1 of 3'

# With TMPDIR full the listing still comes whole: TMPDIR a tmpfs of 4 KiB, filled, in a mount
# namespace of its own (as root, or else as root of a user namespace of its own).
full=$work/full
mkdir -p "$full"
log=$work/full.log
: >"$log"
if unshare -m true 2>/dev/null; then namespace=(unshare -m); else namespace=(unshare -rm); fi
# shellcheck disable=SC2016
"${namespace[@]}" bash -c 'mount -t tmpfs -o size=4k tmpfs "$1" 2>/dev/null || exit 99
  head -c 8192 /dev/zero >"$1/filler" 2>/dev/null
  FAKE_LIST=whole FAKE_LOG=$2 PATH="$3:$PATH" TMPDIR=$1 timeout 60 bash "$4/scripts/wine-exec" t.exe --gtest_list_tests' \
  _ "$full" "$log" "$work/bin" "$repo" >"$work/full.out" 2>"$work/full.err"
rc=$?
if [ "$rc" -eq 99 ]; then
  echo "note: no tmpfs can be mounted here (neither root nor user namespaces): the full TMPDIR is not checked"
else
  [ "$rc" -eq 0 ] || fail "full TMPDIR: exit code $rc: $(cat "$work/full.err")"
  cmp -s "$work/full.out" "$work/whole" || fail "full TMPDIR: the listing is not whole: $(wc -l <"$work/full.out") lines of $(wc -l <"$work/whole")"
fi

# Any other run is the program's own: its arguments and exit code pass through, once.
exec_case run whole --gtest_filter=A.B
[ "$rc" -eq 7 ] || fail "run: exit code $rc, expected 7"
[ "$(cat "$log")" = "wine t.exe --gtest_filter=A.B" ] || fail "run: wine ran as: $(cat "$log")"

[ $failures -eq 0 ] && echo "scripts/wine-exec: all checks passed"
exit $((failures > 0))
