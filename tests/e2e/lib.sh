# Helpers of the end-to-end tests: they drive programs on the X server in DISPLAY as a person would.
# Needs: XPROBE (the pixel tool), and a work folder in WORK.

helper=""
pid=""
# Stops what the test started, by process id, and removes its work folder.
cleanup() {
  kill ${helper:-} ${pid:-} 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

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
