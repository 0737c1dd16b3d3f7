#!/usr/bin/env bash
# Checks that every user-facing script answers --help and -h with what it does, its settings
# and exit codes, and refuses an argument it does not take, before it does anything: nothing
# installed, configured, built, started or written. They run from a copy of scripts/ with
# fakes on PATH that log every call.
# usage: arguments_test.sh WORKDIR
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work" && mkdir -p "$work/bin" "$work/repo/cmake" "$work/repo/src/app"
cp -r "$repo/scripts" "$work/repo/"
cp "$repo/cmake/Settings.cmake" "$work/repo/cmake/"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

calls=$work/calls
for program in dpkg-query apt-get sudo cmake ctest make wine wine64 wineserver wineboot Xvfb xdotool \
  clang clang++ convert import x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$program" "$calls" >"$work/bin/$program"
done
chmod +x "$work/bin"/*

# script NAME ARGS...: runs the copy of scripts/NAME; exit code in $rc, output in $out/$err.
script() {
  local name=$1; shift
  rm -rf "$work/build" "$work/dist" && mkdir -p "$work/dist" && echo before >"$work/dist/Diffhawk.exe"
  : >"$calls"
  out=$work/out err=$work/err
  (cd "$work" && PATH="$work/bin:$PATH" DH_BUILD=$work/build DH_DIST=$work/dist DH_OUT=$work/out.d \
    timeout 60 bash "$work/repo/scripts/$name" "$@") >"$out" 2>"$err"
  rc=$?
}

# untouched WHAT: the last run did nothing.
untouched() {
  [ ! -s "$calls" ] || fail "$1: ran $(paste -sd ';' "$calls")"
  [ ! -e "$work/build" ] || fail "$1: made the build tree"
  [ ! -e "$work/out.d" ] || fail "$1: made the output folder"
  [ "$(cat "$work/dist/Diffhawk.exe")" = before ] || fail "$1: wrote dist"
  [ -z "$(ls -A "$work/repo/src/app")" ] || fail "$1: drew the icon"
}

for name in run test bench package fuzz install check-imports make-icon wine-exec; do
  for help in --help -h; do
    script "$name" "$help"
    [ "$rc" -eq 0 ] || fail "$name $help: exit code $rc: $(cat "$err")"
    head -n 1 "$out" | grep -q "^usage: scripts/$name" || fail "$name $help: no usage line: $(head -n 3 "$out")"
    grep -q '^Exit codes: 0 ' "$out" || fail "$name $help: no exit codes"
    untouched "$name $help"
  done
done
for name in run test bench package install make-icon; do
  for args in bogus --bogus 'x --help'; do
    # shellcheck disable=SC2086
    script "$name" $args
    [ "$rc" -eq 2 ] || fail "$name $args: exit code $rc, expected 2: $(cat "$err")"
    grep -q -- "--help" "$err" || fail "$name $args: no pointer to --help: $(cat "$err")"
    untouched "$name $args"
  done
done
# Fuzzing takes a positive whole number of seconds, and no more.
for args in 0 00 -5 1.5 abc 1e3 '10 20' 9999999; do
  # shellcheck disable=SC2086
  script fuzz $args
  [ "$rc" -eq 2 ] || fail "fuzz $args: exit code $rc, expected 2: $(cat "$err")"
  untouched "fuzz $args"
done
script fuzz ''
[ "$rc" -eq 2 ] || fail "fuzz '': exit code $rc, expected 2"
untouched "fuzz ''"
# A script that takes a program says what is wrong with what it was given.
echo MZ >"$work/program.exe"
while IFS='|' read -r name args says; do
  # shellcheck disable=SC2086
  script "$name" $args
  [ "$rc" -eq 2 ] || fail "$name $args: exit code $rc, expected 2: $(cat "$err")"
  grep -qF -- "$says" "$err" || fail "$name $args: no '$says' in: $(cat "$err")"
  untouched "$name $args"
done <<CASES
check-imports||takes one argument
check-imports|$work/program.exe $work/program.exe|takes one argument
check-imports|$work/missing.exe|no file $work/missing.exe
check-imports|$work|no file $work
wine-exec||takes a Windows program
CASES

[ $failures -eq 0 ] && echo "the scripts' arguments: all checks passed"
exit $((failures > 0))
