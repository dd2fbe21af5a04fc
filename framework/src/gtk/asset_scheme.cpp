/*
 * Answers WebKit's requests for bundled pages. `register_asset_scheme` installs one callback for
 * the application's scheme and, if configured, another for guest assets. Each callback locks the
 * core, checks the URI, finds the asset and ends the request with either the asset or a not-found
 * error. No path may leave a request unfinished, or the page would go on waiting.
 */
#include "gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "lumo/framework/assets.h"

namespace lumo::framework::gtk {
namespace {

// The core holds the web context and the context holds this link, so a strong pointer here would
// form a cycle and keep both alive.
struct SchemeLink {
  std::weak_ptr<AppCore> core;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* text) {
  // WebKit does not take over the error, so it is freed here after the request is finished.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish_with_asset(WebKitURISchemeRequest* request, const AppCore& core, const Asset& asset) {
  // `g_bytes_new` copies the data, so the asset may be destroyed while WebKit is still reading the
  // stream.
  GBytes* bytes = g_bytes_new(asset.bytes.data(), asset.bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Only HTML responses carry the policy, extended with the script hashes of this very asset.
  if (asset.is_html) {
    const std::string policy = page_csp(core.context.csp, {}, asset.csp_script_hashes);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  soup_message_headers_append(headers, "Content-Type", asset.mime.c_str());
  // The response takes ownership of the headers, which is why they are not released below with the
  // other objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto core = static_cast<SchemeLink*>(data)->core.lock();
  if (!core) {
    finish_not_found(request, "the application has stopped");
    return;
  }
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin = std::string(kAssetOrigin);
  if (uri.compare(0, origin.size(), origin) != 0 ||
      (uri.size() > origin.size() && uri[origin.size()] != '/')) {
    finish_not_found(request, "unknown host");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = find_asset(core->context.assets, path ? path : "/");
  if (!asset) {
    finish_not_found(request, "asset not found");
    return;
  }
  finish_with_asset(request, *core, *asset);
}

// A guest page gets its own file or nothing: no fallback to another page of the table.
void on_guest_request(WebKitURISchemeRequest* request, gpointer data) {
  auto core = static_cast<SchemeLink*>(data)->core.lock();
  if (!core) {
    finish_not_found(request, "the application has stopped");
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // An empty result means that the URI or path was refused; it is answered like a missing file.
  const auto wanted =
      guest_asset_path(core->guest_scheme, core->guest_path_prefix,
                       webkit_uri_scheme_request_get_uri(request), path ? path : "");
  const AssetEntry* entry = wanted ? exact_asset(core->context.assets, *wanted) : nullptr;
  const auto asset = entry ? load_asset(*entry) : std::nullopt;
  if (!asset) {
    finish_not_found(request, "asset not found");
    return;
  }
  finish_with_asset(request, *core, *asset);
}

void delete_scheme_link(gpointer data) {
  delete static_cast<SchemeLink*>(data);
}

void register_scheme(AppCore& core, const std::string& scheme,
                     WebKitURISchemeRequestCallback callback) {
  WebKitWebContext* context = core.web_context.get();
  // The context owns the link and frees it through `delete_scheme_link`. `weak_from_this` needs a
  // core already owned by a `shared_ptr`; otherwise the link would be empty and every request
  // would be answered as stopped.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), callback,
                                         new SchemeLink{core.weak_from_this()}, delete_scheme_link);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps these pages out of mixed-content blocking when loaded from a secure page;
  // CORS-enabled lets cross-origin requests to the scheme be made under the CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Equal lengths are required first, which also keeps `b[i]` in range below.
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i]))
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> guest_asset_path(std::string_view scheme, std::string_view prefix,
                                            std::string_view uri, std::string_view path) {
  // Without a scheme or an absolute prefix there are no guest assets, and every request is
  // refused.
  if (scheme.empty() || prefix.empty() || !prefix.starts_with('/'))
    return std::nullopt;
  const std::string origin = std::string(scheme) + "://localhost";
  if (uri.size() <= origin.size() || !equal_ignoring_case(uri.substr(0, origin.size()), origin) ||
      uri[origin.size()] != '/')
    return std::nullopt;
  // The prefix alone does not settle it: "/docs/../a" begins with "/docs/" but points outside it,
  // so parent segments are refused in the middle and at the end.
  if (!path.starts_with(prefix) || path.find("/../") != std::string_view::npos ||
      path.ends_with("/.."))
    return std::nullopt;
  return std::string(path);
}

bool is_guest_url(const AppCore& core, std::string_view url) {
  // The colon keeps a longer scheme from matching: "guests:" is not "guest:". Without a guest
  // scheme the prefix would be a bare colon, hence the test for empty below.
  const std::string prefix = core.guest_scheme + ":";
  return !core.guest_scheme.empty() && url.size() > prefix.size() &&
         equal_ignoring_case(url.substr(0, prefix.size()), prefix);
}

void register_asset_scheme(AppCore& core) {
  register_scheme(core, std::string(kAssetScheme), on_request);
  if (!core.guest_scheme.empty())
    register_scheme(core, core.guest_scheme, on_guest_request);
}

}  // namespace lumo::framework::gtk
