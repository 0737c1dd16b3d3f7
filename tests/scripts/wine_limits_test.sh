#!/usr/bin/env bash
# Checks that dh_start_wine (scripts/lib.sh) never waits on Wine for ever: with a fake wineboot,
# wineserver and wine on PATH that hang at one step, and the time limit shrunk to 1 s, it ends
# that prefix's programs (its own WINEPREFIX only), goes on when the prefix is whole, makes it
# again once when it is not, and otherwise stops naming the step that did not end.
# usage: wine_limits_test.sh WORKDIR
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
rm -rf "$work" && mkdir -p "$work/bin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The fakes log "program WINEPREFIX arguments" to $FAKE_LOG; FAKE_HANG names the step that
# hangs: wineboot (makes nothing), wineboot-once (the first time only), wineboot-made (after
# making the prefix), wait (wineserver -w), start (wine cmd); FAKE_HANG=none-made: wineboot
# ends having made nothing.
cat >"$work/bin/wineboot" <<'FAKE'
#!/bin/bash
echo "wineboot $WINEPREFIX $*" >>"$FAKE_LOG"
make() { mkdir -p "$WINEPREFIX/drive_c/windows/system32" && touch "$WINEPREFIX/system.reg" "$WINEPREFIX/drive_c/windows/system32/kernel32.dll"; }
case $FAKE_HANG in
  wineboot) exec sleep 600 ;;
  wineboot-once) [ "$(grep -c ^wineboot "$FAKE_LOG")" -eq 1 ] && exec sleep 600; make ;;
  wineboot-made) make; exec sleep 600 ;;
  none-made) ;;
  *) make ;;
esac
FAKE
cat >"$work/bin/wineserver" <<'FAKE'
#!/bin/bash
echo "wineserver ${WINEPREFIX:-unset} $*" >>"$FAKE_LOG"
[ "$1" = -w ] && [ "$FAKE_HANG" = wait ] && exec sleep 600
exit 0
FAKE
# reg add saves at once here; real Wine writes user.reg when its server ends.
cat >"$work/bin/wine" <<'FAKE'
#!/bin/bash
echo "wine $WINEPREFIX $*" >>"$FAKE_LOG"
[ "$1" = cmd ] && [ "$FAKE_HANG" = start ] && exec sleep 600
if [ "$1" = reg ] && [ "$5" = Managed ]; then echo '"Managed"="N"' >>"$WINEPREFIX/user.reg"; fi
exit 0
FAKE
chmod +x "$work/bin"/*

# start CASE HANG: dh_start_wine in a build tree of its own; its exit code in $rc, its
# output in $out, the fakes' log in $log, its length in $took (s).
start() {
  local dir=$work/$1
  mkdir -p "$dir"
  log=$dir/fake.log out=$dir/out
  : >"$log"
  local t0=$SECONDS
  FAKE_LOG=$log FAKE_HANG=$2 PATH="$work/bin:$PATH" DH_BUILD=$dir/build DH_WINE_TIMEOUT=1 \
    timeout 60 bash -c 'unset WINEPREFIX; source "$1/scripts/lib.sh"; dh_start_wine' _ "$repo" >"$out" 2>&1
  rc=$?
  took=$((SECONDS - t0))
  prefix=$dir/build/wineprefix
}

# expect CASE HANG RC WINEBOOTS KILLS SAYS: the exit code, how many times wineboot ran,
# whether the prefix's programs were ended (0/1), and a text the output holds.
expect() {
  local name=$1 hang=$2 want_rc=$3 boots=$4 kills=$5 says=$6
  start "$name" "$hang"
  [ "$rc" -eq "$want_rc" ] || fail "$name: exit code $rc, expected $want_rc: $(cat "$out")"
  [ "$took" -le 30 ] || fail "$name: took $took s"
  [ "$(grep -c '^wineboot ' "$log")" -eq "$boots" ] || fail "$name: wineboot ran $(grep -c '^wineboot ' "$log") times, expected $boots"
  local k
  k=$(grep -c ' -k$' "$log")
  if [ "$kills" -eq 1 ]; then [ "$k" -ge 1 ] || fail "$name: the prefix's programs were not ended"; else [ "$k" -eq 0 ] || fail "$name: ended the prefix's programs"; fi
  grep -v "^[a-z]* $prefix " "$log" | grep -q . && fail "$name: a Wine command for another prefix: $(grep -v "^[a-z]* $prefix " "$log")"
  grep -qF -- "$says" "$out" || fail "$name: no '$says' in: $(cat "$out")"
}

#      case                  hangs          rc  wineboots  kills  says
expect fresh                 none           0   1          0      'making the Wine prefix'
# The seen case: wineboot made the prefix, but its programs never end.
expect programs-never-end    wait           0   1          1      'did not end within 1 s'
expect wineboot-hangs-whole  wineboot-made  0   1          1      'wineboot did not end'
expect wineboot-hangs-once   wineboot-once  0   2          1      'making it again'
expect wineboot-hangs        wineboot       1   2          1      'wineboot did not end within 1 s, twice'
expect no-kernel32           none-made      1   2          1      'no kernel32.dll'
expect first-start-hangs     start          0   1          1      'the first Wine start'
# After a cut-short start the Wine server is started again.
[ "$(grep -c ' -p$' "$log")" -ge 2 ] || fail "first-start-hangs: the Wine server was not started again"
# Settings that reached the registry count, though the wait for them was cut short.
start settings-saved wait
[ -f "$prefix/diffhawk-settings" ] || fail "settings-saved: the prefix's settings were not recorded"

[ $failures -eq 0 ] && echo "dh_start_wine: all checks passed"
exit $((failures > 0))
