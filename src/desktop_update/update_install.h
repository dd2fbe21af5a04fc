// "download_and_open_update_installer": downloads the package into the cache, checks it, starts
// the installer helper and ends the application shortly after.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop_update/update_installer.h"
#include "desktop_update/update_package.h"
#include "desktop_update/update_url.h"
#include "downloads/downloads_attachment_to_downloads.h"
#include "lumo/result.h"

namespace lumo::desktop_update {

struct UpdateRequest {
  std::string url;
  std::string version;
  // The package's digest from the version check; a request without one is refused.
  std::optional<std::string> sha256;
};

struct UpdateEnvironment {
  // Empty when the directory is unknown.
  std::filesystem::path log_dir;
  std::filesystem::path cache_dir;
  UpdateUrlPolicy policy;
  // curl resolver overrides ("host:port:address").
  std::vector<std::string> resolve;
  // A download that moves no byte for this long ends.
  long stall_seconds = 30;
  PackageIdentity identity;
  InstallerSettings installer;
  // Ends the application (called once the helper runs).
  std::function<void()> schedule_exit;
};

// The steps in order; every one of them is a line in update-install.log. A failure leaves no
// package behind, schedules nothing and answers the step's text.
Result<downloads::DownloadedFile> download_and_open_update_installer(
    const UpdateRequest& request, const UpdateEnvironment& environment);

// One update at a time in the process: a claim while another is held fails with
// "已有更新正在进行". The claim is given back by `release`, or kept when the application ends.
class UpdateClaim {
 public:
  static Result<UpdateClaim> acquire();
  UpdateClaim(UpdateClaim&& other) noexcept;
  UpdateClaim& operator=(UpdateClaim&&) = delete;
  ~UpdateClaim();
  // Keeps the claim for the rest of the process (the application is about to end).
  void keep();

 private:
  UpdateClaim() = default;
  bool m_held = false;
};

}  // namespace lumo::desktop_update
