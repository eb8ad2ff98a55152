#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh copy of the build's Wine prefix:
# a silent install puts the program, the Start-menu shortcut and the
# uninstall entry in place; the installed program starts up to a stand-in
# runtime and saves a day; installing again replaces the program and keeps the
# data; a silent uninstall removes the program and its entries and leaves the
# data folder byte for byte. Nothing of it reaches the user's desktop folders:
# Wine runs with a home folder of its own, where no menu entry, icon or
# desktop file may appear, and the real user's folders stay as they were.
#
# Usage: installer_test.sh BUILD_DIR VERSION   (under xvfb-run: the app shows its window)
set -euo pipefail
build=$1
version=$2
setup="$build/tovra-journal-setup.exe"
app="$build/tovra-journal.exe"
fake="$build/fake-runtime/EmbeddedBrowserWebView.dll"

work=$(mktemp -d)
export WINEPREFIX="$work/wine"
. "$(dirname "$0")/wine-env.sh"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp -a "$build/wine" "$WINEPREFIX"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# One Windows program, waiting for it and everything it started.
run() {
  local status=0
  wine "$@" || status=$?
  wineserver -w
  return "$status"
}
unix_path() { wine winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_var() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
sum_tree() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
# Where a desktop shows menu entries, icons and desktop files: everything in
# those folders of the home folder $1 (data and settings folders $2 and $3).
desktop_listing() {
  local folder
  for folder in "$2/applications" "$2/icons" "$2/desktop-directories" "$2/mime" "$3/menus" "$1/Desktop"; do
    if [ -e "$folder" ]; then find "$folder" -printf '%p %y %s %T@\n' | sort; fi
  done
}
real_listing() { desktop_listing "$real_home" "$real_data" "$real_config"; }
# Nothing in Wine's own home's desktop folders, and the real ones as they were.
desktop_untouched() {
  local made
  made=$(desktop_listing "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME")
  [ -z "$made" ] || fail "$1 put entries in the desktop folders: $made"
  [ "$(real_listing)" = "$real_before" ] || fail "$1 changed the user's desktop folders: $(diff <(echo "$real_before") <(real_listing))"
}

real_home=$HOME
real_data=${XDG_DATA_HOME:-$HOME/.local/share}
real_config=${XDG_CONFIG_HOME:-$HOME/.config}
real_before=$(real_listing)
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

wineserver -p0
local_app_data=$(unix_path "$(windows_var LOCALAPPDATA)")
app_data_win=$(windows_var APPDATA)
app_data=$(unix_path "$app_data_win")
[ -d "$local_app_data" ] && [ -d "$app_data" ] || fail "no profile folders in the prefix"
program="$local_app_data/Programs/tovra journal"
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/tovra journal.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TovraJournal'
data="$app_data/TovraJournal"

echo "# a silent install"
run "$setup" /S || fail "the silent install failed"
cmp -s "$program/tovra-journal.exe" "$app" || fail "the installed program is not the built one"
[ -f "$program/uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
for want in "DisplayName    REG_SZ    tovra journal" "DisplayVersion    REG_SZ    $version" \
            "Publisher    REG_SZ    tovra journal" 'DisplayIcon    REG_SZ    C:\' 'UninstallString    REG_SZ    "C:\' \
            "EstimatedSize    REG_DWORD    0x"; do
  grep -qF "$want" <<<"$entry" || fail "the uninstall entry lacks '$want': $entry"
done
grep -qF 'AppData\Local\Programs\tovra journal\uninstall.exe"' <<<"$entry" || fail "the uninstaller is not in the program's folder: $entry"
size=$(grep -o 'EstimatedSize    REG_DWORD    0x[0-9a-f]*' <<<"$entry" | grep -o '0x.*')
[ $((size)) -ge $(( $(stat -c %s "$app") / 1024 )) ] || fail "the estimated size $((size)) KB is less than the program"
desktop_untouched "the install"

echo "# the installed program starts up to the stand-in runtime and saves a day"
runtime_win='C:\runtimes\120.0.2210.91'
runtime=$(unix_path "$runtime_win")
mkdir -p "$runtime/EBWebView/x64"
cp "$fake" "$runtime/EBWebView/x64/EmbeddedBrowserWebView.dll"
run reg add 'HKLM\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v EBWebView /t REG_SZ /d "$runtime_win" /f /reg:32 >/dev/null
record="$work/record.txt"
TOVRA_FAKE_RUNTIME=works TOVRA_FAKE_RECORD="$(wine winepath -w "$record" 2>/dev/null | tr -d '\r')" \
  run "$program/tovra-journal.exe" || fail "the installed program ended with status $?"
grep -qx 'entry runtime C:\\runtimes\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll type 0 check 1' "$record" ||
  fail "the installed runtime was not started: $(cat "$record")"
grep -qx "closed" "$record" || fail "the window did not close as usual: $(cat "$record")"
grep -q '"j-2024-05-01"' "$data/journal.json" || fail "the day was not saved in $data"
mkdir -p "$data/images"
printf 'screenshot' > "$data/images/2024-05-01-1.jpg"
before=$(sum_tree "$data")

echo "# installing over it replaces the program and keeps the data"
printf 'an older program' > "$program/tovra-journal.exe"
run "$setup" /S || fail "the second install failed"
cmp -s "$program/tovra-journal.exe" "$app" || fail "the program was not replaced"
[ "$(sum_tree "$data")" = "$before" ] || fail "installing changed the data folder"

echo "# a silent uninstall"
run "$program/uninstall.exe" /S || fail "the silent uninstall failed"
[ ! -e "$program" ] || fail "the program's folder is still there: $(ls -A "$program")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
[ "$(sum_tree "$data")" = "$before" ] || fail "uninstalling changed the data folder"
desktop_untouched "installing, starting and uninstalling"
echo "installer: every check passed"
