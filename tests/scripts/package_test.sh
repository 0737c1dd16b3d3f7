#!/usr/bin/env bash
# Checks scripts/package: every bad setting is refused before anything is built, with its
# rule and without the key, leaving the dist folder as it was; a good one makes a copy and
# names the server deciphered from it.
# usage: package_test.sh DH_BUILD WORKDIR
# It packages in DH_BUILD's trees (the release tree is rebuilt for the setting under test).
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$2
dist=$work/dist
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

key=$(LC_ALL=C tr -dc 'A-Z0-9' </dev/urandom | head -c 110 | sed 's/./&,/55')
default_endpoint=$(sed -n 's/^set(DIFFHAWK_DEFAULT_CONFIG_ENDPOINT "\(.*\)")$/\1/p' "$repo/cmake/Settings.cmake")

# package NAME [SETTING=VALUE...]: scripts/package with those settings alone, given through
# the environment; its output in $work/NAME.out, its exit code in $rc.
package() {
  local name=$1; shift
  (
    unset DIFFHAWK_CONFIG_SERVER DIFFHAWK_CONFIG_ENDPOINT DIFFHAWK_CONFIG_KEY
    for setting in "$@"; do export "$setting"; done
    DH_BUILD=$build DH_DIST=$dist exec bash "$repo/scripts/package"
  ) >"$work/$name.out" 2>&1
  rc=$?
}

# refused NAME RULE [SETTING=VALUE...]: refused before the release build, saying RULE.
refused() {
  local name=$1 rule=$2; shift 2
  rm -rf "$dist" && mkdir -p "$dist" && echo before >"$dist/Diffhawk.exe"
  package "$name" "$@"
  [ $rc -ne 0 ] || fail "$name: exit code 0"
  grep -qF -- "$rule" "$work/$name.out" || fail "$name: no '$rule' in: $(cat "$work/$name.out")"
  ! grep -q 'configuring release' "$work/$name.out" || fail "$name: refused only after building"
  [ "$(ls -A "$dist")" = Diffhawk.exe ] && [ "$(cat "$dist/Diffhawk.exe")" = before ] || fail "$name: dist changed"
  ! grep -q "${key:5:40}" "$work/$name.out" || fail "$name: the key shows"
}

server=DIFFHAWK_CONFIG_SERVER
refused no-port 'must be host:port' $server=127.0.0.1
refused empty-port 'must be host:port' $server=127.0.0.1:
refused no-host 'must be host:port' $server=:36123
refused ipv6 'must be host:port' $server=::1:36123
refused bar-in-host 'must be host:port' "$server=a|b:36123"
refused port-letters 'must be host:port' $server=127.0.0.1:80a
refused port-0 'must be from 1 to 65535, not 0' $server=127.0.0.1:0
refused port-65536 'must be from 1 to 65535, not 65536' $server=127.0.0.1:65536
refused port-99999 'must be from 1 to 65535, not 99999' $server=127.0.0.1:99999
refused port-long 'must be from 1 to 65535, not 1000000' $server=127.0.0.1:1000000
# Leading zeros are refused as in the host's numbers, whatever the length.
for port in 00080 000080 00000080 080 00; do
  refused "port-$port" "the port of DIFFHAWK_CONFIG_SERVER must be written without leading zeros: '$port'" "$server=127.0.0.1:$port"
done
refused host-too-long "'configuration.example|80' has 24" $server=configuration.example:80
# A host that is neither an IPv4 address nor a name; one starting with a hyphen would reach
# endpoint_cipher as an option.
for host in ... 999.999.999.999 1.2.3 256.0.0.1 -h -x.example a..b a-.example game.123; do
  refused "host$host" "the host of DIFFHAWK_CONFIG_SERVER must be an IPv4 address" "$server=$host:80"
done
refused key-short 'it has 110 characters, 1 of them commas, 0 neither' $server=127.0.0.1:36123 "DIFFHAWK_CONFIG_KEY=${key:0:110}"
refused key-two-commas 'it has 111 characters, 2 of them commas' $server=127.0.0.1:36123 "DIFFHAWK_CONFIG_KEY=,${key:1}"
refused key-line-end 'it has 112 characters, 1 of them commas, 1 neither' $server=127.0.0.1:36123 "DIFFHAWK_CONFIG_KEY=$key"$'\r'
refused empty-server 'DIFFHAWK_CONFIG_SERVER is set but empty' $server=
refused empty-key 'DIFFHAWK_CONFIG_KEY is set but empty' $server=127.0.0.1:36123 DIFFHAWK_CONFIG_KEY=
refused empty-endpoint 'DIFFHAWK_CONFIG_ENDPOINT is set but empty' DIFFHAWK_CONFIG_ENDPOINT= "DIFFHAWK_CONFIG_KEY=$key"
refused server-and-endpoint 'both name the server' $server=127.0.0.1:36123 \
  "DIFFHAWK_CONFIG_ENDPOINT=$default_endpoint" "DIFFHAWK_CONFIG_KEY=$key"
refused endpoint-alone 'goes with the key' "DIFFHAWK_CONFIG_ENDPOINT=$default_endpoint"
refused key-alone 'neither DIFFHAWK_CONFIG_SERVER nor' "DIFFHAWK_CONFIG_KEY=$key"
refused endpoint-short 'at least 40 digits' DIFFHAWK_CONFIG_ENDPOINT=ABCD "DIFFHAWK_CONFIG_KEY=$key"
refused endpoint-other-key 'made with another key' "DIFFHAWK_CONFIG_ENDPOINT=$default_endpoint" "DIFFHAWK_CONFIG_KEY=$key"

# A server and a key of its own.
rm -rf "$dist"
package good $server=127.0.0.1:36123 "DIFFHAWK_CONFIG_KEY=$key"
[ $rc -eq 0 ] || fail "good: exit code $rc: $(cat "$work/good.out")"
grep -qx '  server       127.0.0.1:36123 (deciphered from the file)' "$work/good.out" || fail "good: $(cat "$work/good.out")"
[ "$(head -c 2 "$dist/Diffhawk.exe" 2>/dev/null)" = MZ ] || fail "good: no program in dist"
[ "$(ls -A "$dist")" = Diffhawk.exe ] || fail "good: dist holds $(ls -A "$dist")"
! grep -q "${key:5:40}" "$work/good.out" || fail "good: the key shows"
# The native tree is a run's: packaging beside a run on the same build tree never builds in it.
! grep -q 'building native' "$work/good.out" || fail "good: built in the native tree"

[ $failures -eq 0 ] && echo "scripts/package: all checks passed"
exit $((failures > 0))
