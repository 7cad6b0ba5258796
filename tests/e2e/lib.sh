# Helpers of the end-to-end tests: they drive programs on the X server in DISPLAY as a person would.
# Needs: XPROBE (the pixel tool), and a work folder in WORK.

helper=""
pid=""
xserver=""
# Stops what the test started, by process id, and removes its work folder.
cleanup() {
  kill ${helper:-} ${pid:-} 2>/dev/null || true
  if [[ -n "$xserver" ]]; then
    kill "$xserver" 2>/dev/null || true
    wait "$xserver" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Starts an X server of the test's own (Xvfb, 1024 x 768 x 24) and sets DISPLAY to it; cleanup stops
# it. The server picks a free display number itself (-displayfd), so that tests started side by side
# never share one.
private_x() {
  command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
  Xvfb -displayfd 3 -screen 0 1024x768x24 -s 0 -nolisten tcp 3>"$WORK/xdisplay" >/dev/null 2>&1 &
  xserver=$!
  local n=""
  for _ in $(seq 100); do
    n=$(cat "$WORK/xdisplay" 2>/dev/null || true)
    if [[ -n "$n" ]] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
      export DISPLAY=":$n"
      return 0
    fi
    kill -0 "$xserver" 2>/dev/null || break
    sleep 0.1
  done
  fail "no X server of the test's own could be started"
}

# Adds display modes to the X server for as long as the test runs.
start_mode_helper() {
  "$XPROBE" modes "$@" >"$WORK/modes" 2>&1 &
  helper=$!
  wait_for_line "$WORK/modes" '^ready$'
}

fail() {
  echo "FAIL: $*" >&2
  [[ -s "$WORK/out" ]] && { echo "the program said:"; cat "$WORK/out"; } >&2
  local shot="${TMPDIR:-/tmp}/vorbel-e2e-failure-$$.png"
  import -window root "$shot" 2>/dev/null && echo "screenshot: $shot" >&2
  exit 1
}

# Waits until FILE has a line matching PATTERN, for at most SECONDS.
wait_for_line() {
  local file=$1 pattern=$2 seconds=${3:-10}
  for _ in $(seq $((seconds * 10))); do
    grep -q -E "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line '$pattern' in $file: $(cat "$file" 2>/dev/null)"
}

pixel() { "$XPROBE" pixel "$1" "$2"; }

# Waits until the pixel at X Y has COLOUR (RRGGBB), for at most two seconds.
expect_pixel() {
  local x=$1 y=$2 want=$3 got=""
  for _ in $(seq 20); do
    got=$(pixel "$x" "$y")
    [[ "$got" == "$want" ]] && return 0
    sleep 0.1
  done
  fail "pixel $x,$y is $got, not $want"
}

# The id of the window whose title is exactly TITLE (waits at most five seconds).
window_id() {
  timeout 5 xdotool search --sync --name "^$1\$" | head -n 1 || fail "no window '$1'"
}

# Absolute geometry of a window: "X Y WIDTH HEIGHT".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

# The control dialog's dialog units, from its own size: 180 x 130 units inside a 3-pixel frame and an
# 18-pixel caption. Sets bx and by; ux and uy turn units into screen pixels.
dialog_units() {
  local w h
  read -r _ _ w h <<<"$(geometry "$1")"
  bx=$(( (w - 6) * 4 / 180 ))
  by=$(( ((h - 24) * 8 + 65) / 130 ))
}
ux() { echo $(( 3 + ($1 * bx + 2) / 4 )); }
uy() { echo $(( 21 + ($1 * by + 4) / 8 )); }

# Waits for process PID to end and checks its exit status.
expect_exit() {
  local pid=$1 want=$2 rc=0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "process $pid did not end"; }
  wait "$pid" || rc=$?
  [[ "$rc" == "$want" ]] || fail "exit status $rc, not $want"
}

# The control dialog of the program with process id PID (waits at most five seconds).
dialog_of() {
  timeout 5 xdotool search --all --sync --pid "$1" --name '^Vorbel$' | head -n 1 || fail "no dialog of process $1"
}

# On the dialog DIALOG: Full Screen (waiting for its dot), then the entry INDEX of the sorted mode
# list (each size at 8, 16, 24 and 32 bits); Start is left to the caller (Return). Each step waits
# for what the last one shows, so a busy machine is no race.
choose_fullscreen() {
  local dialog=$1 index=$2
  # On top first, as a person would bring it there: another program's dialog may cover it.
  xdotool windowraise "$dialog"
  dialog_units "$dialog"
  local dotx=$(( $(ux 16) + 5 )) doty=$(( $(uy 32) + (10 * by + 4) / 16 ))
  read -r wx wy _ _ <<<"$(geometry "$dialog")"
  xdotool mousemove "$(( wx + $(ux 20) ))" "$(( wy + $(uy 37) ))" click 1
  for _ in $(seq 50); do [[ $(pixel $(( wx + dotx )) $(( wy + doty ))) == 000000 ]] && break; sleep 0.05; done
  [[ $(pixel $(( wx + dotx )) $(( wy + doty ))) == 000000 ]] || fail "Full Screen is not on"
  xdotool mousemove "$(( wx + $(ux 120) ))" "$(( wy + $(uy 26) ))" click 1
  local list=""
  for _ in $(seq 50); do
    list=$(xwininfo -root -children | awk '/^ +0x/ && /has no name/{print $1}' | head -n 1)
    [[ -n "$list" ]] && break
    sleep 0.05
  done
  [[ -n "$list" ]] || fail "the list did not open"
  local k
  for (( k = 0; k < index; k++ )); do xdotool key Down; done
  xdotool key Return
  for _ in $(seq 50); do xwininfo -id "$list" >/dev/null 2>&1 || break; sleep 0.05; done
}

# Every process this test starts carries its mark in the environment (the programs' guardians
# too), so that the processes of other tests running the same programs meanwhile are not its own.
export VORBEL_E2E_RUN="$WORK"

# The processes of this test that run PROGRAM's executable, whatever their names: its guardian runs
# it as vorbel-guardian, vorbel-bench its repetitions from /proc/self/exe (the kernel calls them exe).
processes_of() {
  local p
  for p in $(pgrep '^(vorbel.*|exe)$'); do
    [[ /proc/$p/exe -ef $1 ]] && grep -q -z -x "VORBEL_E2E_RUN=$WORK" "/proc/$p/environ" 2>/dev/null && echo "$p"
  done
  return 0
}

# Waits for process `pid` to end, and every process of PROGRAM with it (its guardian included);
# fails with WHAT otherwise.
expect_gone() {
  local what=$1 program=$2
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "$what: the program did not end"; }
  wait "$pid" 2>/dev/null || true
  pid=""
  for _ in $(seq 100); do [[ -z $(processes_of "$program") ]] && break; sleep 0.05; done
  [[ -z $(processes_of "$program") ]] || fail "$what: a process of the program is left: $(processes_of "$program")"
  return 0
}

# The size the screen shows now, as xrandr marks it.
current_mode() { xrandr | awk '/\*/{print $1; exit}'; }

# Waits until the screen shows MODE, for at most SECONDS (default 5); fails with WHAT otherwise.
expect_mode() {
  local mode=$1 what=$2 seconds=${3:-5}
  for _ in $(seq $((seconds * 20))); do [[ $(current_mode) == "$mode" ]] && return 0; sleep 0.05; done
  fail "$what: the mode is $(current_mode), not $mode"
}
