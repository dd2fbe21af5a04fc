/*
 * Turns the two update commands into calls of the update code and their results into JSON. Each
 * handler gathers its input from the app handle and the build settings, through version_sources or
 * update_environment, and then makes one call. The download handler also holds the process-wide
 * claim around that call, so its order is claim, download, keep, answer.
 */
#include "desktop_update/update_commands.h"

#include <system_error>

#include "desktop_update/update_build.h"
#include "desktop_update/update_install.h"
#include "desktop_update/update_version.h"

namespace lumo::desktop_update {
namespace {

// Counted from the moment the helper has started. The helper's default wait is 2 s, so the exit is
// asked for about 1.4 s before the install begins.
constexpr std::uint64_t kExitDelayMs = 600;

VersionSources version_sources(const framework::AppHandle& app) {
  const UpdateBuildSettings& build = update_build_settings();
  VersionSources sources;
  std::error_code error;
  // The link names the file this process runs from. When it cannot be read, running_executable
  // stays as constructed and the other sources are still filled.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error)
    sources.running_executable = exe;
  sources.running_version = app.version();
  sources.running_build = build.build_number;
  sources.dpkg_status = build.dpkg_status;
  sources.package = build.package;
  sources.packaged_executable = build.packaged_executable;
  return sources;
}

UpdateEnvironment update_environment(const framework::AppHandle& app) {
  const UpdateBuildSettings& build = update_build_settings();
  UpdateEnvironment environment;
  environment.log_dir = app.paths().log_dir;
  environment.cache_dir = app.paths().cache_dir;
  environment.policy = build_update_url_policy();
  environment.identity = PackageIdentity{build.dpkg_deb, build.package, build.architecture};
  environment.installer = default_installer_settings(build.packaged_executable);
  // Both lambdas copy the app handle, because they run after this function's reference parameter
  // is gone.
  environment.schedule_exit = [app] { app.spawn_after(kExitDelayMs, [app] { app.exit(0); }); };
  return environment;
}

// sha256 is optional here, but the download function refuses a request without it.
struct InstallerArgs {
  std::string url;
  std::string version;
  std::optional<std::string> sha256;
  static constexpr auto fields() {
    return std::tuple{record::field("url", &InstallerArgs::url),
                      record::field("version", &InstallerArgs::version),
                      record::field("sha256", &InstallerArgs::sha256)};
  }
};

}  // namespace

std::vector<lib::Command> update_commands() {
  return {
      // Both read and write files and start tools: they run on the blocking pool.
      lib::command<lib::NoArgs>(
          "get_installed_desktop_version", lib::CommandMode::Blocking,
          [](lib::NoArgs, const lib::CommandContext& context) -> lib::CommandResult {
            auto found = installed_desktop_version(version_sources(context.app));
            if (!found)
              return lumo::Json();
            return lumo::Json(*found);
          })
          .answers(lib::answer::or_null(
              lib::answer::record({{"appPath", lib::answer::text()},
                                   {"version", lib::answer::text()},
                                   {"build", lib::answer::or_null(lib::answer::text())},
                                   {"fullVersion", lib::answer::text()}}))),
      lib::command<InstallerArgs>(
          "download_and_open_update_installer", lib::CommandMode::Blocking,
          [](InstallerArgs args, const lib::CommandContext& context) -> lib::CommandResult {
            // Taken before any file or network work. On an early return the claim's destructor
            // gives it back, so a failed update can be tried again; a second call in the meantime
            // gets the error text.
            auto claim = UpdateClaim::acquire();
            if (!claim)
              return fail(lib::CommandError(std::move(claim.error())));
            UpdateRequest request{std::move(args.url), std::move(args.version),
                                  std::move(args.sha256)};
            auto file =
                download_and_open_update_installer(request, update_environment(context.app));
            if (!file)
              return fail(lib::CommandError(std::move(file.error())));
            // The application ends in a moment; no second update starts before.
            claim->keep();
            return lumo::Json(*file);
          })
          .answers(downloads::downloaded_file_answer()),
  };
}

}  // namespace lumo::desktop_update
