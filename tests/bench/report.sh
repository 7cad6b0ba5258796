#!/usr/bin/env bash
# The report page as a person sees it: Debian's Chromium, headless, opens the file from disk with
# no console error and nothing fetched, and its screenshot shows what the runs say: the baseline's
# bar and a bar half as long in the colour of "slower", and the history's change marked. Three runs
# made from one real run: a baseline, the same again, and one at half its rate. Skipped (77)
# without Chromium.
set -uo pipefail
BENCH=$(realpath "$1")
command -v chromium >/dev/null || { echo "Chromium is not installed"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export VORBEL_STORE=$WORK/results.sqlite
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$BENCH" --host memory --test sprite --mode 320x240x32 --fullscreen --repetitions 5 --batches 2 --warmup 0 -q \
  --no-store --format json -o real.json || { echo "FAIL: no run to start from"; exit 1; }
python3 - <<'PY'
import json
real = json.load(open("real.json"))
def made(name, uid, day, fps):
    run = json.loads(json.dumps(real))
    run["uid"], run["label"] = uid, "lab <b>&amp;</b>"
    run["context"]["date"] = f"2024-05-0{day}T10:00:00Z"
    case = run["cases"][0]
    case["fps"]["median"] = fps
    for i, rep in enumerate(case["repetitions"]):
        rep["batches"] = [fps * (1 + 0.002 * i), fps * (1 - 0.002 * i)]
        rep["median"] = fps
        rep.pop("relative", None)
        rep.pop("batch_bounds", None)
    json.dump(run, open(name, "w"))
made("baseline.json", "baseline", 1, 1000.0)
made("again.json", "again", 2, 1000.5)
made("half.json", "half", 3, 500.0)
PY
"$BENCH" results import baseline.json again.json half.json >/dev/null || fail "import"
"$BENCH" report 1 2 3 -o report.html || fail "report"
! grep -q "<b>" report.html || fail "a label's markup reached the page"

# The page as Chromium draws it, and what Chromium said on the way: a console message, or a request
# the page's policy refused, would be there.
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --enable-logging=stderr --v=0 \
  --user-data-dir="$WORK/profile" --screenshot="$WORK/shot.png" --window-size=1300,2600 \
  "file://$WORK/report.html" >chromium.log 2>&1 || fail "chromium: $(tail -3 chromium.log)"
[[ -s shot.png ]] || { echo "FAIL: no screenshot"; cat chromium.log; exit 1; }
if grep -E 'CONSOLE|Content.Security.Policy|Refused to|net::ERR' chromium.log; then fail "console messages"; fi

# The screenshot's pixels: a bar is a run of one colour along a row, the same for a bar's height;
# blobs of a colour that are not bars are the legend's swatches and the history's marks.
convert shot.png -depth 8 rgb:shot.rgb
python3 <<'PY' || fail "the screenshot does not show the runs"
W, H, BAR = 1300, 2600, 12
data = open("shot.rgb", "rb").read()
assert len(data) == W * H * 3, len(data)
def colour(hex_):
    return tuple(int(hex_[i:i + 2], 16) for i in (1, 3, 5))
baseline, slower, nochange = colour("#1f5fa8"), colour("#c0392b"), colour("#8c8c8c")
def near(p, c): return all(abs(a - b) <= 3 for a, b in zip(p, c))
def pixel(x, y):
    i = (y * W + x) * 3
    return tuple(data[i:i + 3])
# Each row's runs of a colour at least 20 px long, as (start, length).
def runs(c, y):
    found, start = [], None
    for x in range(W + 1):
        inside = x < W and near(pixel(x, y), c)
        if inside and start is None: start = x
        if not inside and start is not None:
            if x - start >= 20: found.append((start, x - start))
            start = None
    return found
# Bars: a run found again, the same, on the next row and on the bar's last row (the whisker crosses
# the rows between), and not on the row above.
def bars(c):
    rows = [set(runs(c, y)) for y in range(H)]
    return [(x, n, y) for y in range(1, H - BAR) for (x, n) in rows[y]
            if (x, n) in rows[y + 1] and (x, n) in rows[y + BAR - 1] and (x, n) not in rows[y - 1]]
b, s, n = bars(baseline), bars(slower), bars(nochange)
print(f"bars (x, length, y): baseline {b}, slower {s}, no change {n}")
assert len(b) == len(s) == len(n) == 1, "not one bar of each"
(bx, bn, by), (sx, sn, sy), (nx, nn, ny) = b[0], s[0], n[0]
# Every bar starts at the same x; the slower one half as long as the baseline's, the runs in order.
assert bx == sx == nx, "the bars do not start together"
assert bn >= 300 and abs(sn / bn - 0.5) < 0.01, "the slower bar is not half the baseline's"
assert abs(nn / bn - 1.0) < 0.01 and by < ny < sy, "the bars are not in the runs' order"
# The history's change: a disc of the colour of "slower", below the bars, about 15 px across.
ys = [y for y in range(sy + 80, H) for x in range(W) if near(pixel(x, y), slower)]
assert ys, "no change marked in the history"
top, bottom = min(ys), max(ys)
xs = [x for y in range(top, bottom + 1) for x in range(W) if near(pixel(x, y), slower)]
print(f"the change's mark: {max(xs) - min(xs) + 1} x {bottom - top + 1} px at {min(xs)},{top}")
assert 11 <= bottom - top + 1 <= 17 and 11 <= max(xs) - min(xs) + 1 <= 17, "the mark is not a disc"
# The history's line comes to the mark from the left.
assert any(near(pixel(x, y), baseline) for y in range(top - 100, bottom + 100) for x in range(min(xs) - 60, min(xs)))
PY

((failures == 0)) || exit 1
echo "report: Chromium showed the bars and the change, no console message"
