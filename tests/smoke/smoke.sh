#!/usr/bin/env bash
# Smoke tests of the real app in a real window, run under xvfb-run with the
# openbox window manager so that maximizing and size hints take effect.
#   xvfb-run -a -s "-screen 0 1440x900x24" tests/smoke/smoke.sh APP SCENARIO
# Every wait is on a condition with a time limit.
set -euo pipefail

app=$1
scenario=$2
work=$(mktemp -d /tmp/tovra-smoke-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($scenario on $DISPLAY): $*" >&2
  for id in $(xdotool search --name 'tovra journal' 2>/dev/null); do
    echo "  window $id: $(xprop -id "$id" WM_NAME _NET_WM_WINDOW_TYPE 2>/dev/null | tr '\n' ' ')" >&2
  done
  [ -s "$work/app.err" ] && sed 's/^/  app: /' "$work/app.err" >&2
  exit 1
}

# wait_for SECONDS DESCRIPTION COMMAND...: runs COMMAND until it succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

# Window ids titled "tovra journal" of the given type (NORMAL or DIALOG).
windows_of_type() {
  local id
  for id in $(xdotool search --name '^tovra journal$' 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1" && echo "$id"
  done
  return 0
}
has_window() { [ -n "$(windows_of_type "$1")" ]; }
main_window() { windows_of_type NORMAL | head -n 1; }
is_maximized() { xprop -id "$(main_window)" _NET_WM_STATE | grep -q MAXIMIZED_VERT; }

if [ "$scenario" = no-display ]; then
  # Nothing can be shown: the reason goes to standard error and the status is 1.
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY AppData="$work" XDG_RUNTIME_DIR="$work" "$app" 2> "$work/err" || status=$?
  [ "$status" = 1 ] || fail "status $status"
  grep -q "tovra journal" "$work/err" || fail "nothing on standard error"
  [ -d "$work/TovraJournal" ] || fail "the data folder was not made before the window"
  echo "ok ($scenario)"
  exit 0
fi

openbox >/dev/null 2>&1 &
pids+=($!)
wait_for 10 "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window'

# A stand-in for the system's URL opener records what it was asked to open.
mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<OPENER
#!/bin/sh
echo "\$1" >> "$work/opened.log"
OPENER
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
export AppData="$work/appdata"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$AppData" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
data="$AppData/TovraJournal"

start_app() {
  "$app" > "$work/app.out" 2> "$work/app.err" &
  app_pid=$!
  pids+=("$app_pid")
}

case "$scenario" in
  window)
    mkdir -p "$data"
    printf '{"settings": {"startBal": 1000}}' > "$data/journal.json"
    start_app
    wait_for 30 "the main window" has_window NORMAL
    # The store was opened before the window: the backup exists by now.
    cmp "$data/journal.json" "$data/journal.json.bak" || fail "journal.json was not backed up"
    wait_for 10 "the window to be maximized" is_maximized
    hints=$(xprop -id "$(main_window)" WM_NORMAL_HINTS)
    grep -q "minimum size: 440 by 600" <<<"$hints" || fail "no 440x600 minimum: $hints"
    grep -q "maximum size" <<<"$hints" && fail "the maximum size is limited: $hints"
    # Restoring gives back the centred 1180 x 860 window.
    wmctrl -i -r "$(main_window)" -b remove,maximized_vert,maximized_horz
    wait_for 10 "the window to be restored" sh -c "! xprop -id $(main_window) _NET_WM_STATE | grep -q MAXIMIZED"
    wait_for 10 "the 1180x860 size" sh -c "xwininfo -id $(main_window) | grep -q 'Width: 1180' && xwininfo -id $(main_window) | grep -q 'Height: 860'"
    x=$(xwininfo -id "$(main_window)" | awk '/Absolute upper-left X/ {print $4}')
    [ "$x" -ge 125 ] && [ "$x" -le 140 ] || fail "not centred: x=$x"
    kill -0 "$app_pid" || fail "the app ended"
    ;;

  unreadable)
    mkdir -p "$data"
    printf 'not json' > "$data/journal.json"
    start_app
    wait_for 30 "the main window" has_window NORMAL
    [ ! -e "$data/journal.json" ] || fail "the unreadable journal is still in place"
    aside=$(ls "$data" | grep -E '^journal\.json\.unreadable-[0-9]{8}-[0-9]{6}$') || fail "nothing set aside"
    [ "$(cat "$data/$aside")" = "not json" ] || fail "the set-aside file changed"
    ;;

  second-copy)
    start_app
    first=$app_pid
    wait_for 30 "the main window" has_window NORMAL
    "$app" > "$work/second.out" 2>&1 &
    second=$!
    pids+=("$second")
    wait_for 20 "the information box" has_window DIALOG
    [ "$(windows_of_type NORMAL | wc -l)" = 1 ] || fail "a second main window appeared"
    xdotool windowactivate --sync "$(windows_of_type DIALOG | head -n 1)" key Return
    wait_for 10 "the second copy to end" sh -c "! kill -0 $second"
    wait "$second" || fail "the second copy ended with status $?"
    kill -0 "$first" || fail "the first copy ended"
    has_window NORMAL || fail "the first window is gone"
    ;;

  legacy-only)
    mkdir -p "$AppData/HalvekJournal/images"
    printf '{"j-2024-05-01": {"text": "old"}}' > "$AppData/HalvekJournal/journal.json"
    start_app
    wait_for 30 "the main window" has_window NORMAL
    [ ! -e "$AppData/HalvekJournal" ] || fail "the legacy folder is still there"
    grep -q '"old"' "$data/journal.json" || fail "the journal did not move"
    [ -d "$data/images" ] || fail "the legacy folder's contents did not move"
    cmp "$data/journal.json" "$data/journal.json.bak" || fail "the moved journal was not opened"
    ;;

  legacy-both)
    mkdir -p "$AppData/HalvekJournal" "$data"
    printf '{"a": 1}' > "$AppData/HalvekJournal/journal.json"
    start_app
    wait_for 30 "the main window" has_window NORMAL
    [ "$(cat "$AppData/HalvekJournal/journal.json")" = '{"a": 1}' ] || fail "the legacy folder was touched"
    [ ! -e "$data/journal.json" ] || fail "something was moved"
    ;;

  folder-blocked)
    printf 'a file in the way' > "$data"
    start_app
    wait_for 20 "the error box" has_window DIALOG
    has_window NORMAL && fail "a main window opened"
    xdotool windowactivate --sync "$(windows_of_type DIALOG | head -n 1)" key Return
    wait_for 10 "the app to end" sh -c "! kill -0 $app_pid"
    wait "$app_pid" || fail "ended with status $?"
    ;;

  link)
    start_app
    wait_for 30 "the main window" has_window NORMAL
    [ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode is $(stat -c %a "$data")"
    wait_for 10 "the window to be maximized" is_maximized
    # The credit line's Instagram link is the page's first focusable element:
    # one Tab puts the focus on it and Return follows it.
    opened() { [ -s "$work/opened.log" ]; }
    end=$((SECONDS + 30))
    until opened; do
      [ "$SECONDS" -lt "$end" ] || fail "the link never reached the opener"
      xdotool windowactivate --sync "$(main_window)" key Tab key Return
      sleep 1
    done
    grep -qx 'https://www.instagram.com/tovra.journal/' "$work/opened.log" || fail "opened: $(cat "$work/opened.log")"
    [ "$(windows_of_type NORMAL | wc -l)" = 1 ] || fail "another window opened"
    kill -0 "$app_pid" || fail "the app ended"
    ;;

  web-process-dies)
    start_app
    wait_for 30 "the main window" has_window NORMAL
    wait_for 10 "the web process" pgrep -P "$app_pid" -f WebKitWebProcess
    kill -9 $(pgrep -P "$app_pid" -f WebKitWebProcess)
    wait_for 10 "the app to end" sh -c "! kill -0 $app_pid"
    status=0
    wait "$app_pid" || status=$?
    [ "$status" = 1 ] || fail "ended with status $status: $(cat "$work/app.err")"
    ;;

  *)
    fail "unknown scenario"
    ;;
esac
echo "ok ($scenario)"
