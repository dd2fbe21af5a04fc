#include "desktop_update/update_installer.h"

#include "lumo/spawn.h"

namespace lumo::desktop_update {
namespace {

// $1 package, $2 log file, $3 file name, $4 installed executable, $5 opener, $6 seconds to
// wait, $7 the package's sha256; the rest is the install command, which is given the digest and
// the package. Status 65 is the install command's refusal of a package that is not the one
// checked: such a package is not handed to the opener either.
constexpr const char* kScript = R"sh(
pkg=$1 log=$2 name=$3 app=$4 opener=$5 pause=$6 digest=$7
shift 7
cr=$(printf '\r')
esc() {
  printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g' -e "s/$cr/\\\\r/g" |
    awk 'NR > 1 { printf "\\n" } { printf "%s", $0 }'
}
log_event() {
  line="ts=$(date +%s) scope=desktop-update event=$1"
  shift
  while [ $# -ge 2 ]; do
    line="$line $1=\"$(esc "$2")\""
    shift 2
  done
  printf '%s\n' "$line" >>"$log"
}
sleep "$pause"
log_event auto-install-start fileName "$name" installerTarget / targetApp "$app" package "$pkg"
out=$(/usr/bin/mktemp -t lumo-desktop-installer.XXXXXX) || out=/dev/null
"$@" "$digest" "$pkg" >"$out" 2>&1 </dev/null
status=$?
if [ "$status" -ne 0 ]; then
  summary=$(tail -n 20 "$out" | tr '"\\' '__' | awk 'NR > 1 { printf "|" } { printf "%s", $0 }')
  log_event auto-install-failed status "$status" fileName "$name" targetApp "$app" output "$summary"
  [ "$out" = /dev/null ] || rm -f "$out"
  [ "$status" -eq 65 ] && exit 65
  "$opener" "$pkg" >/dev/null 2>&1 </dev/null
  opened=$?
  log_event open-installer-fallback status "$opened" fileName "$name" package "$pkg"
  exit "$opened"
fi
[ "$out" = /dev/null ] || rm -f "$out"
log_event auto-install-success fileName "$name" targetApp "$app"
if [ -x "$app" ]; then
  "$app" >/dev/null 2>&1 </dev/null &
  started=0
else
  started=127
fi
log_event open-updated-app status "$started" targetApp "$app"
)sh";

// The administrator's part, run by pkexec: $1 the sha256 the version check gave, $2 the
// downloaded package. The user's copy can change at any time, so the package is copied into a
// folder only root can enter, the copy's digest is checked here, and only the copy is installed.
constexpr const char* kPrivilegedScript = R"sh(
digest=$1 pkg=$2
dir=$(/usr/bin/mktemp -d) || exit 70
copy="$dir/package.deb"
if ! /bin/cat -- "$pkg" >"$copy"; then
  /bin/rm -rf "$dir"
  echo "the package cannot be read: $pkg"
  exit 70
fi
actual=$(/usr/bin/sha256sum "$copy" | /usr/bin/cut -d ' ' -f 1)
if [ "$actual" != "$digest" ]; then
  /bin/rm -rf "$dir"
  echo "the package is not the one checked: sha256 $actual != $digest"
  exit 65
fi
/usr/bin/apt-get install --yes --no-remove "$copy"
status=$?
/bin/rm -rf "$dir"
exit "$status"
)sh";

}  // namespace

InstallerSettings default_installer_settings(std::string installed_executable) {
  return InstallerSettings{
      {"pkexec", "/bin/sh", "-c", kPrivilegedScript, std::string(kPrivilegedScriptName)},
      "xdg-open",
      2,
      std::move(installed_executable)};
}

const std::string& installer_script() {
  static const std::string script = kScript;
  return script;
}

std::vector<std::string> installer_argv(const InstallerSettings& settings,
                                        const std::filesystem::path& package,
                                        const std::string& file_name, const std::string& sha256,
                                        const std::filesystem::path& log_path) {
  std::vector<std::string> argv{"sh",
                                "-c",
                                installer_script(),
                                "sh",
                                std::filesystem::absolute(package).string(),
                                log_path.string(),
                                file_name,
                                settings.installed_executable,
                                settings.opener,
                                std::to_string(settings.sleep_seconds),
                                sha256};
  argv.insert(argv.end(), settings.install_command.begin(), settings.install_command.end());
  return argv;
}

Result<void> start_installer(const InstallerSettings& settings,
                             const std::filesystem::path& package, const std::string& file_name,
                             const std::string& sha256, const std::filesystem::path& log_path) {
  const std::vector<std::string> args =
      installer_argv(settings, package, file_name, sha256, log_path);
  // The helper runs in a session of its own and outlives the application.
  if (auto started = spawn::start_detached(args); !started)
    return fail("启动自动安装失败：" + started.error());
  return {};
}

}  // namespace lumo::desktop_update
