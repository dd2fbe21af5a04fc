# Helpers for the shell end-to-end tests: a private home, the application in the background,
# and waiting on what X11 shows.
set -uo pipefail

E2E_FAILURES=0

fail() {
  echo "FAIL: $*" >&2
  E2E_FAILURES=$((E2E_FAILURES + 1))
}

check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# Retries a command for up to $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}

new_home() {
  E2E_HOME=$(mktemp -d /tmp/lumo-e2e.XXXXXX)
  export HOME=$E2E_HOME XDG_RUNTIME_DIR=$E2E_HOME
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME
  export LUMO_LOG_DIR=$E2E_HOME/.local/state/com.lumo.desktop/logs
  export LUMO_DATA_DIR=$E2E_HOME/.local/share/com.lumo.desktop
}

start_app() {
  "$LUMO_APP" "$@" >"$E2E_HOME/app.out" 2>&1 &
  APP_PID=$!
}

stop_app() {
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
}

# How many processes of the executable $1 run with this test's HOME: the tests beside this one
# run the same executable on displays of their own.
own_process_count() {
  local count=0 pid
  for pid in $(pgrep -f "^$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "HOME=$E2E_HOME" && count=$((count + 1))
  done
  echo "$count"
}

app_alive() { kill -0 "$APP_PID" 2>/dev/null; }

main_window_visible() { xdotool search --onlyvisible --name '^LumoDesktop$' >/dev/null 2>&1; }
main_window_hidden() { ! main_window_visible; }
widget_visible() { xdotool search --onlyvisible --name '^LumoDesktop Float$' >/dev/null 2>&1; }

log_has() { grep -qF -- "$1" "$LUMO_LOG_DIR/app.log" 2>/dev/null; }

finish() {
  if ((E2E_FAILURES)); then
    echo "$E2E_FAILURES check(s) failed; application output:" >&2
    tail -40 "$E2E_HOME/app.out" >&2
    exit 1
  fi
  echo "all checks passed"
}
