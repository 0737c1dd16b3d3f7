#!/usr/bin/env bash
# Checks that endpoint_cipher reads the server back from a program file: the endpoint text
# and the key stand among other texts and bytes, each possibly right after another text.
# usage: read_program_test.sh TOOL WORKDIR
set -u
tool=$1
work=$2
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

key=$(LC_ALL=C tr -dc 'A-Z0-9' </dev/urandom | head -c 110 | sed 's/./&,/55')
other=$(LC_ALL=C tr -dc 'A-Z0-9' </dev/urandom | head -c 110 | sed 's/./&,/7')
printf '%s\n' "$key" >"$work/key"
printf '%s\n' "$other" >"$work/other"
text=$("$tool" --key-file "$work/key" 'game.example|8080')
text_other=$("$tool" --key-file "$work/other" '10.0.0.2|99')

# program NAME PIECES...: a file of the pieces, each followed by a NUL, between random bytes.
program() {
  local name=$1 piece; shift
  { head -c 3000 /dev/urandom
    for piece in "$@"; do printf '%s\0' "$piece"; head -c 500 /dev/urandom; done
  } >"$work/$name"
}

# reads NAME EXPECTED: the tool prints EXPECTED for the file, or fails when EXPECTED is empty.
reads() {
  local got rc
  got=$("$tool" --read-program "$work/$1" 2>"$work/$1.err"); rc=$?
  if [ -n "$2" ]; then
    [ $rc -eq 0 ] && [ "$got" = "$2" ] || fail "$1: got '$got' (exit $rc), expected '$2'"
  else
    [ $rc -ne 0 ] && [ -z "$got" ] || fail "$1: got '$got' (exit $rc), expected a failure"
  fi
  grep -q -e "$key" -e "$other" "$work/$1.err" && fail "$1: the key shows in the error"
}

program plain "$key" "$text"
reads plain 'game.example|8080'
# Hex digits and key characters of texts that end right before them; decoys of their form.
program joined "0123456789ABCDEF" "ABC0123$text" "QQ9$key" "$(tr A-Z a-z <<<"$text")" "${key:1}"
reads joined 'game.example|8080'
# Each endpoint text with its own key: two servers, which one is not for this tool to guess.
program two "$key" "$text" "$other" "$text_other"
reads two ''
program no-key "$text"
reads no-key ''
program other-key "$other" "$text"
reads other-key ''

# --decipher tells an endpoint text made with another key.
"$tool" --key-file "$work/key" --decipher "$text" | grep -qx 'game.example|8080' || fail "decipher: wrong"
"$tool" --key-file "$work/other" --decipher "$text" >/dev/null 2>&1 && fail "decipher under another key: accepted"

# After --, a HOST|PORT that starts with a hyphen is the endpoint, not an option.
dashed=$("$tool" --key-file "$work/key" -- '-h|80') || fail "-- -h|80: refused"
"$tool" --key-file "$work/key" --decipher "$dashed" | grep -qx -- '-h|80' || fail "-- -h|80: deciphers wrong"

[ $failures -eq 0 ] && echo "endpoint_cipher --read-program: all checks passed"
exit $((failures > 0))
