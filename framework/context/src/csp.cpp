// Content security policy text and the per-page policy with script hashes.
#include <glib.h>

#include <algorithm>

#include "lumo/framework/assets.h"

namespace lumo::framework {
namespace {

// Returns a view into the argument, without a copy. Once a first non-blank character is found, the
// search for the last one cannot fail, so the length is at least one.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f");
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n\f");
  return text.substr(first, last - first + 1);
}

// Splits at runs of whitespace, so repeated, leading and trailing blanks yield no empty words.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto first = text.find_first_not_of(" \t\r\n\f", start);
    if (first == std::string_view::npos)
      break;
    auto end = text.find_first_of(" \t\r\n\f", first);
    if (end == std::string_view::npos)
      end = text.size();
    out.emplace_back(text.substr(first, end - first));
    start = end;
  }
  return out;
}

// Returns the first directive with exactly this name. The pointer goes into the vector and is lost
// when a push_back reallocates it.
CspDirective* find(Csp& csp, std::string_view name) {
  for (auto& directive : csp) {
    if (directive.name == name)
      return &directive;
  }
  return nullptr;
}

}  // namespace

// Puts "; " between directives and none at the end. A directive without sources is written as its
// bare name.
std::string csp_text(const Csp& csp) {
  std::string out;
  for (const auto& directive : csp) {
    if (!out.empty())
      out += "; ";
    out += directive.name;
    for (const auto& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

// Takes the first word of each ';' piece as the name and the rest as sources. "default-src 'self';
// img-src *" gives two directives with one source each. Repeated names are kept as separate
// entries.
Csp parse_csp(std::string_view text) {
  Csp out;
  std::size_t start = 0;
  // The last piece sets end to the text size and start one past it, which ends the loop. A
  // trailing ';' leads to one more, empty piece, which is dropped.
  while (start <= text.size()) {
    auto end = text.find(';', start);
    if (end == std::string_view::npos)
      end = text.size();
    auto parts = words(trim(text.substr(start, end - start)));
    if (!parts.empty()) {
      CspDirective directive{parts.front(), {}};
      // The name was copied above, so the remaining words can be moved out of parts.
      directive.sources.assign(std::make_move_iterator(parts.begin() + 1),
                               std::make_move_iterator(parts.end()));
      out.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return out;
}

void csp_add_sources(Csp& csp, std::string_view name, const std::vector<std::string>& sources) {
  // Returning early avoids adding a directive with no sources, which a browser would read as
  // allowing nothing.
  if (sources.empty())
    return;
  CspDirective* directive = find(csp, name);
  if (directive == nullptr) {
    CspDirective added{std::string(name), {}};
    // A script-src directive replaces default-src for scripts. Without the copy, adding a hash to
    // a policy with only "default-src 'self'" would stop the page's own script files from loading.
    if (name == "script-src") {
      if (const auto* fallback = find(csp, "default-src"))
        added.sources = fallback->sources;
    }
    csp.push_back(std::move(added));
    // Taken after the push_back, as growth may move the elements.
    directive = &csp.back();
  }
  for (const auto& source : sources) {
    if (std::find(directive->sources.begin(), directive->sources.end(), source) ==
        directive->sources.end())
      directive->sources.push_back(source);
  }
}

// Works on a copy, so hashes of one page do not leak into the next. If the first call creates
// script-src, the second finds and extends it.
std::string page_csp(const Csp& base, const std::vector<std::string>& init_script_hashes,
                     const std::vector<std::string>& page_script_hashes) {
  Csp csp = base;
  csp_add_sources(csp, "script-src", init_script_hashes);
  csp_add_sources(csp, "script-src", page_script_hashes);
  // Browsers do not apply default-src to frame-ancestors, so it has to be stated on its own. A
  // value given in the base policy is kept.
  if (find(csp, "frame-ancestors") == nullptr)
    csp.push_back({"frame-ancestors", {"'self'"}});
  return csp_text(csp);
}

// Hashes the exact bytes of the script, so even a changed blank gives another source. The single
// quotes belong to the policy syntax.
std::string csp_hash_source(std::string_view script) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // The size is passed because a string_view need not end in a NUL.
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()),
                    static_cast<gssize>(script.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  // length goes in as the buffer's capacity and comes out as the number of bytes written, 32 for
  // SHA-256.
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest, length);
  std::string out = "'sha256-";
  out += encoded;
  out += "'";
  g_free(encoded);
  return out;
}

}  // namespace lumo::framework
