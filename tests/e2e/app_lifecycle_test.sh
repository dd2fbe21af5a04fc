#!/usr/bin/env bash
# The real executable on a virtual display: start-up, close to hide, second launch, deep link,
# quit. Run inside its own D-Bus session so the single-instance name is private to this test.
# Usage: app_lifecycle_test.sh <LumoDesktop>
source "$(dirname "$0")/lib.sh"
LUMO_APP=$1
new_home

start_app
check "main window shows after start" wait_for 30 main_window_visible
# The window manager gets the application's own icon: in its 32 px image the frame is the sky blue
# (ARGB 0xff009fe8) and the bubble white, not GTK's generic window icon.
window_icon_is_ours() {
  local window
  window=$(xdotool search --onlyvisible --name '^LumoDesktop$' | head -1)
  xprop -id "$window" -notype 32c _NET_WM_ICON | python3 -c '
import re, sys
values = [int(v) for v in re.findall(r"\d+", sys.stdin.read().split("=", 1)[-1])]
at = 0
while at + 2 <= len(values):
    width, height = values[at], values[at + 1]
    pixels = values[at + 2 : at + 2 + width * height]
    if width == 32 and height == 32:
        sys.exit(0 if pixels[5 * 32 + 16] == 0xFF009FE8 and pixels[10 * 32 + 16] == 0xFFFFFFFF else 1)
    at += 2 + width * height
sys.exit(1)'
}
# read until it holds: a window that goes while xdotool walks the tree makes one search come back
# empty
check "the main window shows the application's icon" wait_for 15 window_icon_is_ours
check "widget window stays hidden at start" bash -c '! xdotool search --onlyvisible --name "^LumoDesktop Float$" >/dev/null'
check "start-up line with the version is logged" wait_for 5 log_has "[app_lib][INFO] 应用启动，版本: 5.1.16"
check "log files are private" test "$(stat -c %a "$LUMO_LOG_DIR/app.log")" = 600
check "the default database is ready" wait_for 10 log_has "✓ 数据库初始化成功"
check "the default database file exists, private" test "$(stat -c %a "$LUMO_DATA_DIR/lumo.db" 2>/dev/null)" = 600
table_count() { sqlite3 "$LUMO_DATA_DIR/lumo.db" "select count(*) from sqlite_master where type='table' and name not like 'sqlite_%'" 2>/dev/null; }
has_all_tables() { test "$(table_count)" = 40; }
check "the default database has its 38 tables" wait_for 5 has_all_tables
# the tray is set up once the page reports its first screen, which a loaded machine takes a while to
# draw
check "no tray host is logged, start-up goes on" wait_for 60 log_has "[app_lib::native::tray][WARN] [tray] phase=setup_tray_host_unavailable reason="
check "the tray is built" wait_for 10 log_has "[tray] phase=setup_tray_done"

# A close request hides the main window; the process stays.
wmctrl -c LumoDesktop -x 2>/dev/null || wmctrl -c LumoDesktop
check "close request hides main" wait_for 10 main_window_hidden
check "the process keeps running after close" app_alive
check "close request is logged" wait_for 5 log_has "[window-close] phase=close_requested label=main action=preserve_widget_preference"
check "hide task is logged" wait_for 5 log_has "[window-close] phase=preserve_widget_preference result=ok"

# A second launch hands over to the running instance, which brings main forward.
timeout 20 "$LUMO_APP" >"$E2E_HOME/second.out" 2>&1
check "second launch exits successfully" test $? -eq 0
check "one process remains" test "$(own_process_count "$LUMO_APP")" -eq 1
check "second launch shows main" wait_for 10 main_window_visible

# A deep link brings main forward too, through the deep-link listener (a second launch alone
# shows main as well, so the listener's own line tells the two apart).
wmctrl -c LumoDesktop
wait_for 10 main_window_hidden
timeout 20 "$LUMO_APP" "lumo://open/chat?roomId=1" >"$E2E_HOME/deeplink.out" 2>&1
check "deep link shows main" wait_for 10 main_window_visible
check "the deep link reached the listener" wait_for 10 log_has "[deep-link] event=show_main count=1"
check "a second launch without a link is no deep link" \
  test "$(grep -cF "[deep-link] event=show_main" "$LUMO_LOG_DIR/app.log")" -eq 1

# Ctrl+Q on the main window ends the process.
window=$(xdotool search --onlyvisible --name '^LumoDesktop$' | head -1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
check "Ctrl+Q quits" wait_for 10 bash -c "! kill -0 $APP_PID 2>/dev/null"
stop_app

# A run marks itself in the log folder and a clean end removes the mark; a run that dies
# leaves it, and the next start says so.
check "a clean end leaves no run marker" test ! -e "$LUMO_LOG_DIR/app.running"
start_app
check "main window shows again" wait_for 30 main_window_visible
check "the run marker names the running process" wait_for 10 grep -qF "pid=$APP_PID " "$LUMO_LOG_DIR/app.running"
check "a clean end before is not reported" bash -c "! grep -qF previous_run_not_ended_cleanly '$LUMO_LOG_DIR/app.log'"
died=$APP_PID
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null
start_app
check "a start after a run that died says so" \
  wait_for 30 log_has "[app_lib][WARN] [run] phase=previous_run_not_ended_cleanly pid=$died "
stop_app
finish
