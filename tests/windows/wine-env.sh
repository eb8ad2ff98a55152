# The environment of every Wine run of the tests, sourced by the scripts here.
# No Wine log lines; no offer to install Mono or Gecko, which nothing here
# uses; and no menu builder: Wine's winemenubuilder would turn every shortcut a
# program makes (the installer's Start-menu entry) and the prefix's file types
# into menu entries, icons and associations in the real user's desktop folders
# (~/.local/share/applications, ~/.local/share/icons, ~/.config/menus).
export WINEDEBUG="${WINEDEBUG:--all}"
tovra_overrides="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
case ";$tovra_overrides;" in
  *";winemenubuilder.exe=d;"*) ;;
  *) tovra_overrides="$tovra_overrides;winemenubuilder.exe=d" ;;
esac
export WINEDLLOVERRIDES="$tovra_overrides"
unset tovra_overrides
