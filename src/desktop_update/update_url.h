// Where update packages may come from: https to the build's update hosts, plain http to
// loopback only in development builds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lumo/result.h"

namespace lumo::desktop_update {

struct UpdateUrlPolicy {
  std::vector<std::string> hosts;
  bool allow_loopback = false;
};

// The policy compiled into this build (CMake cache LUMO_UPDATE_HOSTS, LUMO_UPDATE_ALLOW_LOOPBACK).
[[nodiscard]] const UpdateUrlPolicy& build_update_url_policy();

// Host and path without scheme, query or fragment ("unknown-host" without a host,
// "invalid-url" when the text does not parse).
[[nodiscard]] std::string update_url_summary(std::string_view url);

// Fails with "更新地址不被允许：{}" (the summary) for any other URL.
Result<void> check_update_url(std::string_view url, const UpdateUrlPolicy& policy);

}  // namespace lumo::desktop_update
