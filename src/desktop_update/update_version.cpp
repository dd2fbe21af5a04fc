/*
 * Gathers up to two candidates for the installed version, the running executable and the package
 * recorded in dpkg's status text, and returns the newer. Both go through make_installed_version,
 * so they are trimmed and joined alike before compare_desktop_versions parses their full versions.
 * Parsing does not fail: pieces that are not numbers count as 0, and a source that cannot be read
 * just adds no candidate.
 */
#include "desktop_update/update_version.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "downloads/downloads_file_names.h"
#include "lumo/text.h"
#include "lumo/unique_fd.h"

namespace lumo::desktop_update {
namespace {

// A plain unsigned decimal number, an optional leading "+" allowed.
std::optional<std::uint64_t> read_unsigned(std::string_view text) {
  // The sign is removed by hand because from_chars does not accept a leading "+"; a second one
  // fails the digit test.
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone may still overflow: 18446744073709551616 is one past the 64-bit maximum and is
  // answered with nothing.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::string_view trim_ascii_space(std::string_view text) {
  return downloads::trim_chars(text, " \t\r\n\f\v");
}

}  // namespace

void to_json(lumo::Json& out, const InstalledDesktopVersion& version) {
  out = lumo::Json{{"appPath", version.app_path},
                   {"version", version.version},
                   {"build", version.build ? lumo::Json(*version.build) : lumo::Json()},
                   {"fullVersion", version.full_version}};
}

std::string full_desktop_version(std::string_view version,
                                 const std::optional<std::string>& build) {
  // A version that has its own suffix keeps it: "1.2-3" with build "7" stays "1.2-3".
  if (version.find('-') != std::string_view::npos)
    return std::string(version);
  if (build && *build != "N/A")
    return std::string(version) + "-" + *build;
  return std::string(version);
}

InstalledDesktopVersion make_installed_version(std::string app_path, std::string_view version,
                                               std::optional<std::string_view> build) {
  InstalledDesktopVersion out;
  // A path may hold bytes that are not UTF-8, and this text ends up in JSON.
  out.app_path = text::utf8_lossy(app_path);
  out.version = std::string(text::trim_unicode(version));
  if (build) {
    const std::string_view trimmed = text::trim_unicode(*build);
    if (!trimmed.empty())
      out.build = std::string(trimmed);
  }
  // Joined last, from the trimmed fields, so stray blanks or a blank build cannot reach the
  // comparison.
  out.full_version = full_desktop_version(out.version, out.build);
  return out;
}

// Splits at the first dash, then at dots: "1.2.x-beta-4" gives the numbers 1, 2, 0 and the suffix
// "beta-4". The list of numbers has at least one entry, since empty text yields a single 0.
ParsedDesktopVersion parse_desktop_version(std::string_view text) {
  text = text::trim_unicode(text);
  ParsedDesktopVersion parsed;
  const std::size_t dash = text.find('-');
  const std::string_view numbers = text.substr(0, dash);
  if (dash != std::string_view::npos)
    parsed.suffix = std::string(text::trim_unicode(text.substr(dash + 1)));
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = numbers.find('.', start);
    // For the last piece dot is npos; the count is then still larger than what is left, and substr
    // cuts it to the end.
    const std::string_view piece = text::trim_unicode(numbers.substr(start, dot - start));
    parsed.numbers.push_back(read_unsigned(piece).value_or(0));
    if (dot == std::string_view::npos)
      break;
    start = dot + 1;
  }
  return parsed;
}

std::strong_ordering compare_desktop_versions(std::string_view left, std::string_view right) {
  const ParsedDesktopVersion a = parse_desktop_version(left);
  const ParsedDesktopVersion b = parse_desktop_version(right);
  const std::size_t length = std::max(a.numbers.size(), b.numbers.size());
  for (std::size_t i = 0; i < length; ++i) {
    // Padding with 0 makes "1.2" and "1.2.0" equal up to here.
    const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
    const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (x != y)
      return x <=> y;
  }
  // Comparing as numbers puts "1.2.0-10" after "1.2.0-9"; byte order would put it before.
  if (!a.suffix.empty() && !b.suffix.empty()) {
    const auto x = read_unsigned(a.suffix);
    const auto y = read_unsigned(b.suffix);
    if (x && y)
      return *x <=> *y;
  }
  // An empty suffix sorts first, so "1.2.0" is older than "1.2.0-beta", unlike in semantic
  // versioning.
  const int order = a.suffix.compare(b.suffix);
  return order < 0 ? std::strong_ordering::less
                   : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::optional<PackageVersion> installed_package_version(std::string_view status_text,
                                                        std::string_view package) {
  // Stanzas are separated by blank lines; continuation lines (leading space) are skipped.
  std::string name, status, version;
  // Closes the current stanza: tests the collected fields, then clears them so that nothing
  // carries over into the next package.
  const auto finish = [&]() -> std::optional<PackageVersion> {
    std::optional<PackageVersion> found;
    if (name == package && status == "install ok installed" && !version.empty()) {
      std::string_view text = version;
      if (const auto colon = text.find(':'); colon != std::string_view::npos)
        text.remove_prefix(colon + 1);
      PackageVersion out;
      // The revision follows the last dash, as the upstream part may contain dashes: "2:1.4-rc1-3"
      // gives version "1.4-rc1" and revision "3".
      if (const auto dash = text.rfind('-'); dash != std::string_view::npos) {
        out.version = std::string(text.substr(0, dash));
        out.revision = std::string(text.substr(dash + 1));
      } else {
        out.version = std::string(text);
      }
      found = std::move(out);
    }
    name.clear();
    status.clear();
    version.clear();
    return found;
  };
  std::size_t start = 0;
  while (start <= status_text.size()) {
    const std::size_t end = std::min(status_text.find('\n', start), status_text.size());
    const std::string_view line = status_text.substr(start, end - start);
    start = end + 1;
    if (trim_ascii_space(line).empty()) {
      if (auto found = finish())
        return found;
      continue;
    }
    // Skipping these keeps an indented " Version: 9" inside a description from replacing the real
    // field. The line is not blank here, so front() is valid.
    if (line.front() == ' ' || line.front() == '\t')
      continue;
    // Only the first colon separates key from value, which leaves the epoch in "Version: 2:1.4-3"
    // intact.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      continue;
    const std::string_view key = line.substr(0, colon);
    const std::string value(trim_ascii_space(line.substr(colon + 1)));
    if (key == "Package")
      name = value;
    else if (key == "Status")
      status = value;
    else if (key == "Version")
      version = value;
  }
  // The last stanza may end without a blank line after it.
  return finish();
}

std::optional<InstalledDesktopVersion> installed_desktop_version(const VersionSources& sources) {
  std::vector<InstalledDesktopVersion> candidates;
  if (sources.running_executable)
    candidates.push_back(make_installed_version(sources.running_executable->string(),
                                                sources.running_version, sources.running_build));
  if (const auto text = read_whole_file(sources.dpkg_status)) {
    if (auto package = installed_package_version(*text, sources.package)) {
      std::optional<std::string_view> build;
      // A view into package, which outlives the call below; make_installed_version copies it.
      if (package->revision)
        build = *package->revision;
      candidates.push_back(
          make_installed_version(sources.packaged_executable, package->version, build));
    }
  }
  std::optional<InstalledDesktopVersion> best;
  for (auto& candidate : candidates) {
    // On a tie the later candidate replaces the earlier, so the order of the pushes above matters:
    // running 1.2.0 build 5 against package 1.2.0-5 answers with the packaged executable's path.
    if (!best || compare_desktop_versions(best->full_version, candidate.full_version) !=
                     std::strong_ordering::greater)
      best = std::move(candidate);
  }
  return best;
}

}  // namespace lumo::desktop_update
