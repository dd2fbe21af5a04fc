/*
 * Reads an image or video the user has picked and returns it as Base64 with its name, type and
 * size. PickedFiles ties each chosen path to the device and inode it had at that time, and the
 * command handler passes the process-wide instance to read_media_file_for_upload. That function
 * checks the path before touching the file, opens it, and then checks the identity again on the
 * open descriptor, so the bytes come from the file that was checked. A path must therefore be
 * remembered before it can be read.
 */
#include "media_file/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "lumo/base64.h"
#include "lumo/file_name.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::media_file {
namespace {

// Keys are lower case and compared exactly, so callers pass an extension already lowered by
// resolve_extension. An entry here is all it takes to make a type supported.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kMediaTypes{{
    {"avif", "image/avif"},     {"bmp", "image/bmp"},   {"gif", "image/gif"},
    {"heic", "image/heic"},     {"heif", "image/heif"}, {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},     {"png", "image/png"},   {"svg", "image/svg+xml"},
    {"webp", "image/webp"},     {"3g2", "video/3gpp2"}, {"3gp", "video/3gpp"},
    {"avi", "video/x-msvideo"}, {"m4v", "video/x-m4v"}, {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"}, {"mp4", "video/mp4"},   {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},     {"ogv", "video/ogg"},   {"webm", "video/webm"},
}};

constexpr std::string_view kNotPicked = "不支持的媒體文件：只能讀取使用者選取的文件";

}  // namespace

// The keys must match those declared in answers() in media_file_commands.
void to_json(lumo::Json& out, const MediaFileForUpload& file) {
  out = lumo::Json::object();
  out["name"] = file.name;
  out["mimeType"] = file.mime_type;
  out["size"] = file.size;
  out["extension"] = file.extension;
  out["base64"] = file.base64;
}

Result<std::string> resolve_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto extension = file_extension(name);
  if (!extension || extension->empty() || !text::is_valid_utf8(*extension))
    return fail(std::string("不支持的媒體文件：缺少副檔名"));
  return text::ascii_lower(*extension);
}

bool is_supported_media_extension(std::string_view extension) {
  return !resolve_mime_type(extension).empty();
}

std::string_view resolve_mime_type(std::string_view extension) {
  for (const auto& [known, mime] : kMediaTypes) {
    if (known == extension)
      return mime;
  }
  return {};
}

void PickedFiles::remember(const std::vector<std::string>& paths) {
  std::lock_guard lock(m_mutex);
  for (const auto& path : paths) {
    struct stat info {};
    // stat follows symbolic links, so the identity stored is the target's, the same one fstat
    // reports after opening. Picking a path again replaces its earlier identity.
    if (::stat(path.c_str(), &info) == 0)
      m_files.insert_or_assign(path, std::pair{info.st_dev, info.st_ino});
  }
}

bool PickedFiles::is_picked(const std::filesystem::path& path, dev_t device, ino_t inode) const {
  std::lock_guard lock(m_mutex);
  // The lookup compares path text without normalising it: another spelling of the same file is not
  // found.
  const auto found = m_files.find(path.string());
  return found != m_files.end() && found->second == std::pair{device, inode};
}

bool PickedFiles::was_picked(const std::filesystem::path& path) const {
  std::lock_guard lock(m_mutex);
  return m_files.contains(path.string());
}

PickedFiles& picked_files() {
  static PickedFiles files;
  return files;
}

Result<MediaFileForUpload> read_media_file_for_upload(const std::filesystem::path& path,
                                                      const PickedFiles& picks,
                                                      std::uint64_t limit) {
  // Before anything else: what the user did not choose is not even looked at.
  if (!picks.was_picked(path))
    return fail(std::string(kNotPicked));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return fail(std::string("不支持的媒體文件：不是有效文件"));
  auto extension = resolve_extension(path);
  if (!extension)
    return fail(std::move(extension.error()));
  if (!is_supported_media_extension(*extension))
    return fail(std::string("不支持的媒體文件：只允許圖片或影片"));

  if (static_cast<std::uint64_t>(info.st_size) > limit)
    return fail(std::string("媒體檔案超過 100 MB 上限"));
  const std::string name = shown_file_name(path.filename().string());
  if (name.empty())
    return fail(std::string("讀取媒體文件名稱失敗"));

  // O_NONBLOCK: should the path have been swapped for a FIFO since the check, opening it must
  // not hang; the descriptor is checked again below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid())
    return fail("讀取媒體文件失敗: " + std::string(std::strerror(errno)));
  // Overwrites the result of the earlier stat, so the checks and the buffer size below describe
  // the open file and not whatever the path names now.
  if (::fstat(fd.get(), &info) != 0)
    return fail("讀取媒體文件資訊失敗: " + std::string(std::strerror(errno)));
  if (!S_ISREG(info.st_mode))
    return fail(std::string("不支持的媒體文件：不是有效文件"));
  // The file opened must be the one chosen, not one put (or linked) in its place since.
  if (!picks.is_picked(path, info.st_dev, info.st_ino))
    return fail(std::string(kNotPicked));

  // The file may grow after the size check: never take in more than one byte over the limit.
  std::string bytes;
  // One byte beyond the expected size leaves room for the read that reports the end. With a size
  // of 10 and a limit of 100 the buffer holds 11: the first read can fill 10, the next returns 0,
  // and nothing has to grow.
  bytes.resize(static_cast<std::size_t>(
      std::min<std::uint64_t>(limit + 1, static_cast<std::uint64_t>(info.st_size) + 1)));
  std::size_t filled = 0;
  for (;;) {
    // A full buffer must grow or end the loop, because a read of zero bytes would look like the
    // end of the file.
    if (filled == bytes.size()) {
      if (filled > limit)
        break;
      // Still at or under the limit here, so the new size is always larger. A full buffer of 11
      // with a limit of 100 asks for 4118 and is capped at 101; once those are filled, the check
      // above stops the loop.
      bytes.resize(
          static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, bytes.size() * 2 + 4096)));
    }
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return fail("讀取媒體文件失敗: " + std::string(std::strerror(errno)));
    }
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit)
    return fail(std::string("媒體檔案超過 100 MB 上限"));
  // Drops the unused tail, which would otherwise be encoded as extra zero bytes.
  bytes.resize(filled);

  // Braced initialisers run from left to right, so the MIME type is looked up before the extension
  // is moved out.
  return MediaFileForUpload{name, std::string(resolve_mime_type(*extension)), filled,
                            std::move(*extension), base64_encode(bytes)};
}

namespace {

struct MediaFileArgs {
  std::string path;
  static constexpr auto fields() { return std::tuple{record::field("path", &MediaFileArgs::path)}; }
};

}  // namespace

std::vector<lib::Command> media_file_commands() {
  return {lib::command<MediaFileArgs>(
              "read_media_file_for_upload", lib::CommandMode::Blocking,
              [](const MediaFileArgs& args, const lib::CommandContext&) -> lib::CommandResult {
                // No limit is passed, so kMaxMediaFileBytes applies.
                auto file = read_media_file_for_upload(args.path, picked_files());
                if (!file)
                  return fail(lib::CommandError(std::move(file.error())));
                return lumo::Json(*file);
              })
              .answers(lib::answer::record({{"name", lib::answer::text()},
                                            {"mimeType", lib::answer::text()},
                                            {"size", lib::answer::number()},
                                            {"extension", lib::answer::text()},
                                            {"base64", lib::answer::text()}}))};
}

}  // namespace lumo::media_file
