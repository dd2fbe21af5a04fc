#!/usr/bin/env bash
# The tray of the real executable, driven the way tray hosts drive it: the StatusNotifierItem's
# Activate shows a hidden main window, the menu's "退出" ends the process with status 0, and an
# XEmbed system tray (trayer) embeds the fallback icon, whose click shows main.
# Usage: tray_test.sh <LumoDesktop>
source "$(dirname "$0")/lib.sh"
LUMO_APP=$1

item_name() { echo "org.kde.StatusNotifierItem-$APP_PID-1"; }
item_on_bus() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$(item_name)" 2>/dev/null | grep -q true
}
# The dbusmenu id of the row labelled $1.
menu_id() {
  gdbus call --session --dest "$(item_name)" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' | python3 -c "$MENU_ID_SCRIPT" "$1"
}
MENU_ID_SCRIPT='
import re, sys
for match in re.finditer(r"<\((\d+), \{([^}]*)\}", sys.stdin.read()):
    if "<\x27%s\x27>" % sys.argv[1] in match.group(2):
        print(match.group(1))
'

# Through D-Bus.
new_home
start_app
check "main window shows after start" wait_for 30 main_window_visible
check "the tray is built" wait_for 60 log_has "[tray] phase=setup_tray_done"
check "the item is on the session bus" wait_for 10 item_on_bus
wmctrl -c LumoDesktop -x 2>/dev/null || wmctrl -c LumoDesktop
check "close request hides main" wait_for 10 main_window_hidden
gdbus call --session --dest "$(item_name)" --object-path /StatusNotifierItem \
  --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
check "Activate shows main" wait_for 10 main_window_visible
quit_id=$(menu_id 退出)
check "the menu has 退出" test -n "$quit_id"
gdbus call --session --dest "$(item_name)" --object-path /MenuBar \
  --method com.canonical.dbusmenu.Event "${quit_id:-0}" clicked '<0>' 0 >/dev/null
check "退出 ends the process" wait_for 10 bash -c "! kill -0 $APP_PID 2>/dev/null"
wait "$APP_PID"
status=$?
check "exit status is 0 (was $status)" test "$status" -eq 0
rm -rf "$E2E_HOME"

# Through an XEmbed system tray.
new_home
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --SetDockType true \
  >"$E2E_HOME/trayer.out" 2>&1 &
trayer_pid=$!
tray_manager() { xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && xdotool search --classname trayer >/dev/null 2>&1; }
# The system tray of the screen is the owner of its selection: the application looks for it at start.
tray_selection_owned() {
  python3 -c "$TRAY_OWNER_SCRIPT"
}
TRAY_OWNER_SCRIPT='
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit(1)
name = "_NET_SYSTEM_TRAY_S%d" % x11.XDefaultScreen(display)
sys.exit(0 if x11.XGetSelectionOwner(display, x11.XInternAtom(display, name.encode(), 0)) else 1)
'
wait_for 10 tray_manager
check "trayer owns the system tray selection" wait_for 10 tray_selection_owned
start_app
check "main window shows with trayer" wait_for 30 main_window_visible
check "no missing host is logged" bash -c "! grep -qF '[tray] phase=setup_tray_host_unavailable' '$LUMO_LOG_DIR/app.log'"
# The socket trayer made for the icon: a child of its panel, wider than the 1-pixel placeholders.
icon_socket() {
  local panel
  panel=$(xdotool search --class trayer 2>/dev/null | while read -r w; do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = panel ] && echo "$w"; done | head -1)
  [ -n "$panel" ] || return 1
  xwininfo -id "$panel" -children | awk '$2 == "(has" && $6 ~ /^[0-9]+x[0-9]+/ {
    split($6, g, /[x+]/); if (g[1] >= 16) { print $7; exit } }'
}
icon_embedded() { test -n "$(icon_socket)"; }
check "trayer embeds the icon" wait_for 10 icon_embedded
check "the tray is built (trayer)" wait_for 60 log_has "[tray] phase=setup_tray_done"
# The embedded icon is a small window of the application's name too: main is the large one.
main_shown() {
  local w
  for w in $(xdotool search --onlyvisible --name '^LumoDesktop$' 2>/dev/null); do
    xwininfo -id "$w" | awk '/Width:/ { exit !($2 > 100) }' && return 0
  done
  return 1
}
main_gone() { ! main_shown; }
wmctrl -c LumoDesktop -x 2>/dev/null || wmctrl -c LumoDesktop
check "close request hides main (trayer)" wait_for 10 main_gone
# "+X+Y" of the socket on the screen: click its middle.
position=$(icon_socket)
if [ -n "$position" ]; then
  IFS=+ read -r _ x y <<<"$position"
  xdotool mousemove $((x + 8)) $((y + 8)) click 1
fi
check "a click on the icon shows main" wait_for 10 main_shown
stop_app
kill "$trayer_pid" 2>/dev/null
wait "$trayer_pid" 2>/dev/null
finish
