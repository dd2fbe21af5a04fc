#include "logging/log_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "lumo/errno_text.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::logging {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// Checks UTF-8 across chunk boundaries (the same rules as a whole-text check: no overlong
// forms, no surrogates, nothing above U+10FFFF, no sequence cut off at the end).
class Utf8Validator {
 public:
  void feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (m_bad)
        return;
      const auto b = static_cast<unsigned char>(c);
      if (m_needed == 0) {
        start(b);
        continue;
      }
      if (b < m_low || b > m_high) {
        m_bad = true;
        return;
      }
      m_low = 0x80;
      m_high = 0xBF;
      --m_needed;
    }
  }
  [[nodiscard]] bool valid() const { return !m_bad && m_needed == 0; }

 private:
  void start(unsigned char b) {
    if (b < 0x80)
      return;
    if (b >= 0xC2 && b <= 0xDF) {
      m_needed = 1;
    } else if (b == 0xE0) {
      m_needed = 2;
      m_low = 0xA0;
    } else if (b == 0xED) {
      m_needed = 2;
      m_high = 0x9F;
    } else if (b >= 0xE1 && b <= 0xEF) {
      m_needed = 2;
    } else if (b == 0xF0) {
      m_needed = 3;
      m_low = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      m_needed = 3;
    } else if (b == 0xF4) {
      m_needed = 3;
      m_high = 0x8F;
    } else {
      m_bad = true;
    }
  }

  int m_needed = 0;
  unsigned char m_low = 0x80;
  unsigned char m_high = 0xBF;
  bool m_bad = false;
};

// Reads [offset, offset + length) into `out`; fails with the system's text.
Result<void> read_range(int fd, std::uintmax_t offset, std::size_t length, std::string& out) {
  out.resize(length);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n =
        ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return fail(errno_text(errno));
    }
    if (n == 0)
      break;  // the file shrank while we read it: keep what is there
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return {};
}

// Offset where the last `count` lines of the first `size` bytes begin. A final line feed ends
// the last line rather than starting an empty one.
Result<std::uintmax_t> tail_start(int fd, std::uintmax_t size, std::uint64_t count) {
  if (count == 0)
    return size;
  std::string chunk;
  // A final line feed ends the last line; it is not the start of another one.
  std::uintmax_t end = size;
  if (size > 0) {
    if (auto last = read_range(fd, size - 1, 1, chunk); !last)
      return fail(last.error());
    if (chunk == "\n")
      end = size - 1;
  }
  std::uint64_t found = 0;
  while (end > 0) {
    const std::uintmax_t begin = end > kChunkBytes ? end - kChunkBytes : 0;
    if (auto read = read_range(fd, begin, static_cast<std::size_t>(end - begin), chunk); !read)
      return fail(read.error());
    for (std::size_t i = chunk.size(); i-- > 0;) {
      if (chunk[i] == '\n' && ++found == count)
        return begin + i + 1;
    }
    end = begin;
  }
  return 0;
}

// Splits at line feeds (one carriage return before each is dropped) and joins with line feeds.
std::string normalise_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  while (!text.empty()) {
    const auto feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!first)
      out.push_back('\n');
    out.append(line);
    first = false;
    if (feed == std::string_view::npos)
      break;
    text.remove_prefix(feed + 1);
  }
  return out;
}

Result<std::string> read_tail_of(const std::filesystem::path& path, std::uint64_t count) {
  const int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw < 0)
    return fail(errno_text(errno));
  UniqueFd file(raw);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return fail(errno_text(errno));
  if (S_ISDIR(info.st_mode))
    return fail(errno_text(EISDIR));
  const auto size = static_cast<std::uintmax_t>(info.st_size);

  // The answer depends on the whole file being UTF-8, so the whole file is checked, a chunk
  // at a time; only the tail is kept.
  Utf8Validator validator;
  std::string chunk;
  for (std::uintmax_t offset = 0; offset < size; offset += kChunkBytes) {
    const auto length =
        static_cast<std::size_t>(std::min<std::uintmax_t>(kChunkBytes, size - offset));
    if (auto read = read_range(file.get(), offset, length, chunk); !read)
      return fail(read.error());
    validator.feed(chunk);
  }
  if (!validator.valid())
    return fail(std::string("stream did not contain valid UTF-8"));

  auto start = tail_start(file.get(), size, count);
  if (!start)
    return fail(std::move(start.error()));
  std::string tail;
  if (auto read = read_range(file.get(), *start, static_cast<std::size_t>(size - *start), tail);
      !read)
    return fail(read.error());
  return normalise_lines(tail);
}

bool file_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

Level frontend_level(std::string_view level) {
  // ASCII folding is enough here: no non-ASCII letter lower-cases to one of the letters of
  // "warn", "debug" or "error", so Unicode lower-casing selects the same level.
  const std::string lowered = text::ascii_lower(level);
  if (lowered == "warn")
    return Level::Warn;
  if (lowered == "debug")
    return Level::Debug;
  if (lowered == "error")
    return Level::Error;
  return Level::Info;
}

std::string frontend_message(std::string_view message, std::optional<std::int64_t> timestamp) {
  std::string prefix = timestamp ? fmt::format("[{}]", *timestamp) : std::string("[frontend]");
  prefix.push_back(' ');
  prefix.append(message);
  return prefix;
}

void log_frontend(std::string_view level, std::string_view message,
                  std::optional<std::int64_t> timestamp) {
  const Level mapped = frontend_level(level);
  if (!enabled(mapped))
    return;
  write(mapped, kFrontendTarget, frontend_message(message, timestamp));
}

std::string quote_path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Length of the UTF-8 sequence starting here, 0 when it is not a valid one.
    std::size_t length = 0;
    if (b < 0x80) {
      length = 1;
    } else {
      Utf8Validator probe;
      const std::size_t wanted = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (i + wanted <= bytes.size()) {
        probe.feed(std::string_view(bytes).substr(i, wanted));
        if (probe.valid())
          length = wanted;
      }
    }
    if (length == 0) {
      out += fmt::format("\\x{:02X}", b);
      ++i;
      continue;
    }
    if (length == 1) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\0':
          out += "\\0";
          break;
        default:
          if (b < 0x20 || b == 0x7F)
            out += fmt::format("\\u{{{:x}}}", b);
          else
            out.push_back(static_cast<char>(b));
      }
    } else if (length == 2 && b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
      // C1 control characters U+0080..U+009F.
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(bytes[i + 1]));
    } else {
      out.append(bytes, i, length);
    }
    i += length;
  }
  out.push_back('"');
  return out;
}

Result<std::string> read_log_tail(const std::filesystem::path& log_dir,
                                  std::optional<std::uint64_t> lines) {
  auto path = log_dir / kAppLogFileName;
  if (!file_exists(path)) {
    auto legacy = log_dir / (std::string(kAppLogFileName) + ".log");
    if (file_exists(legacy))
      path = std::move(legacy);
  }
  if (!file_exists(path))
    return fmt::format("日誌文件不存在：{}", quote_path(path));
  const std::uint64_t count = std::min(lines.value_or(kDefaultTailLines), kMaxTailLines);
  auto tail = read_tail_of(path, count);
  if (!tail)
    return fail(fmt::format("讀取日誌文件失敗: {}", tail.error()));
  return tail;
}

namespace {

struct FrontendLineArgs {
  std::string level;
  std::string message;
  std::optional<std::int64_t> timestamp;
  static constexpr auto fields() {
    return std::tuple{record::field("level", &FrontendLineArgs::level),
                      record::field("message", &FrontendLineArgs::message),
                      record::field("timestamp", &FrontendLineArgs::timestamp)};
  }
};

struct TailArgs {
  std::optional<std::uint64_t> lines;
  static constexpr auto fields() { return std::tuple{record::field("lines", &TailArgs::lines)}; }
};

}  // namespace

std::vector<lib::Command> logging_commands(LogDirResolver resolve_log_dir) {
  std::vector<lib::Command> commands;
  commands.push_back(
      lib::command<FrontendLineArgs>(
          "log_frontend", lib::CommandMode::Sync,
          [](const FrontendLineArgs& args, const lib::CommandContext&) -> lib::CommandResult {
            log_frontend(args.level, args.message, args.timestamp);
            return lib::Json(nullptr);
          })
          .answers(lib::answer::nothing()));
  commands.push_back(
      lib::command<TailArgs>(
          "read_log_tail",
          // Blocking: it reads the whole log file.
          lib::CommandMode::Blocking,
          [resolve = std::move(resolve_log_dir)](
              const TailArgs& args, const lib::CommandContext& context) -> lib::CommandResult {
            auto dir = resolve(context);
            if (!dir)
              return fail(lib::CommandError(fmt::format("無法獲取日誌目錄: {}", dir.error())));
            auto tail = read_log_tail(*dir, args.lines);
            if (!tail)
              return fail(lib::CommandError(std::move(tail.error())));
            return lib::Json(std::move(*tail));
          })
          .answers(lib::answer::text()));
  return commands;
}

}  // namespace lumo::logging
