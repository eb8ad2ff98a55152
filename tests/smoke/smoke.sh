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
# Processes with a file, or their working folder, in the scenario's folder.
users_of_work() {
  local d
  for d in /proc/[0-9]*; do
    [ "$d" = "/proc/$$" ] && continue
    if [ "$(readlink "$d/cwd" 2>/dev/null)" = "$work" ] ||
       [ -n "$(find "$d/fd" -maxdepth 1 -lname "$work/*" -print -quit 2>/dev/null)" ]; then
      echo "${d#/proc/}"
    fi
  done
}

# Runs at exit, after the scenario's checks: it never changes the outcome.
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The browser engine's helper processes outlive the app by a moment and may
  # still write into the profile folder: wait for every one of them to end
  # (ended after 10 s), then remove, tried again should one still race it.
  local try
  for try in $(seq 1 100); do
    [ -z "$(users_of_work)" ] && break
    sleep 0.1
  done
  for p in $(users_of_work); do kill -9 "$p" 2>/dev/null || true; done
  for try in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$work" 2>/dev/null && return 0
    sleep 0.5
  done
  echo "note: $work could not be removed" >&2
  return 0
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

# wait_for_quietly SECONDS COMMAND...: as wait_for, but a timeout is status 1, not a failure.
wait_for_quietly() {
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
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
  "${isolate[@]}" "$app" > "$work/app.out" 2> "$work/app.err" &
  app_pid=$!
  pids+=("$app_pid")
}
isolate=()

# A session bus of the scenario's own, at a file path so that an app in
# another network namespace reaches it too; the window's page is read
# through the accessibility bus that it starts.
start_bus() {
  dbus-daemon --session --address="unix:path=$work/bus" --nofork --nopidfile > /dev/null 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
  wait_for 10 "the session bus" test -S "$work/bus"
}
probe() { timeout 20 /usr/bin/python3 "$(dirname "$0")/page_probe.py" "$@"; }
# text_is ID TEXT: the element's text is TEXT.
text_is() { [ "$(probe text "$1")" = "$2" ]; }
text_not() { local t; t=$(probe text "$1") && [ "$t" != "$2" ]; }
# click ID: a real click on the element's centre, once it is shown and enabled.
click() {
  wait_for 30 "#$1 to be enabled" probe center "$1"
  local x y
  read -r x y < <(probe center "$1")
  xdotool windowactivate --sync "$(main_window)" mousemove --sync "$x" "$y" click 1
}
# focus_by_click ID: clicks the element until it has the focus (a click on a
# busy machine can land while the page still scrolls or lays out).
focus_by_click() {
  local try end
  for try in 1 2 3 4 5; do
    click "$1"
    end=$((SECONDS + 3))
    while [ "$SECONDS" -lt "$end" ]; do
      probe focused "$1" && return 0
      sleep 0.1
    done
  done
  fail "#$1 never took the focus"
}
# type_for_close ID TEXT MORE PATTERN: types TEXT into the focused element and
# leaves in $typed what it holds once the page shows it. When journal.json
# already holds it (PATTERN, an extended regular expression with VALUE for the
# text) the autosave came first on a slow machine: MORE is typed, up to five
# times, so the close itself has an edit to write.
type_for_close() {
  local id=$1 more=$3 pattern=$4 try
  typed=$2
  xdotool type --delay 10 "$typed"
  for try in 1 2 3 4 5; do
    wait_for 20 "the typed text in #$id" text_is "$id" "$typed"
    grep -qE "${pattern//VALUE/$typed}" "$data/journal.json" 2>/dev/null || return 0
    echo "the autosave of #$id came before the close (try $try): one more key"
    typed="$typed$more"
    xdotool type --delay 10 "$more"
  done
  wait_for 20 "the last key in #$id" text_is "$id" "$typed"
}
# Answers the message box with Return. The box is brought forward through the
# window manager; an openbox that has only just started may not yet list that
# hint (xdotool then refuses), and the box is then given the focus directly.
answer_box() {
  local box
  box=$(windows_of_type DIALOG | head -n 1)
  xdotool windowactivate --sync "$box" key Return 2>/dev/null ||
    xdotool windowfocus --sync "$box" key Return
}
# Closes the window as its close button does and waits for the app to end well.
close_app() {
  wmctrl -i -c "$(main_window)"
  wait_for 20 "the app to end" sh -c "! kill -0 $app_pid"
  wait "$app_pid" || fail "the app ended with status $?"
}
# The day the page's day panel names ("2026-12-16 – دسامبر" under its title):
# the page takes it from the clock once, when it starts.
page_day() { probe find '(\d{4}-\d\d-\d\d) – '; }
# on_today: the page that has just started shows $today, the date its data
# were written for. A start just past midnight puts it on the next day; the
# scenario then runs once more from the beginning, on the new day.
on_today() {
  wait_for 30 "the day panel" page_day
  local shown
  shown=$(page_day)
  [ "$shown" = "$today" ] && return 0
  [ "$(date +%F)" != "$today" ] || fail "the page shows $shown, not today's $today"
  [ -z "${TOVRA_SMOKE_AGAIN:-}" ] || fail "the page shows $shown, not $today, in the second run too"
  echo "note: the day changed from $today to $shown before the page started; the scenario runs again"
  trap - EXIT
  cleanup
  TOVRA_SMOKE_AGAIN=1 exec "$0" "$app" "$scenario"
}

case "$scenario" in
  window)
    mkdir -p "$data"
    printf '{"settings": {"startBal": 1000}}' > "$data/journal.json"
    start_app
    wait_for 30 "the main window" has_window NORMAL
    # The store was opened before the window: the backup exists by now.
    cmp "$data/journal.json" "$data/journal.json.bak" || fail "journal.json was not backed up"
    wait_for 30 "the window to be maximized" is_maximized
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
    start_bus
    start_app
    first=$app_pid
    wait_for 30 "the main window" has_window NORMAL
    "$app" > "$work/second.out" 2>&1 &
    second=$!
    pids+=("$second")
    wait_for 20 "the information box" has_window DIALOG
    [ "$(windows_of_type NORMAL | wc -l)" = 1 ] || fail "a second main window appeared"
    # The box's Persian text is laid out right to left (the full stop at its left end).
    wait_for 20 "the box through the accessibility bus" probe box-direction "tovra journal"
    direction=$(probe box-direction "tovra journal")
    [ "$direction" = rtl ] || fail "the box's text is laid out $direction"
    answer_box
    wait_for 10 "the second copy to end" sh -c "! kill -0 $second"
    wait "$second" || fail "the second copy ended with status $?"
    kill -0 "$first" || fail "the first copy ended"
    # A search of the windows while the box's window is being destroyed can
    # fail once (xdotool stops at the vanished window): asked again, a window
    # that is really gone stays gone.
    wait_for 10 "the first window still there" has_window NORMAL
    ;;

  other-session)
    # A second start on the same data folder from another display name and
    # runtime folder (what the session's lock is named after) is refused by
    # the data folder's lock: the box, nothing written, the first window stays.
    printf '{"settings": {"startBal": 1000}}' > "$work/journal.seed"
    mkdir -p "$data"
    cp "$work/journal.seed" "$data/journal.json"
    start_app
    first=$app_pid
    wait_for 30 "the main window" has_window NORMAL
    mkdir -p "$work/runtime2"
    chmod 700 "$work/runtime2"
    # The first copy may write its own news cache meanwhile (a download's attempt
    # is noted there): every other file must stay as it is.
    folder_state() { (cd "$data" && find . -path ./webview -prune -o -type f ! -name 'news-cache.json*' -print0 | sort -z | xargs -0 sha256sum); }
    before=$(folder_state)
    DISPLAY="$DISPLAY.0" XDG_RUNTIME_DIR="$work/runtime2" "$app" > "$work/second.out" 2>&1 &
    second=$!
    pids+=("$second")
    wait_for 20 "the information box" has_window DIALOG
    [ "$(windows_of_type NORMAL | wc -l)" = 1 ] || fail "a second main window appeared"
    answer_box
    wait_for 10 "the second copy to end" sh -c "! kill -0 $second"
    wait "$second" || fail "the second copy ended with status $?"
    after=$(folder_state)
    [ "$before" = "$after" ] || fail "the second copy changed the data folder"
    kill -0 "$first" || fail "the first copy ended"
    # Killed, the first copy's lock goes with it: the next start gets a window.
    kill -9 "$first"
    wait "$first" 2>/dev/null || true
    wait_for 10 "the first window to go" sh -c "! xdotool search --name '^tovra journal\$' >/dev/null"
    DISPLAY="$DISPLAY.0" XDG_RUNTIME_DIR="$work/runtime2" "$app" > "$work/third.out" 2>&1 &
    pids+=($!)
    wait_for 30 "the main window after the kill" has_window NORMAL
    has_window DIALOG && fail "a box at the start after the kill"
    ;;

  lock-unusable)
    # A folder where the lock file belongs: nothing could keep a second writer
    # away, so the data folder is not used; the box names it, nothing is read.
    mkdir -p "$data/instance.lock"
    printf '{"settings": {"startBal": 1000}}' > "$data/journal.json"
    start_app
    wait_for 30 "the error box" has_window DIALOG
    has_window NORMAL && fail "a main window appeared"
    [ ! -e "$data/journal.json.bak" ] || fail "the journal was read"
    answer_box
    wait_for 10 "the app to end" sh -c "! kill -0 $app_pid"
    wait "$app_pid" || fail "the app ended with status $?"
    ;;

  drop)
    # Files dragged from another program onto the window: an image dropped on
    # the journal form becomes a screenshot of the day, a drop anywhere else
    # is refused, and the window keeps showing the journal either way; a
    # MetaTrader statement dropped anywhere opens the import with its preview.
    # The server's clock is known already, so the preview follows the read.
    mkdir -p "$data"
    printf '{"settings": {"serverClock": "utc"}}' > "$data/journal.json"
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    wait_for 30 "the window to be maximized" is_maximized
    wait_for 30 "the journal form" probe center txt
    python3 - "$work/shot.png" <<'PNG'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\x00' + b'\xcc\x00\x00' * 8 for _ in range(8))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PNG
    printf 'notes' > "$work/notes.txt"
    /usr/bin/python3 "$(dirname "$0")/drag_source.py" "$work/shot.png" "$work/notes.txt" > "$work/source.out" 2>> "$work/source.err" &
    source_pid=$!
    pids+=($!)
    wait_for 20 "the drag source" test -s "$work/source.out"
    read -r sx sy < "$work/source.out"
    # drag_to X Y: presses on the source, moves in steps and lets go over X Y.
    # drag_to X Y: presses on the source and, once the source has begun a
    # drag (it says so), moves in steps and lets go over X Y, then waits for
    # the drag's end. A press the busy source never took as a drag is let go
    # and made again, up to three times. Leaves the drag's course in $course.
    drag_to() {
      local try limit
      for try in 1 2 3; do
        : > "$work/source.err"  # the source appends: no gap is left
        xdotool mousemove --sync "$sx" "$sy" mousedown 1 mousemove --sync $((sx + 8)) $((sy - 8))
        limit=$((SECONDS + 10))
        until grep -q '^begin' "$work/source.err" || [ "$SECONDS" -ge "$limit" ]; do
          xdotool mousemove_relative --sync 1 -1
          sleep 0.2
        done
        if grep -q '^begin' "$work/source.err"; then
          xdotool mousemove --sync $(( (sx + $1) / 2 )) $(( (sy + $2) / 2 ))
          sleep 0.3
          xdotool mousemove --sync "$1" "$2"
          sleep 0.3
          xdotool mousemove --sync $(($1 + 3)) $(($2 + 3))
          sleep 0.5
          xdotool mouseup 1
          wait_for 30 "the drag to end" grep -q '^end' "$work/source.err"
          course=$(tr '\n' ' ' < "$work/source.err")
          return 0
        fi
        xdotool mouseup 1
        echo "the press did not begin a drag (try $try; under the pointer: $(xdotool getmouselocation --shell | tr '\n' ' ')$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p' | xargs -r xdotool getwindowname 2>/dev/null))"
        sleep 1
      done
      fail "three presses on the source, none began a drag"
    }
    count_images() { find "$data/images" -type f 2>/dev/null | wc -l; }
    # The "today" button stands under the calendar, outside the form.
    wait_for 20 "the calendar's today button" probe center toToday
    read -r gx gy < <(probe center toToday)
    drag_to "$gx" "$gy"
    echo "the drag onto the calendar: $course"
    sleep 2
    [ "$(count_images)" = 0 ] || fail "a file dropped on the calendar was stored"
    probe center txt > /dev/null || fail "a drop on the calendar replaced the page"
    read -r tx ty < <(probe center txt)
    drag_to "$tx" "$ty"
    echo "the drag onto the form: $course"
    # The window took the drop: it must become the screenshot.
    [[ "$course" != *failed* ]] || fail "the window refused the drop on the form: $course"
    wait_for 60 "the dropped screenshot on disk" sh -c "[ \$(find '$data/images' -type f | wc -l) = 1 ]"
    wait_for 60 "the screenshot in the journal" grep -q '"imgs"' "$data/journal.json"
    probe center txt > /dev/null || fail "the drop on the form replaced the page"
    [ "$(count_images)" = 1 ] || fail "the text file was stored too"
    # The statement (UTF-16, its name escaped in its address) from a source of its own, onto the calendar.
    kill "$source_pid"
    wait "$source_pid" 2>/dev/null || true
    # drop_statement FIXTURE NAME: the fixture, copied as NAME, dragged from
    # a source of its own onto the calendar; the window must take it.
    drop_statement() {
      cp "$(dirname "$0")/../page/fixtures/statements/$1" "$work/$2"
      /usr/bin/python3 "$(dirname "$0")/drag_source.py" "$work/$2" > "$work/source-$1.out" 2>> "$work/source.err" &
      statement_source=$!
      pids+=($!)
      wait_for 20 "the drag source of $2" test -s "$work/source-$1.out"
      read -r sx sy < "$work/source-$1.out"
      drag_to "$gx" "$gy"
      echo "the drag of $2 onto the calendar: $course"
      [[ "$course" != *failed* ]] || fail "the window refused $2: $course"
    }
    drop_statement mt5-eur.htm "My Report.htm"
    wait_for 60 "the import's preview of the statement" probe has "Fictive-Markets-Server"
    probe has "MetaTrader 5" || fail "the preview does not name the report"
    # Applied: a euro account is written once its figures are taken as dollars.
    click mtDollars
    click mtApply
    wait_for 60 "the MT5 days written" probe has "روز نوشته شد"
    days_with_pnl() {
      /usr/bin/python3 -c 'import json, sys
j = json.load(open(sys.argv[1], encoding="utf-8"))
print(sum(1 for k, v in j.items() if k.startswith("j-") and isinstance(v, dict) and isinstance(v.get("pnl"), (int, float))))' "$data/journal.json"
    }
    more_days_than() { [ "$(days_with_pnl)" -gt "$1" ]; }
    wait_for 30 "the MT5 days on disk" more_days_than 0
    mt5_days=$(days_with_pnl)
    # An MT4 statement (US dollars) dropped next and applied fills its own days too.
    xdotool key --clearmodifiers Escape
    kill "$statement_source" 2>/dev/null || true
    drop_statement mt4-usd.htm statement4.htm
    wait_for 60 "the import's preview of the MT4 statement" probe has "MetaTrader 4"
    click mtApply
    wait_for 60 "the MT4 days written" probe has "روز نوشته شد"
    wait_for 30 "the MT4 days on disk" more_days_than "$mt5_days"
    ;;

  paste)
    # Ctrl+V with an image on the clipboard: WebKitGTK hands the page no
    # image file, so the page asks the window for the clipboard's image. A
    # screenshot (PNG and JPEG offered) and an image file copied in a file
    # manager pasted in the text box, and a bitmap pasted outside it, each
    # become one screenshot of today; a text paste stays a text paste and
    # brings no image.
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    today=$(date +%F)
    /usr/bin/python3 - "$work" <<'PNG'
import struct, sys, zlib
def png(path, w, h, rgb):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\x00' + rgb * w for _ in range(h))
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
png(sys.argv[1] + '/shot.png', 64, 48, b'\xcc\x00\x00')
png(sys.argv[1] + '/copied.png', 30, 20, b'\x00\x66\xcc')
PNG
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    on_today
    wait_for 30 "the window to be maximized" is_maximized
    count_images() { find "$data/images" -type f 2>/dev/null | wc -l; }
    named_today() {
      /usr/bin/python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["j-" + sys.argv[2]].get("imgs", [])))' \
        "$data/journal.json" "$today" 2>/dev/null || echo 0
    }
    owner_pid=
    # own_clipboard KIND ARG...: a new clipboard owner (clipboard_owner.py) in place of the last one.
    own_clipboard() {
      [ -z "$owner_pid" ] || { kill "$owner_pid"; wait "$owner_pid" 2>/dev/null || true; }
      rm -f "$work/owner.out"
      /usr/bin/python3 "$(dirname "$0")/clipboard_owner.py" "$@" > "$work/owner.out" 2> "$work/owner.err" &
      owner_pid=$!
      pids+=("$owner_pid")
      wait_for 20 "the clipboard owner ($1)" grep -qx ready "$work/owner.out"
    }
    images_are() { [ "$(count_images)" = "$1" ]; }
    named_are() { [ "$(named_today)" = "$1" ]; }
    # The text box keeps the focus from one paste to the next: it is clicked
    # only when it lost it (a second click on the same point waits on xdotool's
    # --sync for a move that never comes).
    focus_txt() { probe focused txt || focus_by_click txt; }
    txt_unfocused() { ! probe focused txt; }
    # paste_image N WHAT [ID]: Ctrl+V in the text box (or after a click on the
    # element ID) makes the day's screenshots N, on disk and in the journal.
    paste_image() {
      if [ $# = 3 ]; then
        click "$3"
        wait_for 10 "the focus out of the text box" txt_unfocused
      else
        focus_txt
      fi
      xdotool key ctrl+v
      wait_for 20 "the pasted $2 on disk" images_are "$1"
      wait_for 20 "the pasted $2 in the journal" named_are "$1"
    }
    own_clipboard image "$work/shot.png"
    paste_image 1 screenshot
    own_clipboard bmp "$work/shot.png"
    # Outside the text box (on the month's summary title) too.
    paste_image 2 bitmap sTitle
    # The first file that is an image: a text file copied with it is passed over.
    printf 'notes' > "$work/notes.txt"
    own_clipboard files "$work/notes.txt" "$work/copied.png"
    paste_image 3 "copied file"
    words="pasted words $RANDOM"
    own_clipboard text "$words"
    focus_txt
    xdotool key ctrl+v
    wait_for 20 "the pasted text in the text box" text_is txt "$words"
    close_app
    # The close step waits for the page's asks of the clipboard, the text
    # paste's too: the day names exactly the three screenshots, the folder
    # holds exactly them, each is the image its paste offered (scaled to JPEG
    # by the page), and the text is the pasted text alone.
    /usr/bin/python3 - "$data" "$today" "$words" <<'CHECK' || fail "the pasted screenshots are not the day's: $(cat "$data/journal.json")"
import json, os, struct, sys
data, today, words = sys.argv[1], sys.argv[2], sys.argv[3]
day = json.load(open(os.path.join(data, 'journal.json'), encoding='utf-8'))['j-' + today]
def size(name):
    b = open(os.path.join(data, 'images', name), 'rb').read()
    i = 2
    while i < len(b):
        marker, length = struct.unpack('>HH', b[i:i + 4])
        if 0xffc0 <= marker <= 0xffc3:
            h, w = struct.unpack('>HH', b[i + 5:i + 9])
            return w, h
        i += 2 + length
sizes = [size(n) for n in day['imgs']]
ok = sizes == [(64, 48), (64, 48), (30, 20)] and sorted(os.listdir(os.path.join(data, 'images'))) == sorted(day['imgs'])
ok = ok and day.get('text') == words
if not ok:
    print('  sizes %r, files %r, text %r' % (sizes, os.listdir(os.path.join(data, 'images')), day.get('text')), file=sys.stderr)
sys.exit(0 if ok else 1)
CHECK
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
    answer_box
    wait_for 10 "the app to end" sh -c "! kill -0 $app_pid"
    wait "$app_pid" || fail "ended with status $?"
    ;;

  link)
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    [ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode is $(stat -c %a "$data")"
    wait_for 30 "the window to be maximized" is_maximized
    # The credit line's Instagram link comes after the header's buttons: Tab
    # until it has the focus, then Return follows it.
    opened() { [ -s "$work/opened.log" ]; }
    end=$((SECONDS + 30))
    until [ "$(probe focused-name 2>/dev/null)" = tovra.journal ]; do
      [ "$SECONDS" -lt "$end" ] || fail "the link never took the focus"
      xdotool windowactivate --sync "$(main_window)" key Tab
      sleep 0.3
    done
    xdotool key Return
    wait_for 30 "the link to reach the opener" opened
    grep -qx 'https://www.instagram.com/tovra.journal/' "$work/opened.log" || fail "opened: $(cat "$work/opened.log")"
    [ "$(windows_of_type NORMAL | wc -l)" = 1 ] || fail "another window opened"
    kill -0 "$app_pid" || fail "the app ended"
    ;;

  journal)
    # No network: the feed's addresses cannot be reached (a network namespace
    # of the app's own; where the system allows none, the network stays as it is).
    if unshare -rn true 2>/dev/null; then
      isolate=(unshare -rn)
    else
      echo "note: no network namespace here; the feed may be reachable"
    fi
    # Cached news: one event at 12:37 today on this machine's clock, stored as
    # the feed gives it, by its New York day and wall time (for a zone far
    # east of New York, New York's day before). Its local time goes to
    # $event_time.
    today=$(date +%F)
    mkdir -p "$data"
    event_time=$(/usr/bin/python3 - "$data/news-cache.json" "$today" <<'NEWS'
import datetime, json, sys, zoneinfo
path, today = sys.argv[1], datetime.date.fromisoformat(sys.argv[2])
new_york = zoneinfo.ZoneInfo('America/New_York')
for hour in (12, 13):
    at = datetime.datetime.combine(today, datetime.time(hour, 37)).astimezone()
    ny = at.astimezone(new_york)
    # Not in New York's repeated autumn hour, where the wall time names two instants.
    if ny.replace(fold=0).utcoffset() == ny.replace(fold=1).utcoffset():
        break
event = {'d': ny.strftime('%Y-%m-%d'), 'n': 'Smoke CPI', 't': ny.strftime('%H:%M'), 'i': 'h',
         'a': None, 'f': None, 'p': None, 'u': None}
updated = datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%S.000Z')
month = event['d'][:7]
json.dump({month: {'month': month, 'updated': updated, 'events': [event]}}, open(path, 'w'))
print(at.strftime('%H:%M'))
NEWS
)
    cp "$data/news-cache.json" "$work/news-cache.json"
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    # The page drew today (its date key stands in the day panel) with the
    # cached event at its local time.
    on_today
    wait_for 10 "the cached event" probe has "Smoke CPI"
    probe has "$event_time" || fail "the event's local time ($event_time) is not shown"
    entry="smoke entry $RANDOM"
    focus_by_click txt
    xdotool type --delay 40 "$entry"
    shown() { text_is txt "$entry"; }
    wait_for 20 "the typed text in the page" shown
    wait_for 20 "journal.json to hold the text" grep -q "\"text\": \"$entry\"" "$data/journal.json"
    grep -q "\"j-$today\"" "$data/journal.json" || fail "not written under today: $(cat "$data/journal.json")"
    # The shown month: one month on.
    month=$(probe text sTitle) || fail "no month summary title"
    click nxt
    wait_for 10 "the next month" text_not sTitle "$month"
    next=$(probe text sTitle)
    close_app

    start_app
    wait_for 30 "the main window" has_window NORMAL
    on_today
    wait_for 30 "the text after a restart" text_is txt "$entry"
    wait_for 10 "the shown month kept" text_is sTitle "$next"
    kill -0 "$app_pid" || fail "the app ended"
    close_app
    # Without a network no news arrived: the cache's months are as they were
    # (the weekly export's record beside them notes the attempt).
    same_months() {
      /usr/bin/python3 -c 'import json, sys
a, b = (json.load(open(f, encoding="utf-8")) for f in sys.argv[1:3])
a.pop("weekly-export", None)
sys.exit(0 if a == b else 1)' "$data/news-cache.json" "$work/news-cache.json"
    }
    [ "${#isolate[@]}" = 0 ] || same_months || fail "news arrived without a network"
    [ -s "$data/journal.json.bak" ] || fail "the journal was not backed up at the restart"
    ;;

  close-at-once)
    # Text typed just before the window is closed (well within the autosave
    # delay) reaches journal.json before the app ends; so does a start balance.
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    entry="typed then closed $RANDOM"
    focus_by_click txt
    # The keys have reached the page before the window is closed.
    type_for_close txt "$entry" . '"text": "VALUE"'
    entry=$typed
    close_app
    grep -q "\"text\": \"$entry\"" "$data/journal.json" || fail "the text was lost: $(cat "$data/journal.json" 2>&1)"

    start_app
    wait_for 30 "the main window" has_window NORMAL
    # The balance panel sits below the fold: the wheel brings it into view.
    wait_for 30 "the start balance to be enabled" probe center startBal
    xdotool windowactivate --sync "$(main_window)" mousemove --sync 700 450 click --repeat 15 5
    in_view() { local x y; read -r x y < <(probe center startBal) && [ "$y" -lt 880 ]; }
    wait_for 10 "the start balance in view" in_view
    focus_by_click startBal
    type_for_close startBal 2500 1 '"startBal": VALUE([^0-9]|$)'
    balance=$typed
    close_app
    grep -qE "\"startBal\": $balance([^0-9]|$)" "$data/journal.json" || fail "the start balance was lost: $(cat "$data/journal.json")"
    ;;

  long-note)
    # Today holds a note of 100,000 characters in paragraphs. Keys typed at
    # its end appear as typed, and a close right after the last key stores
    # every one of them.
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    today=$(date +%F)
    mkdir -p "$data"
    /usr/bin/python3 - "$data/journal.json" "$today" <<'NOTE'
import json, sys
path, today = sys.argv[1], sys.argv[2]
line = 'امروز طلا بعد از خبر CPI اول ریخت و بعد برگشت؛ ورود من دیر بود و حد ضرر را جابه‌جا کردم. '
paragraphs = []
while sum(len(p) + 1 for p in paragraphs) < 100000:
    paragraphs.append(line * 5)
text = '\n'.join(paragraphs)[:100000]
entry = {'date': today, 'text': text, 'result': '', 'pnl': None, 'net': None, 'imgs': [], 'updated': '2026-01-01T00:00:00.000Z'}
json.dump({'j-' + today: entry}, open(path, 'w', encoding='utf-8'), ensure_ascii=False)
NOTE
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    on_today
    focus_by_click txt
    xdotool key --delay 50 ctrl+End
    keys="typed after a long note $RANDOM"
    xdotool type --delay 10 "$keys"
    close_app
    /usr/bin/python3 - "$data/journal.json" "$today" "$keys" <<'CHECK' || fail "the keys typed before the close are not all on disk"
import json, sys
path, today, keys = sys.argv[1], sys.argv[2], sys.argv[3]
text = json.load(open(path, encoding='utf-8'))['j-' + today]['text']
if not text.endswith(keys) or len(text) != 100000 + len(keys):
    print('  stored: ...%r (%d characters)' % (text[-60:], len(text)), file=sys.stderr)
    sys.exit(1)
CHECK
    ;;

  keys)
    # Keyboard only in the real window: the calendar is one tab stop whose
    # arrows move the day right to left; a result the P&L chose follows it;
    # screenshots are reached, opened, stepped through and removed by keys,
    # and a removal can be undone until its notice ends, when its file goes.
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    today=$(date +%F)
    mkdir -p "$data/images"
    /usr/bin/python3 - "$data" "$today" > "$work/names" <<'SEED'
import json, sys
import gi
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf
data, today = sys.argv[1], sys.argv[2]
names = []
for i, colour in enumerate((0xcc0000ff, 0x00cc00ff, 0x0000ccff)):
    name = '%s-%d.jpg' % (today, 1000 + i)
    pix = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 40, 30)
    pix.fill(colour)
    pix.savev('%s/images/%s' % (data, name), 'jpeg', [], [])
    names.append(name)
entry = {'date': today, 'text': 'سه عکس', 'result': '', 'pnl': None, 'net': None, 'imgs': names,
         'updated': '2026-01-01T00:00:00.000Z'}
json.dump({'j-' + today: entry}, open(data + '/journal.json', 'w', encoding='utf-8'), ensure_ascii=False)
print(' '.join(names))
SEED
    read -r first_img _ < "$work/names"
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    on_today
    # The focused element is named NAME; a day's name may go on after a comma ("16 دسامبر، ژورنال دارد").
    focused_is() { local n; n=$(probe focused-name) && [ "$n" = "$1" ] || [ "${n%%،*}" = "$1" ]; }
    # press KEY NAME: one key, then the focus is on the element named NAME.
    press() {
      xdotool key "$1"
      wait_for 10 "the focus on '$2' after $1" focused_is "$2"
    }
    months=(ژانویه فوریه مارس آوریل مه ژوئن ژوئیه اوت سپتامبر اکتبر نوامبر دسامبر)
    # The name of a day's button in the calendar: "16 دسامبر". Worked out in
    # UTC: where a change to summer time skips midnight, a local date has no
    # 00:00 and date(1) refuses it.
    day_name() { local d; d=$(date -u -d "$1" +%-d:%-m); echo "${d%:*} ${months[${d#*:}-1]}"; }
    is_pressed() { [ "$(probe pressed "نتیجه روز")" = "$1" ]; }
    images_in_journal() {
      /usr/bin/python3 -c 'import json, sys; print(" ".join(json.load(open(sys.argv[1]))["j-" + sys.argv[2]]["imgs"]))' "$data/journal.json" "$today"
    }
    journal_names() { [ "$(images_in_journal)" = "$1" ]; }

    # Back from the text box to the calendar: the grid is one stop, on the selected day.
    focus_by_click txt
    wait_for 20 "today's note" text_is txt 'سه عکس'
    back=0
    until focused_is "$(day_name "$today")"; do
      back=$((back + 1))
      [ "$back" -le 20 ] || fail "no day of the calendar within 20 Shift+Tabs of the text box"
      xdotool key shift+Tab
      sleep 0.2
    done
    press Tab "برو به امروز"
    press shift+Tab "$(day_name "$today")"
    # Right to left: the right arrow is the day before, the left the day after, and the day follows the focus.
    press Right "$(day_name "$today -1 day")"
    wait_for 10 "the day before's empty note" text_is txt ''
    press Left "$(day_name "$today")"
    press Down "$(day_name "$today +7 day")"
    press Up "$(day_name "$today")"
    wait_for 10 "today's note again" text_is txt 'سه عکس'

    # The result follows the P&L typed, and goes when it is cleared.
    focus_by_click pnl
    xdotool type --delay 20 -- -50
    wait_for 10 "a loss chosen by -50" is_pressed 'ضرر'
    xdotool key ctrl+a type --delay 20 80
    wait_for 10 "a win chosen by 80" is_pressed 'سود'
    xdotool key ctrl+a BackSpace
    wait_for 10 "no result once the P&L is cleared" is_pressed ''

    # Screenshots: one Tab from the text box is the first thumbnail, never a remove button.
    focus_by_click txt
    press Tab 'عکس ۱ از ۳'
    xdotool key Return
    wait_for 10 "the lightbox" text_is lbImg 'عکس ۱ از ۳'
    for step in 'Left عکس ۲ از ۳' 'Left عکس ۳ از ۳' 'Left عکس ۳ از ۳' 'Right عکس ۲ از ۳'; do
      xdotool key "${step%% *}"
      wait_for 10 "the lightbox on '${step#* }' after ${step%% *}" text_is lbImg "${step#* }"
    done
    press Escape 'عکس ۱ از ۳'
    # Delete removes it, undoably: the file stays while the notice offers the undo.
    press Delete 'عکس ۱ از ۲'
    wait_for 10 "the undo button" probe center imgUndo
    [ -e "$data/images/$first_img" ] || fail "the removed screenshot's file went before its undo time ended"
    click imgUndo
    wait_for 20 "the three screenshots back in the journal" journal_names "$(cat "$work/names")"
    # Removed again and left alone: when the notice ends the file goes.
    focus_by_click txt
    press Tab 'عکس ۱ از ۳'
    press Delete 'عکس ۱ از ۲'
    wait_for 30 "the removed screenshot's file to go" test ! -e "$data/images/$first_img"
    undo_gone() { ! probe center imgUndo; }
    wait_for 10 "the notice to end" undo_gone
    close_app
    /usr/bin/python3 - "$data" "$today" "$(cat "$work/names")" <<'CHECK' || fail "the day is not as the keys left it: $(cat "$data/journal.json")"
import json, os, sys
data, today, names = sys.argv[1], sys.argv[2], sys.argv[3].split()
day = json.load(open(data + '/journal.json', encoding='utf-8'))['j-' + today]
want = {'text': 'سه عکس', 'result': '', 'pnl': None, 'imgs': names[1:]}
got = {k: day.get(k) for k in want}
files = sorted(os.listdir(data + '/images'))
if got != want or files != names[1:]:
    print('  stored: %r, files %r' % (got, files), file=sys.stderr)
    sys.exit(1)
CHECK
    ;;

  alerts)
    # A high-importance event 110 s ahead in the news cache (its exact instant
    # kept, as the weekly export gives it) and alerts 1 minute before it: the
    # alert reaches the session's notification service (a stand-in that
    # records it and says it reads body markup) at its minute, with the
    # window minimised. A click on it brings the window back on the event's day.
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    mkdir -p "$data"
    # The alert is due 50 s after the seed: room for a slow start, a short wait.
    at=$(( $(date +%s) + 110 ))
    # The event's day on this machine's clock: in the last two minutes of a day, the next one.
    event_day=$(date -d "@$at" +%F)
    /usr/bin/python3 - "$data" "$at" <<'SEED'
import datetime, json, sys, zoneinfo
data, at = sys.argv[1], int(sys.argv[2])
ny = datetime.datetime.fromtimestamp(at, zoneinfo.ZoneInfo('America/New_York'))
z = datetime.datetime.fromtimestamp(at, datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%S.000Z')
event = {'d': ny.strftime('%Y-%m-%d'), 'n': 'S&P <Smoke> CPI', 't': ny.strftime('%H:%M'), 'z': z, 'i': 'h',
         'a': None, 'f': '<b>1%</b>&', 'p': None, 'u': None}
month = event['d'][:7]
json.dump({month: {'month': month, 'updated': z, 'events': [event]}}, open(data + '/news-cache.json', 'w'))
json.dump({'settings': {'alerts': {'leads': [1], 'release': False}}}, open(data + '/journal.json', 'w'))
SEED
    start_bus
    /usr/bin/python3 "$(dirname "$0")/notification_listener.py" "$work/notes.jsonl" "$work/click" > "$work/listener.out" 2>&1 &
    pids+=($!)
    wait_for 10 "the notification service" grep -qx ready "$work/listener.out"
    start_app
    wait_for 30 "the main window" has_window NORMAL
    wait_for 30 "the event in the countdown" probe has "S&P <Smoke> CPI"
    # Away from the event's month, which is the page's own month or, at a
    # month's end, the next: one month back.
    month=$(probe text sTitle) || fail "no month summary title"
    click prev
    wait_for 10 "the month before" text_not sTitle "$month"
    before=$(probe text sTitle)
    is_hidden() { xprop -id "$(main_window)" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; }
    xdotool windowminimize "$(main_window)"
    wait_for 10 "the window to be minimised" is_hidden
    [ ! -s "$work/notes.jsonl" ] || fail "an alert came before its minute: $(cat "$work/notes.jsonl")"
    # The page's own day, still selected: its month was the one first shown.
    page_month=$(page_day | cut -c1-7) || fail "no day in the day panel"
    wait_for 70 "the alert" test -s "$work/notes.jsonl"
    is_hidden || fail "the window was not minimised when the alert came"
    /usr/bin/python3 - "$work/notes.jsonl" "$at" <<'CHECK' || fail "the notification is not the alert: $(cat "$work/notes.jsonl")"
import datetime, json, sys
notes, at = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8')], int(sys.argv[2])
n = notes[0]
local = datetime.datetime.fromtimestamp(at).strftime('%H:%M')
want = {'app': 'tovra journal', 'summary': '۱ دقیقه تا S&P <Smoke> CPI',
        # The service reads body markup: the feed's text is escaped, never markup.
        'body': 'ساعت ' + local + '\nپیش‌بینی: &lt;b&gt;1%&lt;/b&gt;&amp;',
        'hints': {'urgency': 1, 'sound-name': 'message-new-instant', 'desktop-entry': 'tovra-journal'}}
got = {k: n[k] for k in want}
late = n['time'] - (at - 60)
ok = len(notes) == 1 and got == want and 'default' in n['actions'][::2] and -1 < late < 5
if not ok:
    print('  got %r, %.1f s after its minute' % (got, late), file=sys.stderr)
sys.exit(0 if ok else 1)
CHECK
    # A click: the window comes back, on the event's day and its month.
    id=$(/usr/bin/python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["id"])' "$work/notes.jsonl")
    echo "$id" > "$work/click"
    wait_for 20 "the window back after the click" sh -c "! xprop -id $(main_window) _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN"
    day_is() { [ "$(page_day)" = "$1" ]; }
    wait_for 20 "the event's day after the click" day_is "$event_day"
    if [ "${event_day:0:7}" = "$page_month" ]; then
      text_is sTitle "$month" || fail "the click did not bring back the month first shown"
    else
      # The month after the one first shown.
      text_not sTitle "$before" && text_not sTitle "$month" || fail "the click did not show the event's month"
    fi
    kill -0 "$app_pid" || fail "the app ended"
    ;;

  hung-page)
    # Keys typed, then the page stops answering (its web process stopped): a
    # close still ends within its limit (3 s), plus a look for keys still on
    # their way (1 s) and a margin for a busy machine.
    mkdir -p "$data"
    printf '{"settings": {"startBal": 1000}}' > "$data/journal.json"
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    focus_by_click txt
    xdotool type --delay 20 "abc"
    wait_for 20 "the typed keys in the text box" text_is txt abc
    web=$(pgrep -P "$app_pid" -f WebKitWebProcess) || fail "no web process"
    kill -STOP $web
    trap 'kill -CONT $web 2>/dev/null || true; cleanup' EXIT
    began=$SECONDS
    wmctrl -i -c "$(main_window)"
    wait_for 15 "the app to end with its page not answering" sh -c "! kill -0 $app_pid"
    echo "the close took about $((SECONDS - began)) s"
    kill -CONT $web 2>/dev/null || true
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

  backup)
    # Backup, CSV and a restore in the real window through GTK's own file
    # dialogs (no desktop portal here), worked by keys as a user would: the
    # archive and the CSV land where the dialogs said, and a restore brings
    # back the journal of the backup, on disk and on screen.
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    today=$(date +%F)
    mkdir -p "$data" "$work/out"
    # The day was last edited an hour ago: the edit typed below is the newer.
    printf '{"settings": {"startBal": 1000}, "j-%s": {"date": "%s", "text": "before the backup", "result": "win", "pnl": 10, "net": 9, "imgs": [], "updated": "%s"}}' \
      "$today" "$today" "$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%S.000Z)" > "$data/journal.json"
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    on_today
    wait_for 30 "the day's note" text_is txt "before the backup"
    # choose TITLE KEYS PATH: in the file dialog titled TITLE, KEYS (ctrl+a in
    # a save dialog's name field, ctrl+l for an open dialog's location) and
    # the path, then Return.
    choose() {
      wait_for 30 "the dialog \"$1\"" sh -c "xdotool search --onlyvisible --name '^$1\$' | grep -q ."
      xdotool windowactivate --sync "$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)"
      sleep 0.5
      xdotool key --clearmodifiers "$2"
      # The keys reach the field the shortcut opened only once it is there:
      # typed again until the dialog shows the whole path.
      local try
      for try in 1 2 3; do
        xdotool type --delay 20 "$3"
        wait_for_quietly 10 probe has "$3" && break
        xdotool key --clearmodifiers "$2"
      done
      probe has "$3" || fail "the path never reached the dialog \"$1\""
      xdotool key --clearmodifiers Return
    }
    # The dialog opens with the focus on its first button, "پشتیبان‌گیری".
    click backupBtn
    wait_for 20 "the backup dialog" probe has "پشتیبان و بازیابی"
    xdotool key --clearmodifiers Return
    choose "پشتیبان‌گیری از ژورنال" ctrl+a "$work/out/journal.zip"
    wait_for 60 "the archive on disk" test -s "$work/out/journal.zip"
    wait_for 30 "the backup's outcome" probe has "پشتیبان ساخته شد"
    /usr/bin/python3 - "$work/out/journal.zip" <<'ZIP' || fail "the archive is not the journal's"
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
assert sorted(z.namelist()) == ['journal.json', 'manifest.json'], z.namelist()
assert json.loads(z.read('manifest.json'))['app'] == 'tovra journal'
assert 'before the backup' in z.read('journal.json').decode('utf-8')
ZIP
    # The focus is back on the first button: two Tabs to "خروجی CSV".
    xdotool key --clearmodifiers Tab Tab Return
    choose "خروجی CSV" ctrl+a "$work/out/journal.csv"
    wait_for 30 "the CSV on disk" test -s "$work/out/journal.csv"
    head -c 3 "$work/out/journal.csv" | cmp -s - <(printf '\xef\xbb\xbf') || fail "the CSV has no byte-order mark"
    grep -q "^$today,.*,before the backup,0" "$work/out/journal.csv" || fail "the CSV lacks the day: $(cat "$work/out/journal.csv")"
    # Typed after the backup, then undone by a restore that replaces everything.
    xdotool key --clearmodifiers Escape
    focus_by_click txt
    xdotool key --clearmodifiers ctrl+End
    xdotool type --delay 20 " and after"
    wait_for 30 "the later text on disk" grep -q "before the backup and after" "$data/journal.json"
    # A merge keeps the day's later edit (the newer one wins).
    click backupBtn
    wait_for 20 "the backup dialog" probe has "پشتیبان و بازیابی"
    xdotool key --clearmodifiers Tab Return
    choose "بازیابی از پشتیبان" ctrl+l "$work/out/journal.zip"
    wait_for 30 "the archive's preview" probe has "این فایل پشتیبان:"
    # From the first choice, "جایگزینی همه‌چیز", one Tab to "ادغام".
    xdotool key --clearmodifiers Tab Return
    wait_for 60 "the merge's outcome" probe has "بازیابی انجام شد"
    grep -q "before the backup and after" "$data/journal.json" || fail "the merge lost the later edit"
    xdotool key --clearmodifiers Escape
    wait_for 20 "the later note still on screen" text_is txt "before the backup and after"
    # A replacement brings the backup's day back.
    click backupBtn
    wait_for 20 "the backup dialog" probe has "پشتیبان و بازیابی"
    xdotool key --clearmodifiers Tab Return
    choose "بازیابی از پشتیبان" ctrl+l "$work/out/journal.zip"
    wait_for 30 "the archive's preview" probe has "این فایل پشتیبان:"
    # The focus is on the preview's first choice, "جایگزینی همه‌چیز".
    xdotool key --clearmodifiers Return
    wait_for 60 "the restore's outcome" probe has "بازیابی انجام شد"
    grep -q "and after" "$data/journal.json" && fail "the restore left the later text on disk"
    grep -q "before the backup" "$data/journal.json" || fail "the restored journal lacks the day"
    ls "$data/backups" | grep -q '^before-restore-.*\.zip$' || fail "no archive of the state before the restore"
    xdotool key --clearmodifiers Escape
    wait_for 20 "the restored note on screen" text_is txt "before the backup"
    close_app
    ;;

  screenshots)
    # Not a test: `make screenshots` (tools/screenshots.sh) runs this once per
    # theme and screen size. The window on a lifelike data folder, no network;
    # the month view, the report of the whole journal at its top and at its
    # curve, and the backup dialog, saved as
    # $TOVRA_SHOTS/<view>-$TOVRA_SHOTS_NAME.png.
    : "${TOVRA_SHOTS:?}" "${TOVRA_SHOTS_NAME:?}"
    if unshare -rn true 2>/dev/null; then isolate=(unshare -rn); fi
    # The dark theme as a dark desktop asks for it: GTK's own setting, which
    # the web view turns into the page's prefers-color-scheme.
    export XDG_CONFIG_HOME="$work/config"
    mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
    dark=0
    [ "${TOVRA_SHOTS_THEME:-light}" = dark ] && dark=1
    printf '[Settings]\ngtk-application-prefer-dark-theme=%s\n' "$dark" > "$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
    today=$(date +%F)
    /usr/bin/python3 "$(dirname "$0")/../../tools/screenshot_data.py" "$data" "$today"
    shoot() {
      /usr/bin/python3 - "$TOVRA_SHOTS/$1-$TOVRA_SHOTS_NAME.png" <<'SHOT' || fail "no screenshot $1"
import sys
import gi
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], 'png', [], [])
SHOT
      echo "$TOVRA_SHOTS/$1-$TOVRA_SHOTS_NAME.png"
    }
    start_bus
    start_app
    wait_for 30 "the main window" has_window NORMAL
    wait_for 30 "the window to be maximized" is_maximized
    on_today
    # Fonts and the first paint settle.
    sleep 2
    shoot month
    click reportBtn
    wait_for 20 "the report" probe center report
    # The whole journal: the range picker has the focus, "all" is its last button.
    xdotool key --clearmodifiers Tab Tab Tab Tab space
    sleep 1
    shoot report
    # The curve: the report scrolled by the wheel until its panel is in view.
    read -r w h < <(xdotool getdisplaygeometry)
    xdotool mousemove --sync $((w / 2)) $((h / 2)) click --repeat 8 --delay 50 5
    sleep 1
    shoot report-curve
    # The backup dialog over the month view.
    xdotool key --clearmodifiers Escape
    xdotool click --repeat 20 --delay 20 4
    sleep 1
    click backupBtn
    wait_for 20 "the backup dialog" probe has "پشتیبان و بازیابی"
    sleep 1
    shoot backup
    xdotool key --clearmodifiers Escape
    close_app
    ;;

  *)
    fail "unknown scenario"
    ;;
esac
echo "ok ($scenario)"
