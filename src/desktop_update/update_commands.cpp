#include "desktop_update/update_commands.h"

#include <system_error>

#include "desktop_update/update_build.h"
#include "desktop_update/update_install.h"
#include "desktop_update/update_version.h"
#include "lib/blocking.h"

namespace lumo::desktop_update {
namespace {

constexpr std::uint64_t kExitDelayMs = 600;

VersionSources version_sources(const framework::AppHandle& app) {
  const UpdateBuildSettings& build = update_build_settings();
  VersionSources sources;
  std::error_code error;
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
  environment.schedule_exit = [app] { app.spawn_after(kExitDelayMs, [app] { app.exit(0); }); };
  return environment;
}

}  // namespace

std::vector<lib::Command> update_commands() {
  return {
      lib::Command{
          "get_installed_desktop_version",
          lib::CommandMode::Async,
          {},
          [](const lib::CommandArgs&, const lib::CommandContext& context) -> lib::CommandResult {
            auto found = lib::run_blocking(context.app,
                                           [sources = version_sources(context.app)]()
                                               -> Result<std::optional<InstalledDesktopVersion>> {
                                             return installed_desktop_version(sources);
                                           });
            if (!found || !*found)
              return nlohmann::json();
            return nlohmann::json(**found);
          }},
      lib::Command{"download_and_open_update_installer",
                   lib::CommandMode::Async,
                   {lib::arg<std::string>("url"), lib::arg<std::string>("version"),
                    lib::optional_arg<std::string>("sha256")},
                   [](const lib::CommandArgs& args,
                      const lib::CommandContext& context) -> lib::CommandResult {
                     auto claim = UpdateClaim::acquire();
                     if (!claim)
                       return fail(lib::CommandError(std::move(claim.error())));
                     UpdateRequest request{args.get<std::string>("url"),
                                           args.get<std::string>("version"),
                                           args.get_optional<std::string>("sha256")};
                     auto file = lib::run_blocking(
                         context.app, [request = std::move(request),
                                       environment = update_environment(context.app)] {
                           return download_and_open_update_installer(request, environment);
                         });
                     if (!file)
                       return fail(lib::CommandError(std::move(file.error())));
                     // The application ends in a moment; no second update starts before.
                     claim->keep();
                     return nlohmann::json(*file);
                   }},
  };
}

}  // namespace lumo::desktop_update
