/*
 * Saves an attachment under a fixed name in the attachments folder and describes the result as
 * JSON. The name is settled first, then the folder is made, and the atomic writer does the
 * transfer; the first failure ends the call with its text.
 */
#include "downloads/downloads_attachment_to_downloads.h"

#include "downloads/downloads_atomic_writer.h"
#include "downloads/downloads_file_names.h"
#include "downloads/downloads_folder.h"
#include "lumo/text.h"

namespace lumo::downloads {
namespace fs = std::filesystem;

// The keys must match those in downloaded_file_answer, which declares this record to the command
// layer.
void to_json(lumo::Json& out, const DownloadedFile& file) {
  out = lumo::Json::object();
  out["path"] = file.path;
  out["fileName"] = file.file_name;
}

lib::answer::Type downloaded_file_answer() {
  return lib::answer::record({{"path", lib::answer::text()}, {"fileName", lib::answer::text()}});
}

Result<DownloadedFile> download_attachment_to_downloads(const std::string& url,
                                                        const std::optional<std::string>& file_name,
                                                        const Result<fs::path>& downloads_dir) {
  if (text::trim_unicode(url).empty())
    return fail(std::string("下載地址不可為空"));
  const std::string name = attachment_file_name(url, file_name);
  if (!downloads_dir)
    return fail("获取下载目录失败：" + downloads_dir.error());
  const fs::path folder = attachments_dir(*downloads_dir);
  if (auto made = create_private_folder(*downloads_dir, folder); !made)
    return fail("创建附件下载目录失败：" + made.error());
  // No free name is searched for here, so a second download of "a.pdf" replaces the first once it
  // is complete.
  const fs::path target = folder / name;
  if (auto written = write_downloaded_file_atomically(url, target); !written)
    return fail(std::move(written.error()));
  return DownloadedFile{text::utf8_lossy(target.string()), name};
}

}  // namespace lumo::downloads
