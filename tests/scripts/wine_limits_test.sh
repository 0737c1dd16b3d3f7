#!/usr/bin/env bash
# Checks that dh_start_wine (scripts/lib.sh) never waits on Wine for ever and never opens a prefix
# without its settings: with a fake wineboot, wineserver and wine on PATH that hang or fail at
# one step, and the time limit shrunk to 1 s, it ends that prefix's programs (its own
# WINEPREFIX only), goes on when the prefix is whole, makes it again once when it is not, and
# otherwise stops naming the step that did not end or failed; it sets again a setting that
# user.reg lacks, and stops naming a setting that does not reach user.reg; Ctrl-C during a
# Wine step ends it at once.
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
# ends having made nothing; FAKE_HANG=start-fails: wine cmd exits 1. A hanging fake writes its
# pid to $FAKE_LOG.hung.
cat >"$work/bin/wineboot" <<'FAKE'
#!/bin/bash
echo "wineboot $WINEPREFIX $*" >>"$FAKE_LOG"
make() { mkdir -p "$WINEPREFIX/drive_c/windows/system32" && touch "$WINEPREFIX/system.reg" "$WINEPREFIX/drive_c/windows/system32/kernel32.dll"; }
case $FAKE_HANG in
  wineboot) echo $$ >>"$FAKE_LOG.hung"; exec sleep 600 ;;
  wineboot-once) [ "$(grep -c ^wineboot "$FAKE_LOG")" -eq 1 ] && { echo $$ >>"$FAKE_LOG.hung"; exec sleep 600; }; make ;;
  wineboot-made) make; echo $$ >>"$FAKE_LOG.hung"; exec sleep 600 ;;
  none-made) ;;
  *) make ;;
esac
FAKE
# Like Wine's, the registry reaches user.reg only when the Wine server saves it: here when
# wineserver -w or -k runs. reg add writes Wine's form: the key's backslashes doubled, each
# character past ASCII as \x and its hex code. FAKE_REG: fail (reg add of Managed exits 1),
# fail-once (the first time only), nothing (exits 0, writing nothing).
cat >"$work/bin/wineserver" <<'FAKE'
#!/bin/bash
echo "wineserver ${WINEPREFIX:-unset} $*" >>"$FAKE_LOG"
case $1 in -w | -k) [ -n "${WINEPREFIX:-}" ] && cat "$WINEPREFIX/unsaved.reg" >>"$WINEPREFIX/user.reg" 2>/dev/null && rm -f "$WINEPREFIX/unsaved.reg" ;; esac
[ "$1" = -w ] && [ "$FAKE_HANG" = wait ] && { echo $$ >>"$FAKE_LOG.hung"; exec sleep 600; }
# As Wine's, -p exits with 2 while the prefix's server runs; -k ends it.
[ "$1" = -k ] && rm -f "$WINEPREFIX/server-runs"
if [ "$1" = -p ]; then [ -f "$WINEPREFIX/server-runs" ] && exit 2; touch "$WINEPREFIX/server-runs"; fi
exit 0
FAKE
cat >"$work/bin/wine" <<'FAKE'
#!/bin/bash
echo "wine $WINEPREFIX $*" >>"$FAKE_LOG"
[ "$1" = cmd ] && [ "$FAKE_HANG" = start ] && { echo $$ >>"$FAKE_LOG.hung"; exec sleep 600; }
[ "$1" = cmd ] && [ "$FAKE_HANG" = start-fails ] && exit 1
if [ "$1" = reg ] && [ "$2" = add ]; then
  if [ "$5" = Managed ]; then
    case ${FAKE_REG:-} in
      fail) exit 1 ;;
      fail-once) grep -q "^wine .* Managed .*failed$" "$FAKE_LOG" || { echo "wine $WINEPREFIX $* failed" >>"$FAKE_LOG"; exit 1; } ;;
      nothing) exit 0 ;;
    esac
  fi
  key=${3#HKCU\\}
  printf '\n[%s] 1\n"%s"="%s"\n' "${key//\\/\\\\}" \
    "$(perl -CA -e 'print map { ord > 127 ? sprintf("\\x%04x", ord) : $_ } split //, $ARGV[0]' "$5")" "$9" >>"$WINEPREFIX/unsaved.reg"
fi
exit 0
FAKE
chmod +x "$work/bin"/*

# start CASE HANG [REG]: dh_start_wine in a build tree of its own; its exit code in $rc, its
# output in $out, the fakes' log in $log, its length in $took (s).
start() {
  local dir=$work/$1
  mkdir -p "$dir"
  log=$dir/fake.log out=$dir/out
  : >"$log"
  local t0=$SECONDS
  FAKE_LOG=$log FAKE_HANG=$2 FAKE_REG=${3:-} PATH="$work/bin:$PATH" DH_BUILD=$dir/build DH_WINE_TIMEOUT=1 \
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
# A Wine step whose command fails is a failure: the prefix is made again once, then the run stops.
expect first-start-fails     start-fails    1   2          1      'the first Wine start (wine cmd /c exit 0) failed (exit code 1)'

# holds PREFIX: user.reg holds "Managed"="N" in the section of HKCU\Software\Wine\X11 Driver,
# and the five font replacements.
holds() {
  awk '/^\[/ { x11 = index($0, "[Software\\\\Wine\\\\X11 Driver] ") == 1 } x11 && $0 == "\"Managed\"=\"N\"" { found = 1 } END { exit !found }' \
    "$1/user.reg" 2>/dev/null || return 1
  [ "$(grep -c '"=\"WenQuanYi Micro Hei"$' "$1/user.reg")" -ge 5 ]
}

# Settings that reached the registry count, though the wait for them was cut short.
start settings-saved wait
holds "$prefix" || fail "settings-saved: user.reg lacks the windows' setting"

# The prefix's settings: each case ends with them in user.reg, or stops naming the one that
# did not land, before the first Wine start, so that no test runs on that prefix.
managed='"Managed"="N" under HKCU\Software\Wine\X11 Driver'
#        case             reg        rc  says
settings() {
  local name=$1 reg=$2 want_rc=$3 says=$4
  start "$name" none "$reg"
  [ "$rc" -eq "$want_rc" ] || fail "$name: exit code $rc, expected $want_rc: $(cat "$out")"
  grep -qF -- "$says" "$out" || fail "$name: no '$says' in: $(cat "$out")"
  if [ "$want_rc" -eq 0 ]; then
    holds "$prefix" || fail "$name: user.reg lacks a setting: $(cat "$prefix/user.reg")"
  else
    ! grep -q "^wine .* cmd " "$log" || fail "$name: Wine started on the prefix without its setting"
    ! grep -q "WenQuanYi" "$out" || fail "$name: names a setting that landed: $(cat "$out")"
  fi
}
settings reg-add-fails    fail       1  "$managed"
settings reg-add-once     fail-once  0  'making the Wine prefix'
settings writes-nothing   nothing    1  "$managed"

# A prefix whose user.reg lost the setting, while every earlier sign says it holds it, gets
# it again at its next start.
start lost-setting none
holds "$prefix" || fail "lost-setting: the first start left no setting"
sed -i '/^"Managed"="N"$/d' "$prefix/user.reg"
start lost-setting none
[ "$rc" -eq 0 ] || fail "lost-setting: exit code $rc: $(cat "$out")"
grep -q "^wine .* reg add .* Managed " "$log" || fail "lost-setting: the setting was not set again"
holds "$prefix" || fail "lost-setting: user.reg lacks the setting after the next start"

# Ctrl-C during a Wine step ends the run at once: the terminal sends SIGINT to its foreground
# process group, here one of its own made with setsid; the step would last 120 s. A shell
# started in the background ignores SIGINT, and so would the one started from it: perl sets it
# back as a terminal's shell has it.
dir=$work/interrupted
mkdir -p "$dir"
log=$dir/fake.log
: >"$log"
FAKE_LOG=$log FAKE_HANG=start PATH="$work/bin:$PATH" DH_BUILD=$dir/build DH_WINE_TIMEOUT=120 \
  perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die' setsid bash -c 'unset WINEPREFIX; source "$1/scripts/lib.sh"; dh_start_wine; echo "went on after the step"' _ "$repo" \
  >"$dir/out" 2>&1 &
pid=$!
for ((i = 0; i < 300; i++)); do grep -q "^wine .* cmd " "$log" && break; sleep 0.1; done
sleep 0.5
group=$(ps -o pgid= -p "$pid" | tr -d ' ')
t0=$SECONDS
[ "$group" = "$pid" ] && kill -INT -- "-$group"
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  fail "interrupted: still running $((SECONDS - t0)) s after Ctrl-C"
  xargs kill <"$log.hung" 2>/dev/null
fi
wait "$pid"
rc=$?
[ "$rc" -ne 0 ] || fail "interrupted: exit code 0"
! grep -q "went on" "$dir/out" || fail "interrupted: the script went on: $(cat "$dir/out")"
grep -q ' -k$' "$log" || fail "interrupted: the prefix's programs were not ended"
sleep 1
while read -r hung; do
  ! kill -0 "$hung" 2>/dev/null || { fail "interrupted: the hung step $hung still runs"; kill "$hung"; }
done <"$log.hung"

[ $failures -eq 0 ] && echo "dh_start_wine: all checks passed"
exit $((failures > 0))
