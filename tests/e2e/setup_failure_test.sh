#!/usr/bin/env bash
# A default database that cannot be opened stops start-up: a dialog says why, and once it is
# closed the process ends with "Failed to setup app: ..." on standard error.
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
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key --clearmodifiers Return
check "the process ends once the dialog is closed" wait_for 15 bash -c "! kill -0 $APP_PID 2>/dev/null"
wait "$APP_PID"
status=$?
check "exit status is not zero" test "$status" -ne 0
check "standard error says why" grep -q "Failed to setup app: .*数据" "$E2E_HOME/app.out"
check "the main window never showed its page" bash -c "! grep -q 'window-close' '$LUMO_LOG_DIR/app.log' 2>/dev/null"
finish
