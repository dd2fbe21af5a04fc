#!/usr/bin/env bash
# The Debian package of a built tree: what it holds (all below /usr), its control fields, lintian
# when it is installed, and an install into a private dpkg root that a purge leaves empty.
#   package_test.sh <source dir> <build dir>
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/lumo-package-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

bash "$source_dir/scripts/package" --no-build --fast-compression --build-dir "$build_dir" --out "$work/out" \
  >"$work/package.log" 2>&1 || { cat "$work/package.log"; echo "FAILED: scripts/package"; exit 1; }
cat "$work/package.log"
debs=("$work"/out/lumo-desktop_*_*.deb)
[ -f "${debs[0]}" ] || { echo "FAILED: no lumo-desktop_<version>_<arch>.deb was built"; exit 1; }
deb=${debs[0]}
version=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$source_dir/frontend/shell/app.config.json" | head -n 1)
check "the file is named after the package, its version and architecture" \
  test "$(basename "$deb")" = "lumo-desktop_${version}_$(dpkg --print-architecture).deb"

dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
expected=(
  /usr/bin/lumo-desktop
  /usr/lib/LumoDesktop/libLumoNativeCallCore.so
  /usr/share/applications/lumo-desktop.desktop
  /usr/share/metainfo/com.lumo.desktop.metainfo.xml
  /usr/share/icons/hicolor/16x16/apps/com.lumo.desktop.png
  /usr/share/icons/hicolor/48x48/apps/com.lumo.desktop.png
  /usr/share/icons/hicolor/512x512/apps/com.lumo.desktop.png
  /usr/share/icons/hicolor/scalable/apps/com.lumo.desktop.svg
  /usr/share/doc/lumo-desktop/copyright
  /usr/share/doc/lumo-desktop/changelog.gz
)
for path in "${expected[@]}"; do
  check "the package holds $path" grep -qx "$path" "$work/contents"
done
check "nothing lies outside /usr" bash -c "! grep -v -e '^/$' -e '^/usr/' -e '^/usr$' '$work/contents'"

field() { dpkg-deb --field "$deb" "$1"; }
check "Package is lumo-desktop" test "$(field Package)" = lumo-desktop
check "Version is the manifest's" test "$(field Version)" = "$version"
check "Depends names WebKitGTK and GTK, found from the binaries" \
  bash -c "dpkg-deb --field '$deb' Depends | grep -q libwebkit2gtk-4.1-0 && dpkg-deb --field '$deb' Depends | grep -q libgtk-3-0"

if command -v lintian >/dev/null 2>&1; then
  check "lintian's output holds no E: line" bash -c "! grep -q '^E: ' '$work/package.log'"
fi

# Installed into a dpkg root of its own (no dependencies there), then purged.
dpkg_root=$work/root
mkdir -p "$dpkg_root/var/lib/dpkg/updates" "$dpkg_root/var/lib/dpkg/info"
touch "$dpkg_root/var/lib/dpkg/status"
dpkg --root="$dpkg_root" --force-depends --force-not-root --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; echo "FAILED: dpkg -i"; exit 1; }
check "installed: dpkg knows lumo-desktop $version" test \
  "$(dpkg-query --admindir="$dpkg_root/var/lib/dpkg" -W -f='${Status} ${Version}' lumo-desktop)" = \
  "install ok installed $version"
entry=$dpkg_root/usr/share/applications/lumo-desktop.desktop
check "the menu entry starts the installed executable with the link" grep -qx 'Exec=lumo-desktop %u' "$entry"
check "the menu entry handles both link schemes" \
  grep -qx 'MimeType=x-scheme-handler/lumo;x-scheme-handler/lumo-desktop;' "$entry"
check "the menu entry names the installed icon" grep -qx 'Icon=com.lumo.desktop' "$entry"
check "the executable is installed executable" test -x "$dpkg_root/usr/bin/lumo-desktop"
dpkg --root="$dpkg_root" --force-not-root --log=/dev/null --purge lumo-desktop >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; echo "FAILED: dpkg --purge"; exit 1; }
check "a purge leaves no file of the package" test -z "$(find "$dpkg_root/usr" -type f 2>/dev/null)"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "package test: all checks passed"
