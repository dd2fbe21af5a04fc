/*
 * Checks an origin text, wraps it in a page script and offers both through a plugin. The factory
 * reads the value at once but only stores a failure; setup reports it later, and the script is
 * empty for an unset or refused value. The script builder escapes nothing, so it depends on the
 * check having run first.
 */
#include "lib/dev_platform_origin.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <utility>

namespace lumo::app_lib {
namespace {

// Each prefix ends with the port's colon, so an origin without a port matches neither.
constexpr std::string_view kPrefixes[] = {"http://127.0.0.1:", "http://localhost:"};

std::optional<unsigned> read_port(std::string_view digits) {
  // Refusing a leading zero rules out port 0 and second spellings such as 080. Five digits can
  // still be too large, as in 70000, which the range test below refuses.
  if (digits.empty() || digits.size() > 5 || digits.front() == '0')
    return std::nullopt;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Parsing "80/x" stops after 80 without an error; only the comparison with the end refuses the
  // rest.
  if (error != std::errc{} || end != digits.data() + digits.size() || port > 65535)
    return std::nullopt;
  return port;
}

class DevPlatformOriginPlugin final : public framework::Plugin {
 public:
  explicit DevPlatformOriginPlugin(std::optional<Result<std::string>> origin)
      : m_origin(std::move(origin)) {}

  [[nodiscard]] std::string name() const override { return "dev-platform"; }

  Result<void> setup(const framework::AppHandle&) override {
    if (m_origin && !*m_origin)
      return fail(fmt::format("{}: {}", kDevPlatformOriginVariable, m_origin->error()));
    return ok();
  }

  [[nodiscard]] std::string init_script() const override {
    return m_origin && *m_origin ? dev_platform_origin_script(**m_origin) : std::string();
  }

 private:
  std::optional<Result<std::string>> m_origin;
};

}  // namespace

Result<std::string> read_dev_platform_origin(std::string_view value) {
  for (const std::string_view prefix : kPrefixes) {
    if (!value.starts_with(prefix))
      continue;
    if (!read_port(value.substr(prefix.size())))
      return fail(fmt::format("\"{}\" names no port from 1 to 65535 after the host", value));
    return std::string(value);
  }
  return fail(fmt::format(
      "\"{}\" is no loopback origin (http://127.0.0.1:<port> or http://localhost:<port>)", value));
}

// The origin was read by read_dev_platform_origin: letters, digits, '.', ':' and '/' only, so it
// stands in quotes as it is.
std::string dev_platform_origin_script(std::string_view origin) {
  // The doubled braces come out as single ones; only the lone pair in quotes is replaced by the
  // origin.
  return fmt::format(
      "if (window.top === window) Object.defineProperty(window, '__LUMO_DEV_PLATFORM_ORIGIN__', "
      "{{ value: '{}', writable: false, configurable: false }});",
      origin);
}

std::unique_ptr<framework::Plugin> dev_platform_origin_plugin(const char* value) {
  std::optional<Result<std::string>> origin;
  if (value != nullptr)
    origin = read_dev_platform_origin(value);
  return std::make_unique<DevPlatformOriginPlugin>(std::move(origin));
}

}  // namespace lumo::app_lib
