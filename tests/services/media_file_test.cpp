#include "media_file/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lumo/base64.h"
#include "lumo/file_name.h"
#include "temp_dir.h"

namespace lumo::media_file {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Reads `path` as the page would after the user chose it in the file dialog.
Result<MediaFileForUpload> read_picked(const fs::path& path,
                                       std::uint64_t limit = kMaxMediaFileBytes) {
  PickedFiles picks;
  picks.remember({path.string()});
  return read_media_file_for_upload(path, picks, limit);
}

void make_sparse(const fs::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

TEST(MediaTypes, TwentyOneExtensions) {
  const std::vector<std::pair<std::string, std::string>> table = {
      {"avif", "image/avif"},     {"bmp", "image/bmp"},   {"gif", "image/gif"},
      {"heic", "image/heic"},     {"heif", "image/heif"}, {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"png", "image/png"},   {"svg", "image/svg+xml"},
      {"webp", "image/webp"},     {"3g2", "video/3gpp2"}, {"3gp", "video/3gpp"},
      {"avi", "video/x-msvideo"}, {"m4v", "video/x-m4v"}, {"mkv", "video/x-matroska"},
      {"mov", "video/quicktime"}, {"mp4", "video/mp4"},   {"mpg", "video/mpeg"},
      {"mpeg", "video/mpeg"},     {"ogv", "video/ogg"},   {"webm", "video/webm"}};
  for (const auto& [extension, mime] : table) {
    EXPECT_TRUE(is_supported_media_extension(extension)) << extension;
    EXPECT_EQ(resolve_mime_type(extension), mime);
  }
  for (const char* other : {"pdf", "PNG", "txt", "", "jpg.", "tiff"})
    EXPECT_FALSE(is_supported_media_extension(other)) << other;
}

TEST(ResolveExtension, LastExtensionLowerCased) {
  EXPECT_EQ(*resolve_extension("/x/clip.MOV"), "mov");
  EXPECT_EQ(*resolve_extension("/x/a.tar.Gz"), "gz");
  EXPECT_EQ(*resolve_extension("/x/..png"), "png");
  for (const char* none : {"/x/README", "/x/.png", "/x/name."}) {
    auto extension = resolve_extension(none);
    ASSERT_FALSE(extension) << none;
    EXPECT_EQ(extension.error(), "不支持的媒體文件：缺少副檔名");
  }
}

TEST(ReadMediaFile, ReturnsTheRecord) {
  TempDir dir;
  const fs::path clip = dir.path() / "clip.MOV";
  write_file(clip, "moov-bytes");
  auto file = read_picked(clip);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->name, "clip.MOV");
  EXPECT_EQ(file->extension, "mov");
  EXPECT_EQ(file->mime_type, "video/quicktime");
  EXPECT_EQ(file->size, 10u);
  EXPECT_EQ(*base64_decode(file->base64), "moov-bytes");
  EXPECT_EQ(lumo::Json(*file), (lumo::Json{{"name", "clip.MOV"},
                                           {"mimeType", "video/quicktime"},
                                           {"size", 10},
                                           {"extension", "mov"},
                                           {"base64", base64_encode("moov-bytes")}}));

  // A link the user chose is read as the file it names then.
  fs::create_symlink(clip, dir.path() / "link.mp4");
  auto linked = read_picked(dir.path() / "link.mp4");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(linked->name, "link.mp4");
  EXPECT_EQ(linked->mime_type, "video/mp4");
}

// The page names the path; only what the user chose in this run is read, and only while it is
// still the file chosen: not "holiday.png" made a link to another file, before or after the pick.
TEST(ReadMediaFile, OnlyTheFilesTheUserChose) {
  TempDir dir;
  const std::string refused = "不支持的媒體文件：只能讀取使用者選取的文件";
  write_file(dir.path() / "secret.png", "the user's secret");
  write_file(dir.path() / "photo.png", "photo");
  fs::create_symlink(dir.path() / "secret.png", dir.path() / "holiday.png");
  PickedFiles picks;
  picks.remember({(dir.path() / "photo.png").string(), (dir.path() / "gone.png").string()});

  for (const char* named : {"secret.png", "holiday.png", "gone.png", "missing.png"}) {
    auto file = read_media_file_for_upload(dir.path() / named, picks);
    ASSERT_FALSE(file) << named;
    EXPECT_EQ(file.error(), refused) << named;
  }
  auto photo = read_media_file_for_upload(dir.path() / "photo.png", picks);
  ASSERT_TRUE(photo) << photo.error();
  EXPECT_EQ(*base64_decode(photo->base64), "photo");

  // Swapped for a link to another file, or for another file, after the pick.
  fs::remove(dir.path() / "photo.png");
  fs::create_symlink(dir.path() / "secret.png", dir.path() / "photo.png");
  auto linked = read_media_file_for_upload(dir.path() / "photo.png", picks);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), refused);
  // Made before the link goes, so that it cannot take the chosen file's inode number over.
  write_file(dir.path() / "another.png", "another photo");
  fs::rename(dir.path() / "another.png", dir.path() / "photo.png");
  auto replaced = read_media_file_for_upload(dir.path() / "photo.png", picks);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error(), refused);
}

// Shown names carry no direction overrides or control characters; long ones are shortened.
TEST(ReadMediaFile, NamesAsShown) {
  TempDir dir;
  struct Case {
    std::string file;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"holiday\xE2\x80\xAEgnp.exe.png", "holidaygnp.exe.png"},
      {"tab\there.png", "tabhere.png"},
      {"bad\xFFname.png", "bad\xEF\xBF\xBDname.png"},
  };
  for (const auto& [file, shown] : cases) {
    write_file(dir.path() / file, "x");
    auto read = read_picked(dir.path() / file);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->name, shown);
  }
  // Longer than a file system allows in one name: a picked path of one, shortened when shown.
  const std::string long_stem(300, 'a');
  auto long_name = shown_file_name(long_stem + ".png");
  EXPECT_EQ(long_name.size(), 255u);
  EXPECT_TRUE(long_name.ends_with(".png"));
}

TEST(ReadMediaFile, Refusals) {
  TempDir dir;
  fs::create_directory(dir.path() / "x.png");
  write_file(dir.path() / "noext", "a");
  write_file(dir.path() / ".png", "a");
  write_file(dir.path() / "doc.pdf", "%PDF");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {dir.path() / "x.png", "不支持的媒體文件：不是有效文件"},
      {dir.path() / "missing.png", "不支持的媒體文件：只能讀取使用者選取的文件"},
      {dir.path() / "pipe.png", "不支持的媒體文件：不是有效文件"},
      {dir.path() / "noext", "不支持的媒體文件：缺少副檔名"},
      {dir.path() / ".png", "不支持的媒體文件：缺少副檔名"},
      {dir.path() / "doc.pdf", "不支持的媒體文件：只允許圖片或影片"},
  };
  for (const auto& [path, error] : cases) {
    auto file = read_picked(path);
    ASSERT_FALSE(file) << path;
    EXPECT_EQ(file.error(), error) << path;
  }
}

TEST(ReadMediaFile, HundredMebibytesIsTheLastAcceptedSize) {
  TempDir dir;
  const fs::path exact = dir.path() / "exact.mp4";
  const fs::path over = dir.path() / "over.mp4";
  make_sparse(exact, static_cast<off_t>(kMaxMediaFileBytes));
  make_sparse(over, static_cast<off_t>(kMaxMediaFileBytes) + 1);

  auto refused = read_picked(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "媒體檔案超過 100 MB 上限");

  auto accepted = read_picked(exact);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->size, kMaxMediaFileBytes);
  EXPECT_EQ(accepted->base64.size(), (kMaxMediaFileBytes + 2) / 3 * 4);
  EXPECT_EQ(accepted->base64.substr(0, 8), "AAAAAAAA");
}

TEST(ReadMediaFile, NeverReadsPastTheLimit) {
  TempDir dir;
  // Reports size 0 but yields several hundred bytes when read, like a file that grows.
  const fs::path growing = dir.path() / "growing.png";
  fs::create_symlink("/proc/self/status", growing);
  auto file = read_picked(growing, 16);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "媒體檔案超過 100 MB 上限");

  auto roomy = read_picked(growing, 1 << 20);
  ASSERT_TRUE(roomy) << roomy.error();
  EXPECT_GT(roomy->size, 16u);  // the size read, not the 0 the file system reports
}

}  // namespace
}  // namespace lumo::media_file
