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
# --unlock reads the new login keyring's password from standard input. The daemon it leaves
# behind can take the bus name org.freedesktop.secrets a while after it returns on a busy
# machine: the command starts once the name has its owner.
printf 'lumo-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
secrets_owned() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
for ((try = 0; try < 300; try++)); do
  secrets_owned && break
  sleep 0.1
done
secrets_owned || { echo "with-keyring.sh: no Secret Service took org.freedesktop.secrets" >&2; exit 1; }
"$@"
