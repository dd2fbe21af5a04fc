/*
 * Turns Base64 text from the front end into a new file under the app's downloads folder. The
 * content is decoded and checked before any folder is made, so bad input leaves nothing on disk.
 * The final path may differ from the requested name, because a taken name gets a number.
 */
#include "downloads/downloads_generated_file.h"

#include <cerrno>
#include <cstring>

#include "downloads/downloads_folder.h"
#include "downloads/downloads_free_names.h"
#include "lumo/base64.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::downloads {
namespace fs = std::filesystem;

Result<std::string> save_generated_file_to_downloads(
    const std::optional<std::string>& content_base64, const std::optional<std::string>& file_name,
    const std::optional<std::string>& sub_directory, const Result<fs::path>& downloads_dir) {
  const std::string_view content =
      content_base64 ? text::trim_unicode(*content_base64) : std::string_view{};
  if (content.empty())
    return fail(std::string("文件内容不可为空"));
  auto bytes = base64_decode(content);
  if (!bytes)
    return fail("文件内容格式无效: " + bytes.error());
  if (bytes->empty())
    return fail(std::string("文件内容不可为空"));

  const std::string name = sanitize_download_filename(file_name, "download.bin");
  if (!downloads_dir)
    return fail("获取下载目录失败: " + downloads_dir.error());
  fs::path folder = app_downloads_dir(*downloads_dir);
  if (sub_directory)
    folder /= sanitize_download_filename(sub_directory, "generated");
  if (auto made = create_private_folder(*downloads_dir, folder); !made)
    return fail("创建下载目录失败: " + made.error());

  // The name found free here can be taken before the file is made, so the result uses file->path,
  // the name actually created.
  auto file = create_new_download_file(dedupe_download_path(folder / name));
  if (!file)
    return fail("创建文件失败: " + file.error());
  if (!write_all(file->fd.get(), bytes->data(), bytes->size()) || file->fd.close() != 0) {
    // errno is read first, since reset and remove can overwrite it; the partial file is then
    // deleted.
    const std::string message = std::strerror(errno);
    file->fd.reset();
    std::error_code ignored;
    fs::remove(file->path, ignored);
    return fail("写入文件失败: " + message);
  }
  return text::utf8_lossy(file->path.string());
}

}  // namespace lumo::downloads
