#!/usr/bin/env bash
# Measures Tovrel's start-up, running cost and memory beside the X11 floor,
# xmessage and zenity, in an Xvfb of its own, and under Wine beside a bare
# Win32 window. Prints one table and writes it into bench/README.md.
#
#   bench/run.sh [--rounds N] [--idle-seconds S] [--idle-rounds M] [--no-readme] [--no-wine]
#
# Environment: TOVREL_BENCH_BUILD (default build-bench), the Release build
# directory of the program; TOVREL_BENCH_WINDOWS_BUILD (default build-windows),
# where tovrel.exe is looked for. Nothing here is a test; no test runs it.
set -euo pipefail

rounds=9
idle_seconds=5
idle_rounds=3
write_readme=1
want_wine=1
while [ $# -gt 0 ]; do
  case $1 in
  --rounds) rounds=$2; shift 2 ;;
  --idle-seconds) idle_seconds=$2; shift 2 ;;
  --idle-rounds) idle_rounds=$2; shift 2 ;;
  --no-readme) write_readme=0; shift ;;
  --no-wine) want_wine=0; shift ;;
  *) echo "usage: $0 [--rounds N] [--idle-seconds S] [--idle-rounds M] [--no-readme] [--no-wine]" >&2; exit 2 ;;
  esac
done
command_line="bench/run.sh $*"
command_line=${command_line% }

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVREL_BENCH_BUILD:-$root/build-bench}
windows_build=${TOVREL_BENCH_WINDOWS_BUILD:-$root/build-windows}
scratch=$(mktemp -d /tmp/tovrel-bench.XXXXXX)
bin=$scratch/bin
log=$scratch/log.txt
results=$scratch/results.txt
mkdir -p "$bin"
: >"$results"
echo "Scratch directory and log: $scratch"

# --- What the benchmark needs beyond the build's own dependencies ----------
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
packages=(xvfb xdotool x11-utils zenity libx11-dev libxdamage-dev gcc valgrind strace ltrace python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Orca with its speech on speaks through speech-dispatcher, as for a user:
# a real synthesizer (eSpeak NG) renders every utterance.
if command -v orca >/dev/null; then
  packages+=(speech-dispatcher speech-dispatcher-espeak-ng espeak-ng)
fi
if [ "$want_wine" = 1 ]; then
  command -v x86_64-w64-mingw32-gcc >/dev/null || missing+=(gcc-mingw-w64-x86-64)
  command -v wine >/dev/null || missing+=(wine64 wine)
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- Builds ----------------------------------------------------------------
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >>"$log"
fi
cmake --build "$build" --target tovrel >>"$log"
tovrel=$build/tovrel
cc -O2 -Wall -Wextra -o "$bin/map_latency" "$root/bench/map_latency.c" -lXdamage -lX11
cc -O2 -Wall -Wextra -o "$bin/floor" "$root/bench/floor.c" -lX11

# --- A display of our own ---------------------------------------------------
. "$root/tests/support/xvfb.sh"
wineserver_started=0
cleanup() {
  if [ "$wineserver_started" = 1 ]; then wineserver -k >/dev/null 2>&1 || true; fi
  stop_xvfb
}
trap cleanup EXIT
# -noreset: otherwise the server resets whenever its last client leaves, and
# the accessibility bus's address on the root window would go with it.
XVFB_LOG=$log start_xvfb 1280x1024x24 -noreset
xdotool getmouselocation >/dev/null

# Tovrel runs in a directory with a counter file of its own.
run_dir=$scratch/run
mkdir -p "$run_dir"
printf '41\r\n01/01/00\r\n7\r\n' >"$run_dir/resetw.dat"

# Sets `command` to the command line that runs the program of this name.
program_command() {
  case $1 in
  tovrel | tovrel-2x | tovrel-nobus | tovrel-bus | tovrel-orca | tovrel-orca-speech) command=("$tovrel") ;;
  floor) command=("$bin/floor" 2) ;;
  xmessage) command=(xmessage -timeout 2 Tovrel) ;;
  # GTK's accessibility bridge would start a session bus and the
  # accessibility bus for the X display, and every later run would find
  # the bus on the root window: the plain rows are runs without one.
  zenity) command=(env NO_AT_BRIDGE=1 zenity --info --timeout=2 --text=Tovrel) ;;
  esac
}

# --- Start-up, whole-run CPU and memory, interleaved rounds -----------------
programs=(tovrel tovrel-2x floor xmessage zenity)
measure_run() {
  local name=$1 round=$2 line command=()
  # The factor a desktop asks for with Xft.dpi: 192. The variable keeps it
  # to the one program, where X resources would reach every run after it.
  local scale=()
  [ "$name" = tovrel-2x ] && scale=(GDK_SCALE=2)
  program_command "$name"
  line=$(cd "$run_dir" && env "${scale[@]}" "$bin/map_latency" -s 1000 -t 10000 -- "${command[@]}" \
    2>>"$log" || true)
  echo "run $name $round $line" >>"$results"
}
echo "Warm-up"
for name in "${programs[@]}"; do measure_run "$name" 0; done
for round in $(seq "$rounds"); do
  echo "Round $round of $rounds"
  # Each round starts with another program, so that no program always
  # follows the same one.
  for i in "${!programs[@]}"; do
    name=${programs[$(((i + round) % ${#programs[@]}))]}
    measure_run "$name" "$round"
  done
done
# Tovrel finds an accessibility bus through the root window; had one of the
# peers started it, the plain rows would be runs with the bus.
if xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:; then
  echo "Warning: an accessibility bus was started during the plain rounds; their figures include its cost" | tee -a "$log"
fi

# --- Wake-ups and CPU share of a window that stays ---------------------------
# Voluntary context switches and on-CPU nanoseconds, summed over all threads.
switches_of() {
  local total=0 n f
  for f in /proc/"$1"/task/*/status; do
    n=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || true)
    total=$((total + ${n:-0}))
  done
  echo "$total"
}
cpu_ns_of() {
  local total=0 ns f
  for f in /proc/"$1"/task/*/schedstat; do
    ns=$(cut -d' ' -f1 "$f" 2>/dev/null || true)
    total=$((total + ${ns:-0}))
  done
  echo "$total"
}
# Prints wake-ups per second, the program's CPU share and Xvfb's, in percent.
watch_process() {
  local pid=$1 seconds=$2 s0 c0 x0 t0 s1 c1 x1 t1
  s0=$(switches_of "$pid"); c0=$(cpu_ns_of "$pid"); x0=$(cpu_ns_of "$XVFB_PID"); t0=$(date +%s%N)
  sleep "$seconds"
  s1=$(switches_of "$pid"); c1=$(cpu_ns_of "$pid"); x1=$(cpu_ns_of "$XVFB_PID"); t1=$(date +%s%N)
  awk -v s="$((s1 - s0))" -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v t="$((t1 - t0))" \
    'BEGIN { printf "wakeups=%.3f cpu=%.4f xvfb=%.4f\n", s / (t / 1e9), 100 * c / t, 100 * x / t }'
}
# Starts a program that stays, and leaves "window pid" in the ready file.
start_staying() {
  local ready=$1
  shift
  rm -f "$ready"
  (cd "$run_dir" && exec "$bin/map_latency" -s 500 -t 600000 -r "$ready" -- "$@" >/dev/null 2>>"$log") &
  helper_pid=$!
  for _ in $(seq 400); do
    [ -s "$ready" ] && break
    sleep 0.05
  done
  if [ ! -s "$ready" ]; then
    echo "no window from: $*" >&2
    return 1
  fi
  read -r window_id staying_pid <"$ready"
}
stop_staying() {
  kill "$staying_pid" 2>/dev/null || true
  wait "$helper_pid" 2>/dev/null || true
}

echo "Wake-ups and CPU share, $idle_rounds rounds of ${idle_seconds} s"
for round in $(seq "$idle_rounds"); do
  start_staying "$scratch/ready" "$tovrel"
  xdotool mousemove --window "$window_id" 90 18 click 1
  sleep 0.5
  echo "idle tovrel $round $(watch_process "$staying_pid" "$idle_seconds")" >>"$results"
  xdotool mousemove --window "$window_id" 22 26 click 1
  sleep 0.5
  echo "banner tovrel $round $(watch_process "$staying_pid" "$idle_seconds")" >>"$results"
  stop_staying

  # At factor 2 every step of the banner moves four times the pixels.
  start_staying "$scratch/ready" env GDK_SCALE=2 "$tovrel"
  xdotool mousemove --window "$window_id" 180 36 click 1
  sleep 0.5
  xdotool mousemove --window "$window_id" 44 52 click 1
  sleep 0.5
  echo "banner tovrel-2x $round $(watch_process "$staying_pid" "$idle_seconds")" >>"$results"
  stop_staying

  for name in floor xmessage zenity; do
    case $name in
    floor) start_staying "$scratch/ready" "$bin/floor" -1 ;;
    xmessage) start_staying "$scratch/ready" xmessage Tovrel ;;
    zenity) start_staying "$scratch/ready" env NO_AT_BRIDGE=1 zenity --info --text=Tovrel ;;
    esac
    sleep 0.5
    echo "idle $name $round $(watch_process "$staying_pid" "$idle_seconds")" >>"$results"
    stop_staying
  done
done

# --- With the accessibility bus: without a screen reader, and with Orca ------
# The bus launcher and registry of at-spi2-core on a session bus of their
# own, as a desktop has them; then Orca too. The program looks for the bus
# after its first frame and registers only when a client listens.
#
# Four kinds of run, interleaved in rounds as the plain ones are: without
# the bus (the root window's AT_SPI_BUS property taken away, so the program
# finds none), with the bus and no reader, with Orca whose speech is off,
# and with Orca as a user runs it, speaking through speech-dispatcher and
# eSpeak NG. Orca is started anew for each run that needs it.
if [ -x /usr/libexec/at-spi-bus-launcher ] && [ -x /usr/libexec/at-spi2-registryd ] && command -v orca >/dev/null; then
  session=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
  session_pid=$(sed -n 2p <<<"$session")
  a11y_pids=()
  (
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$session")
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$log" 2>&1 &
    a11y_pids+=($!)
    for _ in $(seq 200); do xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix: && break; sleep 0.05; done
    address=$(xprop -root AT_SPI_BUS | grep unix: | cut -d'"' -f2 || true)
    if [ -z "$address" ]; then
      echo "Warning: the accessibility bus did not name itself on the root window; no rows with the bus" | tee -a "$log"
      kill "${a11y_pids[@]}" 2>/dev/null || true
      exit 0
    fi
    /usr/libexec/at-spi2-registryd --use-gnome-session=false >>"$log" 2>&1 &
    a11y_pids+=($!)

    # Orca and the speech-dispatcher it starts live in a home of their own.
    # The synthesizer renders every utterance and speech-dispatcher plays it
    # into ALSA's null device: the whole speech path runs, nothing is heard.
    orca_home=$scratch/orca-home
    mkdir -p "$orca_home/.config/speech-dispatcher" "$scratch/orca-runtime"
    chmod 700 "$scratch/orca-runtime"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$orca_home/.asoundrc"
    cat >"$orca_home/.config/speech-dispatcher/speechd.conf" <<'CONF'
AudioOutputMethod "alsa"
AudioALSADevice "default"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
CONF
    listeners() {
      busctl --address="$address" call org.a11y.atspi.Registry /org/a11y/atspi/registry org.a11y.atspi.Registry \
        GetRegisteredEvents 2>/dev/null | awk '{print $2}' || true
    }
    orca_pid=
    stop_orca() {
      if [ -n "$orca_pid" ]; then
        kill -9 "$orca_pid" 2>/dev/null || true
        wait "$orca_pid" 2>/dev/null || true
      fi
      orca_pid=
      for _ in $(seq 200); do
        [ "$(listeners)" = 0 ] && return 0
        sleep 0.05
      done
      echo "Warning: the registry still lists listeners of a stopped Orca" | tee -a "$log"
    }
    # Orca is ready once the registry lists its listeners; then it gets a
    # moment to speak its greeting, which is no part of the program's run.
    # Orca saves --disable speech in its preferences, so each kind of run
    # has a folder of its own and says what it wants. Orca refuses to start
    # while any process named orca of the same user runs on the machine, so
    # a start is tried a few times; a run without a listening Orca is not
    # counted as one with Orca.
    start_orca() {
      local speech=(--disable speech) attempt n=
      [ "$1" = on ] && speech=(--enable speech)
      mkdir -p "$scratch/orca-speech-$1"
      for attempt in 1 2 3; do
        stop_orca
        HOME=$orca_home XDG_RUNTIME_DIR=$scratch/orca-runtime \
          orca --user-prefs "$scratch/orca-speech-$1" "${speech[@]}" >>"$log" 2>&1 &
        orca_pid=$!
        for _ in $(seq 400); do
          n=$(listeners)
          [ -n "$n" ] && [ "$n" != 0 ] && break
          kill -0 "$orca_pid" 2>/dev/null || break
          sleep 0.05
        done
        if [ -n "$n" ] && [ "$n" != 0 ]; then
          sleep 1.5
          return 0
        fi
        echo "Orca (speech $1) did not start, attempt $attempt" >>"$log"
        sleep 2
      done
      echo "Warning: Orca (speech $1) did not start; the round goes without this run" | tee -a "$log"
      return 1
    }
    a11y_programs=(tovrel-nobus tovrel-bus tovrel-orca tovrel-orca-speech)
    echo "With the accessibility bus, $rounds rounds"
    for round in $(seq 0 "$rounds"); do
      for i in "${!a11y_programs[@]}"; do
        name=${a11y_programs[$(((i + round) % ${#a11y_programs[@]}))]}
        case $name in
        tovrel-nobus) xprop -root -remove AT_SPI_BUS ;;
        tovrel-bus) stop_orca; xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address" ;;
        tovrel-orca) xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address"; start_orca off || continue ;;
        tovrel-orca-speech) xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address"; start_orca on || continue ;;
        esac
        measure_run "$name" "$round"
      done
    done
    stop_orca
    # The speech-dispatcher that Orca started, by the pid it left in our
    # runtime directory; it would end by itself a few seconds later.
    speechd_pid_file=$scratch/orca-runtime/speech-dispatcher/pid/speech-dispatcher.pid
    [ -s "$speechd_pid_file" ] && kill "$(cat "$speechd_pid_file")" 2>/dev/null || true
    kill "${a11y_pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
  )
  kill "$session_pid" 2>/dev/null || true
  xprop -root -remove AT_SPI_BUS
fi

# --- Under Wine: tovrel.exe against a bare Win32 window ----------------------
wine_note=""
if [ "$want_wine" = 0 ]; then
  wine_note="not measured (--no-wine)"
elif [ ! -f "$windows_build/tovrel.exe" ]; then
  wine_note="not measured: $windows_build/tovrel.exe is not built"
elif ! command -v x86_64-w64-mingw32-gcc >/dev/null || ! command -v wine >/dev/null; then
  wine_note="not measured: mingw-w64 or Wine is missing"
else
  x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -mwindows -o "$bin/floor_win32.exe" "$root/bench/floor_win32.c"
  cp "$windows_build/tovrel.exe" "$bin/tovrel.exe"
  export WINEPREFIX=$build/wine-bench WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wine wineboot -i >>"$log" 2>&1 || true
    wineserver -w
  fi
  # One wineserver for the whole series, as on a desktop where Wine runs.
  # A wineserver that already runs for this prefix serves as well.
  wineserver -p 2>/dev/null || true
  wineserver_started=1
  wine_run_dir=$scratch/run-wine
  mkdir -p "$wine_run_dir"
  printf '41\r\n01/01/00\r\n7\r\n' >"$wine_run_dir/resetw.dat"
  wine_programs=(tovrel.exe floor_win32.exe)
  measure_wine() {
    local line
    line=$(cd "$wine_run_dir" && "$bin/map_latency" -s 1000 -t 20000 -- wine "$bin/$1" 2>>"$log" || true)
    echo "wine $1 $2 $line" >>"$results"
  }
  echo "Wine warm-up"
  for name in "${wine_programs[@]}"; do measure_wine "$name" 0; done
  for round in $(seq "$rounds"); do
    echo "Wine round $round of $rounds"
    for i in "${!wine_programs[@]}"; do
      measure_wine "${wine_programs[$(((i + round) % 2))]}" "$round"
    done
  done
fi

# --- The table ---------------------------------------------------------------
cpu_model=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
machine="$(nproc) cores, ${cpu_model:-unknown CPU}, Linux $(uname -r), load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
readme_arg=()
[ "$write_readme" = 1 ] && readme_arg=(--readme "$root/bench/README.md")
python3 "$root/bench/report.py" --results "$results" --machine "$machine" --command "$command_line" \
  --wine-note "$wine_note" --rounds "$rounds" "${readme_arg[@]}"
