// Owning handles for libcurl objects, and the process-wide curl set-up.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace lumo::http {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlFreeDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlFreeDeleter>;

// curl_global_init, once per process, before the first handle.
void ensure_curl_initialised();

// A fresh easy handle (null when libcurl cannot make one).
CurlEasy make_curl_easy();

// Appends one line to a header list; false when libcurl is out of memory (the list is kept).
bool append_header_line(CurlSlist& list, const std::string& line);

// The text libcurl reports for a URL part, or "" when the part is absent.
std::string url_part(CURLU* url, CURLUPart part, unsigned int flags = 0);

}  // namespace lumo::http
