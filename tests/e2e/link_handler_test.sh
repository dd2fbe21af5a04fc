#!/usr/bin/env bash
# Links opened by the desktop, with private XDG folders: after one start the application's entry
# is the handler of its schemes, `gio open` with main hidden brings main back in the one running
# instance as a deep link, and a handler the user chose stays theirs.
# Usage: link_handler_test.sh <LumoDesktop>
source "$(dirname "$0")/lib.sh"
LUMO_APP=$1
new_home
export XDG_DATA_HOME=$E2E_HOME/data XDG_CONFIG_HOME=$E2E_HOME/config
export LUMO_DATA_DIR=$XDG_DATA_HOME/com.lumo.desktop
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
entry=$XDG_DATA_HOME/applications/lumo-desktop.desktop
app_path=$(readlink -f "$LUMO_APP")
default_for() { xdg-mime query default "x-scheme-handler/$1" 2>/dev/null; }
registrations() { grep -cF "[link-handler] phase=register result=ok" "$LUMO_LOG_DIR/app.log" 2>/dev/null; }
registered_times() { test "$(registrations)" = "$1"; }

start_app
check "main window shows after start" wait_for 30 main_window_visible
check "the link handler is registered" wait_for 20 registered_times 1
check "the entry starts this executable with the link" grep -qxF "Exec=\"$app_path\" %u" "$entry"
check "the entry declares both schemes" \
  grep -qxF "MimeType=x-scheme-handler/lumo;x-scheme-handler/lumo-desktop;" "$entry"
check "the entry keeps the shipped name" grep -qxF "Name=LumoDesktop" "$entry"
check "the entry is readable by all, written by the user" test "$(stat -c %a "$entry")" = 644
icon_name=$(sed -n 's/^Icon=//p' "$entry")
check "the entry names the application's icon" test "$icon_name" = com.lumo.desktop
for size in 16 48 256 512; do
  check "the user's icon theme has that icon at $size px" \
    bash -c "file -b '$XDG_DATA_HOME/icons/hicolor/${size}x${size}/apps/$icon_name.png' | grep -q 'PNG image data, $size x $size'"
done
for scheme in lumo lumo-desktop; do
  check "the desktop's handler of $scheme links is our entry" \
    test "$(default_for "$scheme")" = lumo-desktop.desktop
done

# A link opened by the desktop while main is hidden.
wmctrl -c LumoDesktop
check "close request hides main" wait_for 10 main_window_hidden
gio open 'lumo://open/chat'
check "gio open brings main back" wait_for 15 main_window_visible
check "the link reached the running instance as a deep link" \
  wait_for 10 log_has "[deep-link] event=show_main count=1"
one_process() { test "$(own_process_count "$app_path")" -eq 1; }
check "the launch gio started handed over and ended: one process remains" wait_for 15 one_process
stop_app

# The user gives lumo-desktop links to another application: the next start leaves that alone.
cat >"$XDG_DATA_HOME/applications/other-links.desktop" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Other links
Exec=true %u
MimeType=x-scheme-handler/lumo-desktop;
ENTRY
xdg-mime default other-links.desktop x-scheme-handler/lumo-desktop
start_app
check "the second start registers again" wait_for 30 registered_times 2
check "the second start leaves the entry as it was" log_has "written=false claimed=lumo left_to_user=lumo-desktop"
check "the user's handler of lumo-desktop links stays" \
  test "$(default_for lumo-desktop)" = other-links.desktop
check "lumo links stay ours" test "$(default_for lumo)" = lumo-desktop.desktop
stop_app
finish
