/*
 * Wraps libcurl set-up and calls so that the memory libcurl hands out ends up in owning handles.
 */
#include "http/http_curl.h"

#include <mutex>

namespace lumo::http {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy make_curl_easy() {
  ensure_curl_initialised();
  return CurlEasy(curl_easy_init());
}

bool append_header_line(CurlSlist& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr)
    return false;
  (void)list.release();
  // The new head already contains the old nodes, so ownership is released first; otherwise reset
  // would free the list it is about to hold.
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
