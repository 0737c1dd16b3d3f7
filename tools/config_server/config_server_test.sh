#!/usr/bin/env bash
# Checks the reference configuration server's answers over real loopback connections.
# usage: config_server_test.sh SERVER WORKDIR
set -u
server=$1
work=$2
mkdir -p "$work"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ask NAME REQUEST [server options...]: starts a one-connection server on a free port,
# sends REQUEST, and leaves what came back in $work/NAME.out and the record in $work/NAME.rec.
ask() {
  local name=$1 request=$2; shift 2
  rm -f "$work/$name".*
  "$server" --port 0 --port-file "$work/$name.port" --once --close-after-reply \
    --record "$work/$name.rec" "$@" >"$work/$name.log" 2>&1 &
  local pid=$! i
  # Until it listens or has ended: on a loaded machine the start may take seconds.
  for i in $(seq 600); do [ -s "$work/$name.port" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  local port
  port=$(cat "$work/$name.port" 2>/dev/null) || { fail "$name: no port file"; kill $pid; return; }
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf '%s' "$request" >&3
  timeout 30 cat <&3 >"$work/$name.out"
  exec 3>&-
  wait $pid || fail "$name: server exited with $?"
}

expect_bytes() {  # NAME FILE-WITH-EXPECTED-BYTES
  cmp -s "$work/$1.out" "$2" || fail "$1: got $(od -An -c "$work/$1.out" | head -c 300)"
}

field_count() { tr -cd '|' <"$1" | wc -c | awk '{print $1 + 1}'; }

ask default 99
[ "$(field_count "$work/default.out")" -eq 18 ] || fail "default: not 18 fields"
iconv -f GBK -t UTF-8 "$work/default.out" | grep -q '^OK|找茬示例游戏|[0-9|]*[0-9]$' || fail "default: $(cat "$work/default.out")"
printf 99 | cmp -s - "$work/default.rec" || fail "default: record is not the request"

ask fewer 99 --fields 17
[ "$(field_count "$work/fewer.out")" -eq 17 ] || fail "fewer: not 17 fields"
head -c "$(stat -c %s "$work/fewer.out")" "$work/default.out" | cmp -s - "$work/fewer.out" || fail "fewer: not a prefix"

printf '# comment\nOK\n觸摸找茬\n\n12\n' >"$work/fields.txt"
ask file 99 --reply-file "$work/fields.txt"
printf 'OK|觸摸找茬||12' | iconv -f UTF-8 -t GBK >"$work/file.expected"
expect_bytes file "$work/file.expected"
# 觸 ends in the byte of "|": still one field, so --fields 2 keeps it whole.
ask file2 99 --reply-file "$work/fields.txt" --fields 2
printf 'OK|觸摸找茬' | iconv -f UTF-8 -t GBK >"$work/file2.expected"
expect_bytes file2 "$work/file2.expected"

ask hex 99 --reply-hex 4F4B007C31
printf 'OK\0|1' >"$work/hex.expected"
expect_bytes hex "$work/hex.expected"

ask chunks 99 --chunk 3 --delay 20
expect_bytes chunks "$work/default.out"

ask garbage 99 --garbage 100000
[ "$(stat -c %s "$work/garbage.out")" -eq 100000 ] || fail "garbage: wrong size"
[ "$(tr -d '\000|' <"$work/garbage.out" | wc -c)" -eq 100000 ] || fail "garbage: holds NUL or |"

ask wrong xy
[ ! -s "$work/wrong.out" ] || fail "wrong request: answered"
printf xy | cmp -s - "$work/wrong.rec" || fail "wrong request: not recorded"

ask atonce 99 --close-at-once
[ ! -s "$work/atonce.out" ] || fail "close at once: answered"

"$server" --help | grep -q -- '--never-answer' || fail "help: incomplete"
"$server" --bogus >/dev/null 2>&1 && fail "unknown option accepted"

[ $failures -eq 0 ] && echo "config_server: all checks passed"
exit $((failures > 0))
