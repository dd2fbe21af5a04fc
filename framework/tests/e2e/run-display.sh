#!/bin/sh
# Runs a display test: as it is when a display and a session bus are there (scripts/test
# provides both), else under Xvfb with a private D-Bus session.
set -eu
if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$@"
