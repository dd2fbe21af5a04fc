#!/usr/bin/env bash
# A default database that cannot be opened stops start-up: "Failed to setup app: ..." reaches
# standard error first, every window is hidden, a dialog alone says why, and once it is closed
# the process ends with status 1.
# Usage: setup_failure_test.sh <LumoDesktop>
source "$(dirname "$0")/lib.sh"
LUMO_APP=$1
new_home

# The data directory is a file, so neither it nor the database inside can be created.
mkdir -p "$(dirname "$LUMO_DATA_DIR")"
echo "not a directory" >"$LUMO_DATA_DIR"

start_app
# The message dialog is the visible window of type dialog.
error_dialog() {
  local id
  for id in $(xdotool search --onlyvisible --name '^LumoDesktop$' 2>/dev/null); do
    if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
dialog_visible() { error_dialog >/dev/null; }
check "an error dialog shows" wait_for 30 dialog_visible
dialog=$(error_dialog)
check "standard error says why before the dialog is closed" grep -q "Failed to setup app: .*数据" "$E2E_HOME/app.out"
# Any other top-level window of the application that X shows behind the dialog.
other_windows_mapped() {
  local id
  for id in $(xdotool search --pid "$APP_PID" --name '' 2>/dev/null) $(xdotool search --name '^LumoDesktop' 2>/dev/null); do
    [ "$id" = "$dialog" ] && continue
    xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" || continue
    # A top-level window the window manager shows (GTK's own helper windows have no WM_STATE).
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q "window state: Normal" || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && continue
    echo "mapped: $id $(xprop -id "$id" WM_NAME 2>/dev/null)" >&2
    return 0
  done
  return 1
}
sleep 1
check "no window of the application is mapped behind the dialog" bash -c "$(declare -f other_windows_mapped); dialog=$dialog APP_PID=$APP_PID; ! other_windows_mapped"
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key --clearmodifiers Return
check "the process ends once the dialog is closed" wait_for 15 bash -c "! kill -0 $APP_PID 2>/dev/null"
wait "$APP_PID"
status=$?
check "exit status is 1" test "$status" -eq 1
check "standard error says why, once" test "$(grep -c "Failed to setup app: " "$E2E_HOME/app.out")" -eq 1
check "the main window never showed its page" bash -c "! grep -q 'window-close' '$LUMO_LOG_DIR/app.log' 2>/dev/null"
finish
