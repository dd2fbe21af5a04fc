#!/usr/bin/env bash
# Runs a command in a private D-Bus session whose Secret Service is a GNOME Keyring with an
# unlocked login keyring in a throw-away home.
set -euo pipefail
if [ -z "${LUMO_KEYRING_SESSION:-}" ]; then
  export LUMO_KEYRING_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
# --unlock reads the new login keyring's password from standard input and owns
# org.freedesktop.secrets before it returns.
printf 'lumo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
