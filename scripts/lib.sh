# Shared by scripts/test, scripts/run, scripts/bench and scripts/package: installing, building,
# and the Wine session.
# shellcheck shell=bash

DH_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# dh_absolute PATH: PATH as the user means it, relative to the current folder. Wine refuses a
# relative WINEPREFIX, and the scripts change folders.
dh_absolute() {
  case $1 in
    /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$PWD" "$1" ;;
  esac
}
DH_BUILD=$(dh_absolute "${DH_BUILD:-$DH_REPO/build}")
DH_OUT=$(dh_absolute "${DH_OUT:-$DH_REPO/out}")
DH_DIST=$(dh_absolute "${DH_DIST:-$DH_REPO/dist}")
[ -z "${WINEPREFIX:-}" ] || WINEPREFIX=$(dh_absolute "$WINEPREFIX")
DH_JOBS=${DH_JOBS:-$(nproc)}
# How long a step of making or starting the Wine prefix may take (wineboot, waiting for its
# programs to end, the first start), in seconds: minutes on a loaded machine, never for ever.
DH_WINE_TIMEOUT=${DH_WINE_TIMEOUT:-300}
# The script running, as the README writes it.
DH_COMMAND=scripts/$(basename "$0")

DH_PACKAGES=(cmake make g++ g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
  xvfb xauth x11-utils xdotool imagemagick fonts-wqy-zenhei fonts-wqy-microhei googletest iproute2
  libx11-dev)
# Enough to build Diffhawk.exe in the Windows tree (the cross binutils come with the
# compiler) and endpoint_cipher in the native tree: a packaging machine needs no Wine.
DH_BUILD_PACKAGES=(cmake make g++ g++-mingw-w64-x86-64-posix googletest)

dh_log() { printf '== %s\n' "$*" >&2; }

# dh_arguments USAGE [ARGS...]: answers -h/--help with USAGE and exits 0; refuses any other
# argument and exits 2. For a script that takes no arguments, before it does anything.
dh_arguments() {
  local usage=$1
  shift
  case ${1-} in
    -h | --help) printf '%s\n' "$usage"; exit 0 ;;
  esac
  [ $# -eq 0 ] && return 0
  echo "$DH_COMMAND: takes no arguments, not '$1' (see $DH_COMMAND --help)" >&2
  exit 2
}

# The exit codes and settings that every script's --help names.
DH_HELP_SETTINGS="Settings (environment; paths may be relative to the current folder):
  DH_BUILD   the build tree (build/ in the checkout by default)
  DH_JOBS    compile jobs at once (all the cores by default)"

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

# dh_configure NAME [cmake args...]: configures the tree build/NAME, once: until a
# configuration has finished there. One cut short leaves a CMakeCache.txt and no Makefile, and
# is done again.
dh_configure() {
  local name=$1; shift
  local dir=$DH_BUILD/$name
  [ -f "$dir/configured" ] && [ -f "$dir/Makefile" ] && return 0
  rm -f "$dir/configured"
  dh_log "configuring $name"
  mkdir -p "$dir" || return 1
  cmake -S "$DH_REPO" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir/configure.log" 2>&1 || {
    grep -E -A8 'CMake Error' "$dir/configure.log" | head -n 40 >&2
    echo "== configuring $name failed; the last lines of $dir/configure.log:" >&2
    tail -n 15 "$dir/configure.log" | sed 's/^/   /' >&2
    return 1
  }
  touch "$dir/configured"
}

# dh_build NAME [cmake args...]: configures (once) and builds the tree build/NAME.
dh_build() { dh_configure "$@" && dh_make "$1"; }

# dh_make NAME [TARGET...]: builds the configured tree build/NAME, or only those targets of it.
dh_make() {
  local name=$1
  shift
  local dir=$DH_BUILD/$name
  dh_log "building $name${1:+ ($*)}"
  cmake --build "$dir" -j "$DH_JOBS" ${1:+--target "$@"} -- --no-print-directory >"$dir/build.log" 2>&1 || {
    grep -E -B2 -A8 'error|Error' "$dir/build.log" | head -n 80 >&2
    echo "== building $name failed; the last lines of $dir/build.log:" >&2
    tail -n 15 "$dir/build.log" | sed 's/^/   /' >&2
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

# dh_wine_step [--ok CODE] STEP COMMAND...: runs a Wine command for at most DH_WINE_TIMEOUT
# seconds. Past that it ends the programs of this prefix (and of no other), adds STEP to
# DH_WINE_STUCK and fails. Wine's own programs for a prefix (services.exe, explorer.exe, ...)
# have been seen never to end on a loaded machine, and a wait on them never returned. A command
# that fails (exit code other than 0 or CODE) adds STEP and its exit code to DH_WINE_FAILED.
dh_wine_step() {
  local ok=0
  if [ "$1" = --ok ]; then ok=$2; shift 2; fi
  local step=$1 status outer
  shift
  # timeout puts itself and the command in a process group of their own, which the terminal's
  # Ctrl-C does not reach: waiting for it in the background lets an interrupt end the script
  # at once.
  outer=$(trap -p INT)
  DH_WINE_STEP_PID=
  trap dh_wine_interrupted INT
  timeout -k 10 "$DH_WINE_TIMEOUT" "$@" </dev/null >/dev/null 2>&1 &
  DH_WINE_STEP_PID=$!
  wait "$DH_WINE_STEP_PID"
  status=$?
  eval "${outer:-trap - INT}"
  case $status in
    0 | "$ok") return 0 ;;
    124 | 137) ;;
    *)
      dh_log "$step failed (exit code $status)"
      DH_WINE_FAILED+="${DH_WINE_FAILED:+, }$step failed (exit code $status)"
      return 1 ;;
  esac
  dh_log "$step did not end within $DH_WINE_TIMEOUT s: ending the programs of $WINEPREFIX"
  DH_WINE_STUCK+="${DH_WINE_STUCK:+, }$step"
  dh_kill_prefix
  return 1
}

dh_wine_interrupted() {
  trap - INT
  dh_log "interrupted: ending the programs of $WINEPREFIX"
  [ -z "$DH_WINE_STEP_PID" ] || kill "$DH_WINE_STEP_PID" 2>/dev/null
  dh_kill_prefix
  exit 130
}

# Ends every program of this run's Wine prefix, WINEPREFIX being set to it.
dh_kill_prefix() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  WINEPREFIX=$WINEPREFIX timeout -k 5 30 wineserver -k </dev/null >/dev/null 2>&1 || true
}

# Whether the prefix holds what every program needs: one whose making was cut short has no
# system DLLs, and no program starts in it.
dh_prefix_whole() { [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; }

# A Wine prefix of our own, made once; a persistent wineserver so each process starts fast.
# A prefix found unusable is made again once; then it fails, naming the step that did not end
# or failed. A prefix whose settings cannot be set fails at once, naming them.
dh_start_wine() {
  export WINEPREFIX=${WINEPREFIX:-$DH_BUILD/wineprefix}
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  local try status
  for try in 1 2; do
    DH_WINE_STUCK='' DH_WINE_FAILED=
    dh_open_prefix
    status=$?
    [ "$status" -eq 0 ] && return 0
    [ "$status" -eq 2 ] && return 1
    if [ "$try" -eq 1 ]; then
      dh_log "the Wine prefix $WINEPREFIX is not usable${DH_WINE_STUCK:+ ($DH_WINE_STUCK did not end)}${DH_WINE_FAILED:+ ($DH_WINE_FAILED)}: making it again"
      dh_kill_prefix
      [ "$WINEPREFIX" != "$DH_BUILD/wineprefix" ] || rm -rf "$WINEPREFIX"
    fi
  done
  if [ -n "$DH_WINE_STUCK" ]; then
    echo "Could not make the Wine prefix $WINEPREFIX: $DH_WINE_STUCK did not end within $DH_WINE_TIMEOUT s, twice." >&2
  elif [ -n "$DH_WINE_FAILED" ]; then
    echo "Could not start the Wine prefix $WINEPREFIX: $DH_WINE_FAILED, twice." >&2
  else
    echo "wineboot did not make the Wine prefix $WINEPREFIX: no kernel32.dll, twice." >&2
  fi
  return 1
}

# One try at making (when needed) and starting the prefix; fails when it is not whole or a step
# failed, and with 2 when its settings cannot be set.
dh_open_prefix() {
  if ! dh_prefix_whole; then
    dh_log "making the Wine prefix $WINEPREFIX"
    [ "$WINEPREFIX" != "$DH_BUILD/wineprefix" ] || rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX" || return 1
    dh_wine_step "wineboot" wineboot -i &&
      dh_wine_step "waiting for the programs of wineboot (wineserver -w)" wineserver -w
    [ -z "$DH_WINE_FAILED" ] && dh_prefix_whole || return 1
  fi
  dh_set_prefix_settings || return 2
  # wineserver -p exits with 2 when the prefix's server runs already: as well.
  dh_wine_step --ok 2 "starting the Wine server (wineserver -p)" wineserver -p &&
    dh_wine_step "the first Wine start (wine cmd /c exit 0)" wine cmd /c exit 0
  [ -z "$DH_WINE_FAILED" ] && dh_prefix_whole || return 1
  # A step cut short ended the Wine server: start it again.
  [ -z "$DH_WINE_STUCK" ] || dh_wine_step --ok 2 "starting the Wine server again (wineserver -p)" wineserver -p || return 1
  # Wine's desktop process starts with the first window and inherits the standard handles
  # of the program that made it: let a quiet keeper make it, so no test's output pipe stays
  # open behind a finished test.
  local keeper=$DH_BUILD/windows/bin/desktop_keeper.exe
  if [ -f "$keeper" ]; then
    wine "$keeper" </dev/null >/dev/null 2>&1 &
    sleep 1
  fi
}

# Settings of the prefix the program relies on, one a line: key under HKCU, value name, data.
# Chinese faces map to an installed CJK font. WenQuanYi Micro Hei, not Zen Hei: Wine draws Zen
# Hei's embedded 11 and 12 pixel bitmaps with strokes missing, and the controls' captions are
# that size.
# Windows unmanaged: Xvfb runs no window manager, and Wine counts every window it activates
# as managed and then, each time it hides one, waits up to 2 s for a window manager that
# never answers (the overlay is activated when put on top, then hidden at every blink).
DH_PREFIX_SETTINGS=()
for face in "微软雅黑" "宋体" "Microsoft YaHei" "SimSun" "NSimSun"; do
  DH_PREFIX_SETTINGS+=("Software\\Wine\\Fonts\\Replacements|$face|WenQuanYi Micro Hei")
done
unset face
DH_PREFIX_SETTINGS+=('Software\Wine\X11 Driver|Managed|N')

# The settings count only when user.reg holds them, so it is read at every start: those it
# lacks are set, the registry saved, and the file read again, twice at most (Wine now and then
# dies at start). Fails, naming each setting still missing.
dh_set_prefix_settings() {
  local try setting key name data missing=()
  for try in 1 2 3; do
    mapfile -t missing < <(dh_missing_settings)
    # A step that failed but set what it had to does not count.
    [ ${#missing[@]} -eq 0 ] && { DH_WINE_FAILED=''; return 0; }
    [ "$try" -eq 3 ] && break
    dh_log "setting ${#missing[@]} of the settings of $WINEPREFIX"
    DH_WINE_FAILED=
    for setting in "${missing[@]}"; do
      key=${setting%%|*} name=${setting#*|} data=${setting##*|}
      name=${name%|*}
      dh_wine_step "setting $(dh_setting_text "$setting") (wine reg add)" \
        wine reg add "HKCU\\$key" /v "$name" /t REG_SZ /d "$data" /f
    done
    # The registry reaches user.reg when the Wine server saves it, as it ends.
    dh_wine_step "saving the prefix's settings (wineserver -w)" wineserver -w
  done
  {
    echo "== Could not set the Wine prefix's settings in $WINEPREFIX: after two tries its user.reg lacks"
    for setting in "${missing[@]}"; do echo "     $(dh_setting_text "$setting")"; done
    [ -z "$DH_WINE_FAILED" ] || echo "   The last try: $DH_WINE_FAILED."
    echo "   No test runs on a prefix without them. Run this again; if it stops here again, delete"
    echo "   $WINEPREFIX and run it once more."
  } >&2
  return 1
}

# A setting KEY|NAME|DATA as the messages name it: "Managed"="N" under HKCU\Software\Wine\X11 Driver.
dh_setting_text() {
  local key=${1%%|*} name=${1#*|} data=${1##*|}
  printf '"%s"="%s" under HKCU\\%s' "${name%|*}" "$data" "$key"
}

# The settings that the prefix's user.reg lacks, one a line. Wine writes each key as a section
# "[KEY] TIME", KEY's backslashes doubled, and a string value in it as "NAME"="DATA".
dh_missing_settings() {
  local setting key name data wanted=
  for setting in "${DH_PREFIX_SETTINGS[@]}"; do
    key=${setting%%|*} name=${setting#*|} data=${setting##*|}
    wanted+="[${key//\\/\\\\}]"$'\t'"\"$(dh_reg_text "${name%|*}")\"=\"$(dh_reg_text "$data")\""$'\t'"$setting"$'\n'
  done
  local file=$WINEPREFIX/user.reg
  [ -f "$file" ] || file=/dev/null
  WANTED=$wanted awk '
    BEGIN {
      n = split(ENVIRON["WANTED"], lines, "\n") - 1
      for (i = 1; i <= n; i++) { split(lines[i], f, "\t"); key[i] = tolower(f[1]); line[i] = f[2]; setting[i] = f[3] }
    }
    /^\[/ { section = tolower($0); sub(/\] [0-9]+$/, "]", section); next }
    { for (i = 1; i <= n; i++) if (section == key[i] && $0 == line[i]) found[i] = 1 }
    END { for (i = 1; i <= n; i++) if (!found[i]) print setting[i] }' "$file"
}

# TEXT as user.reg writes it between quotes: a backslash or quote after a backslash, a
# character past ASCII as \x and its hex code (four digits when a hex digit follows).
dh_reg_text() {
  local LC_ALL=C.UTF-8
  local text=$1 i code char out=
  for ((i = 0; i < ${#text}; i++)); do
    char=${text:i:1}
    printf -v code '%d' "'$char"
    if [ "$code" -gt 127 ]; then
      [[ ${text:i+1:1} == [0-9A-Fa-f] ]] && printf -v char '\\x%04x' "$code" || printf -v char '\\x%x' "$code"
    else
      case $char in '"' | \\) char="\\$char" ;; esac
    fi
    out+=$char
  done
  printf '%s' "$out"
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

# dh_hold_tree NAME: takes the lock of the tree build/NAME alone, for the rest of this script,
# waiting up to 10 minutes for another script that holds it: for scripts that build a tree of
# their own and start no Wine (scripts/package, scripts/fuzz).
dh_hold_tree() {
  local lock=$DH_BUILD/$1.lock fd
  mkdir -p "$DH_BUILD" && exec {fd}<>"$lock" || return 1
  flock -n "$fd" && return 0
  dh_log "waiting for another script that builds $DH_BUILD/$1 ($lock)"
  flock -w 600 "$fd" && return 0
  echo "$DH_COMMAND: another script has held $DH_BUILD/$1 for 10 minutes ($lock); try again when it has ended" >&2
  return 1
}

# Whether $1 is a host as the program's configuration may name it: an IPv4 address of four
# parts from 0 to 255 (no leading zero: some readers of addresses take 010 as octal), or a
# name of parts of letters, digits and hyphens joined by dots, no part empty, none starting
# or ending with a hyphen, the last not all digits.
dh_valid_host() {
  local host=$1 part parts
  if [[ $host =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
    IFS=. read -ra parts <<<"$host"
    [ ${#parts[@]} -eq 4 ] || return 1
    for part in "${parts[@]}"; do
      [[ $part =~ ^(0|[1-9][0-9]{0,2})$ ]] && [ "$part" -le 255 ] || return 1
    done
    return 0
  fi
  [[ $host =~ ^([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\.)*[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?$ ]] || return 1
  [[ ! ${host##*.} =~ ^[0-9]+$ ]]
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
    if [ "$DH_COMMAND" = scripts/run ]; then
      echo "   To run beside it, give this one a build tree (DH_BUILD), an output folder (DH_OUT) and a"
      echo "   network namespace of its own:"
      echo "     $(dh_namespace_command "DH_BUILD=$DH_BUILD-2" "DH_OUT=$DH_OUT-2")"
    else
      echo "   To run beside it, give this one a build tree (DH_BUILD) and a network namespace of its own:"
      echo "     $(dh_namespace_command "DH_BUILD=$DH_BUILD-2")"
    fi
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

# dh_run_suite NAME DIR [ctest args...]: runs the tree's tests, their whole output going to
# DH_TEST_LOG; the summary goes to DH_RESULTS[NAME], and a failure sets DH_STATUS to 1. A Windows
# test that fails (Wine now and then dies at start, and a loaded machine slows some) is run once
# more, alone: it counts as passed only when it passes then, and DH_PASSED_AGAIN names it.
DH_STATUS=0
DH_PASSED_AGAIN=()
declare -A DH_RESULTS
dh_run_suite() {
  local name=$1 dir=$2; shift 2
  dh_log "tests: $name"
  local part=$DH_BUILD/ctest-$name.log
  ctest --test-dir "$dir" "$@" --output-on-failure --no-tests=error >"$part" 2>&1
  local rc=$?
  local summary total failed
  summary=$(grep -E 'tests passed' "$part" | tail -n 1)
  [[ $summary =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]] && failed=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
  if [ $rc -ne 0 ] && [ -n "${total:-}" ] && [ "$name" != native ] && [ "$name" != sanitized ]; then
    local test again=() passed=0
    mapfile -t again < <(dh_failed_tests "$dir")
    for test in "${again[@]}"; do
      dh_log "$name: $test failed: running it once more, alone"
      printf '\n== run again, alone, after it failed: %s\n' "$test" >>"$part"
      if ctest --test-dir "$dir" -R "^($(dh_regex_of "$test"))\$" --output-on-failure --no-tests=error >>"$part" 2>&1; then
        DH_PASSED_AGAIN+=("$name: $test")
        passed=$((passed + 1))
      fi
    done
    failed=$((failed - passed))
    [ "$failed" -eq 0 ] && [ ${#again[@]} -gt 0 ] && rc=0
    summary="$(((total - failed) * 100 / total))% tests passed, $failed tests failed out of $total"
    [ "$passed" -eq 0 ] || summary+=" ($passed passed when run again)"
  fi
  if [ $rc -ne 0 ]; then
    DH_STATUS=1
    # A run that failed before any test did (no tests found, say) shows its log's end.
    { dh_failed_output "$part" | grep . || tail -n 20 "$part" | sed 's/^/   /'; } >&2
  fi
  { printf '\n==== tests: %s (%s)\n' "$name" "$dir"; cat "$part"; } >>"$DH_TEST_LOG"
  rm -f "$part"
  DH_RESULTS[$name]=$summary
}

# dh_close_results NAME...: a line for each suite, the tests that passed only when run again,
# and the closing count; exits with DH_STATUS.
dh_close_results() {
  local name line passed=0 failed=0
  for name in "$@"; do
    line=${DH_RESULTS[$name]:-}
    echo "$name: ${line:-no summary: none of its tests ran}"
    if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
      failed=$((failed + BASH_REMATCH[1])); passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    else
      # A tree whose tests never ran counts as one failure, so the closing line never reads
      # as a pass.
      failed=$((failed + 1))
      DH_STATUS=1
    fi
  done
  [ ${#DH_PASSED_AGAIN[@]} -eq 0 ] || printf 'passed when run again: %s\n' "$(printf '%s, ' "${DH_PASSED_AGAIN[@]}" | sed 's/, $//')"
  echo "The tests' whole log: $DH_TEST_LOG"
  echo "$passed passed, $failed failed"
  exit "$DH_STATUS"
}

# The names as one extended regular expression of alternatives, each matched literally.
dh_regex_of() {
  local name out=
  for name in "$@"; do out+="${out:+|}$(printf '%s' "$name" | sed 's/[][\.*^$+?()|]/\\&/g')"; done
  printf '%s' "$out"
}

# dh_wait_window NAME SECONDS [PID]: waits up to SECONDS for a visible X window whose name is
# exactly NAME, and prints its id; stops waiting when the process PID has ended.
dh_wait_window() {
  local id i
  for ((i = 0; i < $2 * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ -z "${3:-}" ] || kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Ends this run's Xvfb and every program in the Wine prefix: only a run that holds the build
# tree may, since the prefix is the tree's.
dh_stop() {
  if [ -n "${DH_HOLDS_BUILD:-}" ]; then dh_kill_prefix; fi
  if [ -n "${DH_XVFB_PID:-}" ]; then kill "$DH_XVFB_PID" 2>/dev/null || true; fi
}
