#include "http/http_curl.h"

#include <mutex>

#include "lumo/shutdown.h"

namespace lumo::http {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy make_curl_easy() {
  ensure_curl_initialised();
  return CurlEasy(curl_easy_init());
}

void abort_on_shutdown(CURL* handle) {
  const curl_xferinfo_callback stop = [](void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return shutdown::requested() ? 1 : 0;
  };
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stop);
}

bool append_header_line(CurlSlist& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr)
    return false;
  (void)list.release();
  list.reset(head);
  return true;
}

std::string url_part(CURLU* url, CURLUPart part, unsigned int flags) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || raw == nullptr)
    return {};
  CurlText owned(raw);
  return std::string(owned.get());
}

}  // namespace lumo::http
