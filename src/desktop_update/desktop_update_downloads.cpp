/*
 * Finds the Downloads folder and stores an attachment below it. The URL, the file name and the
 * folder lookup are settled before anything is created on disk; the transfer itself is left to
 * write_downloaded_file_atomically.
 */
#include "desktop_update/desktop_update_downloads.h"

#include <glib.h>

#include "desktop_update/desktop_update_atomic_writer.h"
#include "desktop_update/desktop_update_names.h"
#include "http/http_encoding.h"

namespace lumo::desktop_update {
namespace fs = std::filesystem;

Result<fs::path> user_downloads_dir() {
  // GLib returns null when no download directory is configured, and it keeps ownership of the
  // string, which is copied into the path.
  if (const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); special && *special)
    return fs::path(special);
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0')
    return fail(std::string("no home directory"));
  return fs::path(home) / "Downloads";
}

fs::path attachments_dir(const fs::path& downloads_dir) {
  return downloads_dir / "LumoDesktop" / "attachments";
}

void to_json(lumo::Json& out, const DownloadedFile& file) {
  out = lumo::Json::object();
  out["path"] = file.path;
  out["fileName"] = file.file_name;
}

Result<DownloadedFile> download_attachment_to_downloads(const std::string& url,
                                                        const std::optional<std::string>& file_name,
                                                        const Result<fs::path>& downloads_dir) {
  if (trim_white_space(url).empty())
    return fail(std::string("下載地址不可為空"));
  const std::string name = attachment_file_name(url, file_name);
  if (!downloads_dir)
    return fail("获取下载目录失败：" + downloads_dir.error());
  const fs::path folder = attachments_dir(*downloads_dir);
  std::error_code error;
  // Folders that already exist are not an error.
  fs::create_directories(folder, error);
  if (error)
    return fail("创建附件下载目录失败：" + error.message());
  // The name contains no slash and cannot be "..", since attachment_file_name replaces separators
  // and trims outer dots; the target therefore stays directly inside the folder.
  const fs::path target = folder / name;
  if (auto written = write_downloaded_file_atomically(url, target); !written)
    return fail(std::move(written.error()));
  return DownloadedFile{http::utf8_lossy(target.string()), name};
}

}  // namespace lumo::desktop_update
