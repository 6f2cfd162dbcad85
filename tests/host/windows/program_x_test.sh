#!/usr/bin/env bash
# The program as the X display sees it under Wine: started, its window found
# by its name and size, centred on the screen and carrying its icon, then
# closed with Alt+F4, which Wine turns into the window's close request; the
# program must end with status 0. Run by CTest under Xvfb (scripts/windows.sh).
#   program_x_test.sh WINE PROGRAM.exe
set -uo pipefail
WINE=$1
PROGRAM=$2
fail() { echo "FAIL $*"; [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null; exit 1; }

"$WINE" "$PROGRAM" &
pid=$!
id=$(timeout 120 xdotool search --sync --onlyvisible --name '^KESTROVANE$' | head -1)
[[ -n "$id" ]] || fail "no visible X window named KESTROVANE"
echo "ok   the window KESTROVANE is shown"

# Wine's X window is the client area: 1200 by 800 at 96 dots per inch.
info=$(xwininfo -id "$id")
width=$(sed -n 's/^ *Width: //p' <<<"$info")
height=$(sed -n 's/^ *Height: //p' <<<"$info")
left=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
screen=$(xwininfo -root | sed -n 's/^ *Width: //p')
[[ "$width" == 1200 && "$height" == 800 ]] || fail "its size is ${width}x${height}, not 1200x800"
echo "ok   its size is 1200 by 800"
(( left == (screen - width) / 2 )) || fail "its left edge is at $left on a screen $screen wide"
echo "ok   it is centred across the screen"
xprop -id "$id" _NET_WM_ICON | grep -q 'Icon (32 x 32)' || fail "it has no 32 by 32 icon"
echo "ok   it has its 32 by 32 icon"

xdotool key --window "$id" alt+F4
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Alt+F4 did not end the program"
wait "$pid"
status=$?
[[ $status -eq 0 ]] || fail "the program ended with status $status"
echo "ok   Alt+F4 closes the window and the program ends with status 0"
