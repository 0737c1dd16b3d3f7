# Shared by scripts/test, scripts/run, scripts/bench and scripts/package: installing, building,
# and the Wine session.
# shellcheck shell=bash

DH_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DH_BUILD=${DH_BUILD:-$DH_REPO/build}
DH_JOBS=${DH_JOBS:-$(nproc)}
# The script running, as the README writes it.
DH_COMMAND=scripts/$(basename "$0")

DH_PACKAGES=(cmake make g++ g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
  xvfb xauth x11-utils xdotool imagemagick fonts-wqy-zenhei fonts-wqy-microhei googletest iproute2
  libx11-dev)
# Enough to build Diffhawk.exe in the Windows tree (the cross binutils come with the
# compiler) and endpoint_cipher in the native tree: a packaging machine needs no Wine.
DH_BUILD_PACKAGES=(cmake make g++ g++-mingw-w64-x86-64-posix googletest)

dh_log() { printf '== %s\n' "$*" >&2; }

# dh_install [packages...]: installs those of the packages (all of DH_PACKAGES by default)
# that are missing.
dh_install() {
  local missing=() p
  [ $# -gt 0 ] || set -- "${DH_PACKAGES[@]}"
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if ! dh_has_network; then
    dh_cannot_install "${missing[@]}"
    return 1
  fi
  dh_log "installing ${missing[*]}"
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  if ! { $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null; }; then
    dh_cannot_install "${missing[@]}"
    return 1
  fi
}

# Whether this network namespace has an interface besides the loopback: one that unshare -n
# made has none, and apt-get cannot reach its mirror from it.
dh_has_network() { awk -F: 'NR > 2 && $1 !~ /^ *lo$/ { found = 1 } END { exit !found }' /proc/net/dev; }

dh_cannot_install() {
  local sudo=
  [ "$(id -u)" -eq 0 ] || sudo='sudo '
  {
    echo "== Missing packages: $*"
    if dh_has_network; then
      echo "   apt-get could not install them (its messages are above). Install them, then run this again:"
    else
      echo "   apt-get cannot reach its mirror from here: this network namespace has only its loopback"
      echo "   (as one made with unshare -n has). Install them outside it, then run this again:"
    fi
    echo "     ${sudo}apt-get install --no-install-recommends $*"
  } >&2
}

# The command line that runs this script in a network namespace of its own, installing what is
# missing first, outside it; VAR=VALUE arguments go into the namespace with it.
dh_namespace_command() {
  local settings=
  [ $# -gt 0 ] && settings="$* "
  printf "scripts/install && %sunshare -n bash -c 'ip link set lo up && %s'" "$settings" "$DH_COMMAND"
}

# dh_configure NAME [cmake args...]: configures the tree build/NAME, once.
dh_configure() {
  local name=$1; shift
  local dir=$DH_BUILD/$name
  [ -f "$dir/CMakeCache.txt" ] && return 0
  cmake -S "$DH_REPO" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# dh_build NAME [cmake args...]: configures (once) and builds the tree build/NAME.
dh_build() { dh_configure "$@" && dh_make "$1"; }

# dh_make NAME [TARGET]: builds the configured tree build/NAME, or only TARGET of it.
dh_make() {
  local name=$1 target=${2:-}
  local dir=$DH_BUILD/$name
  dh_log "building $name${target:+ ($target)}"
  cmake --build "$dir" -j "$DH_JOBS" ${target:+--target "$target"} -- --no-print-directory >"$dir/build.log" 2>&1 || {
    grep -E -B2 -A8 'error|Error' "$dir/build.log" | head -n 80 >&2
    return 1
  }
}

dh_build_native() { dh_build native; }
dh_build_sanitized() { dh_build native-asan -DDIFFHAWK_SANITIZE=ON; }
dh_build_windows() { dh_build windows -DCMAKE_TOOLCHAIN_FILE="$DH_REPO/cmake/mingw-w64-x86_64.cmake"; }

# Starts an Xvfb of our own on a free display and exports DISPLAY.
dh_start_display() {
  local depth=${1:-24}
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "1280x800x$depth" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  DH_XVFB_PID=$!
  local n
  read -r n <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$n"
  dh_log "Xvfb on $DISPLAY (depth $depth)"
}

# A Wine prefix of our own, made once; a persistent wineserver so each process starts fast.
dh_start_wine() {
  export WINEPREFIX=${WINEPREFIX:-$DH_BUILD/wineprefix}
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # A prefix whose making was cut short has no system DLLs, and no program starts in it.
  local kernel32=$WINEPREFIX/drive_c/windows/system32/kernel32.dll
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$kernel32" ]; then
    dh_log "making the Wine prefix $WINEPREFIX"
    [ "$WINEPREFIX" != "$DH_BUILD/wineprefix" ] || rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$kernel32" ] || { echo "wineboot did not make the Wine prefix $WINEPREFIX: no kernel32.dll" >&2; return 1; }
    dh_prepare_prefix
  fi
  # A prefix made before the settings changed gets them once.
  if [ "$(cat "$WINEPREFIX/diffhawk-settings" 2>/dev/null)" != "$DH_PREFIX_SETTINGS" ]; then
    dh_log "updating the settings of $WINEPREFIX"
    dh_prepare_prefix
  fi
  wineserver -p
  wine cmd /c exit 0 >/dev/null 2>&1 || true
  # Wine's desktop process starts with the first window and inherits the standard handles
  # of the program that made it: let a quiet keeper make it, so no test's output pipe stays
  # open behind a finished test.
  local keeper=$DH_BUILD/windows/bin/desktop_keeper.exe
  if [ -f "$keeper" ]; then
    wine "$keeper" </dev/null >/dev/null 2>&1 &
    sleep 1
  fi
}

# Settings of the prefix the program relies on: Chinese faces map to an installed CJK font.
# WenQuanYi Micro Hei, not Zen Hei: Wine draws Zen Hei's embedded 11 and 12 pixel bitmaps with
# strokes missing, and the controls' captions are that size.
# Windows unmanaged: Xvfb runs no window manager, and Wine counts every window it activates
# as managed and then, each time it hides one, waits up to 2 s for a window manager that
# never answers (the overlay is activated when put on top, then hidden at every blink).
DH_PREFIX_SETTINGS='fonts: WenQuanYi Micro Hei; windows unmanaged'
dh_prepare_prefix() {
  local face
  for face in "微软雅黑" "宋体" "Microsoft YaHei" "SimSun" "NSimSun"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1 || true
  done
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 || true
  wineserver -w
  printf '%s\n' "$DH_PREFIX_SETTINGS" >"$WINEPREFIX/diffhawk-settings"
}

# The built-in configuration port (cmake/Settings.cmake).
dh_config_port() { sed -n 's/^set(DIFFHAWK_DEFAULT_CONFIG_PORT \([0-9]*\))$/\1/p' "$DH_REPO/cmake/Settings.cmake"; }

# A port that nothing listens on in this network namespace, below the range the system takes
# outgoing connections' ports from.
dh_free_port() {
  local port
  for port in $(shuf -i 20000-32767 -n 100); do
    dh_listening "$port" || { echo "$port"; return 0; }
  done
  return 1
}

# Fails, saying why and what to do, when some program already listens on the configuration
# port in this network namespace.
dh_check_config_port() {
  local port listeners
  port=$(dh_config_port)
  listeners=$(ss -Htlnp "sport = :$port" 2>/dev/null)
  [ -z "$listeners" ] && return 0
  {
    echo "== The configuration port $port is taken in this network namespace:"
    printf '     %s\n' "$listeners"
    echo "   $DH_COMMAND starts a configuration server of its own on that port, for Diffhawk asks"
    echo "   that port: with another program listening there, the run would fail. Stop that program, or"
    echo "   run this in a network namespace of its own:"
    echo "     $(dh_namespace_command)"
  } >&2
  return 1
}

# Whether some program listens on the TCP port $1 in this network namespace.
dh_listening() { [ -n "$(ss -Htln "sport = :$1" 2>/dev/null)" ]; }

# dh_start_config_server DIR [server options...]: starts the reference configuration server in
# the background (DH_SERVER_PID; its output in DIR/server.log, its port in DIR/port) and waits
# up to 10 s until it listens; fails, saying what it printed, when it does not.
dh_start_config_server() {
  local dir=$1 i
  shift
  "$DH_BUILD/native/bin/config_server" --port-file "$dir/port" "$@" >"$dir/server.log" 2>&1 &
  DH_SERVER_PID=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$dir/port" ] && return 0
    kill -0 "$DH_SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "the configuration server did not start: $(cat "$dir/server.log")" >&2
  return 1
}

# Takes the build tree for this run, or fails naming the run that has it. The tree's Wine prefix
# serves one run at a time: two runs would share its Wine server, each Diffhawk would meet the
# other's and end, and one run's clean-up would end the other's programs. The lock stays taken
# while this script, or any program it started, runs.
dh_hold_build() {
  local lock=$DH_BUILD/run.lock
  mkdir -p "$DH_BUILD" && exec {DH_LOCK_FD}<>"$lock" || return 1
  if flock -n "$DH_LOCK_FD"; then
    printf '%s %s %s\n' "$$" "$(date +%T)" "$DH_COMMAND" >"$lock"
    DH_HOLDS_BUILD=1
    return 0
  fi
  local pid since command
  read -r pid since command <"$lock"
  exec {DH_LOCK_FD}<&-
  {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      echo "== Another run holds the build tree $DH_BUILD: pid $pid, $command, since $since."
    else
      # It was killed before its clean-up: the programs it started hold the lock.
      local fd programs=
      for fd in $(find /proc/[0-9]*/fd -lname "$lock" 2>/dev/null); do
        fd=${fd#/proc/}
        programs+=" ${fd%%/*} $(cat "/proc/${fd%%/*}/comm" 2>/dev/null),"
      done
      echo "== Another run holds the build tree $DH_BUILD: $command${pid:+ (pid $pid, since $since)}"
      echo "   ended without its clean-up, and programs it started still run:${programs%,}."
      echo "   End them to use this tree again."
    fi
    echo "   Its Wine prefix serves one run at a time, so this one stops here and leaves it alone."
    echo "   To run beside it, give this one a build tree (DH_BUILD) and a network namespace of its own:"
    echo "     $(dh_namespace_command "DH_BUILD=$DH_BUILD-2")"
  } >&2
  return 1
}

# What a ctest log (--output-on-failure) shows of the tests that failed: each one's result line
# and its output, at most 100 lines of it; a test that ran again counts by its last run.
dh_failed_output() {
  awk '
    function result(line) {
      if (line !~ /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /) return ""
      sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", line)
      sub(/ .*/, "", line)
      return line
    }
    function cut() { if (lines > 101) printf "   ... and %d more lines\n", lines - 101 }
    NR == FNR { if ((n = result($0)) != "") { last[n] = FNR; failed[n] = !/ Passed +[0-9.]+ sec$|\*\*\*Skipped|\(Disabled\)/ } next }
    (n = result($0)) != "" || /^ *Start +[0-9]+: |^[0-9]+% tests passed|^== run again/ {
      cut()
      printing = n != "" && failed[n] && last[n] == FNR
      lines = 0
    }
    printing && NF && ++lines <= 101 { print "   " $0 }
    END { cut() }
  ' "$1" "$1"
}

# The tests that failed in the last ctest run of the tree $1, one name a line.
dh_failed_tests() { sed -n 's/^[0-9]*://p' "$1/Testing/Temporary/LastTestsFailed.log" 2>/dev/null; }

# Whether the test $2 of the last ctest run of the tree $1 ran under Wine and printed nothing
# of its own: not even the test program's first line.
dh_wine_died_silently() {
  awk -v name="$2" '
    /^[0-9]+\/[0-9]+ Test: / { line = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", line); current = line == name; output = 0; next }
    !current { next }
    /^Command: / { wine = index($0, "wine-exec") > 0; next }
    /^Output:$/ { output = 1; getline; next }
    /^<end of output>$/ { found = 1; current = 0; next }
    output && (/^Running main\(\) from / || /^\[==========\]/) { printed = 1 }
    END { exit !(found && wine && !printed) }' "$1/Testing/Temporary/LastTest.log"
}

# The names as one extended regular expression of alternatives, each matched literally.
dh_regex_of() {
  local name out=
  for name in "$@"; do out+="${out:+|}$(printf '%s' "$name" | sed 's/[][\.*^$+?()|]/\\&/g')"; done
  printf '%s' "$out"
}

# Waits up to $2 seconds for a visible X window whose name is exactly $1; prints its id.
dh_wait_window() {
  local id i
  for ((i = 0; i < $2 * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Ends this run's Xvfb and every program in the Wine prefix: only a run that holds the build
# tree may, since the prefix is the tree's.
dh_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -n "${DH_HOLDS_BUILD:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "${DH_XVFB_PID:-}" ]; then kill "$DH_XVFB_PID" 2>/dev/null || true; fi
}
