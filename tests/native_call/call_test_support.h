// Shared pieces of the call bridge tests: the stub libraries the build makes, a channel of the
// test's own on one of them, and windows of known addresses.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include "lumo/json.h"

#include "native/call_core/core_request.h"

namespace lumo::native::call_core::testing {

// The stub built for `mode` (see stub_core.cpp).
inline std::filesystem::path stub_path(const std::string& mode) {
  return std::filesystem::path(LUMO_CALL_STUB_DIR) / ("liblumo_call_stub_" + mode + ".so");
}

// A library slot and an id counter of the test's own, starting at 1.
struct TestChannel {
  explicit TestChannel(CoreLibrary::Locate locate) : library(std::move(locate)) {}
  explicit TestChannel(const std::filesystem::path& path)
      : library([path]() -> Result<std::filesystem::path> { return path; }) {}

  CoreChannel channel() { return CoreChannel{library, ids}; }

  CoreLibrary library;
  std::atomic<std::uint64_t> ids{1};
};

// What crossed the C boundary into a stub that the channel has loaded from `path`.
class StubProbe {
 public:
  explicit StubProbe(const std::filesystem::path& path)
      : m_handle(dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {}
  ~StubProbe() {
    if (m_handle != nullptr)
      dlclose(m_handle);  // drops only this probe's reference; the channel's stays
  }
  StubProbe(const StubProbe&) = delete;
  StubProbe& operator=(const StubProbe&) = delete;

  [[nodiscard]] bool loaded() const { return m_handle != nullptr; }
  [[nodiscard]] lumo::Json last_command() const {
    return lumo::Json::parse(call<const char* (*)()>("stub_last_command")());
  }
  [[nodiscard]] std::string last_command_text() const {
    return call<const char* (*)()>("stub_last_command")();
  }
  [[nodiscard]] int calls() const { return call<int (*)()>("stub_calls")(); }
  [[nodiscard]] bool join_entered() const { return call<int (*)()>("stub_join_entered")() != 0; }
  [[nodiscard]] bool join_finished() const { return call<int (*)()>("stub_join_finished")() != 0; }
  void set_next_result(const std::string& json) const {
    call<void (*)(const char*)>("stub_set_next_result")(json.c_str());
  }

 private:
  template <class F>
  F call(const char* name) const {
    return reinterpret_cast<F>(dlsym(m_handle, name));
  }
  void* m_handle;
};

// Windows by label: an address, or the framework's description of a handle it cannot give.
class FakeWindows final : public CoreWindowPort {
 public:
  std::map<std::string, Result<std::uintptr_t>> windows = {
      {"main", std::uintptr_t{0x1234}},
      {"call-share-members", std::uintptr_t{0x5678}},
      {"widget", fail(std::string("the native handle of window `widget` is not a GtkWindow"))},
  };

  Result<std::uintptr_t, WindowLookupError> native_window(const std::string& label) override {
    const auto found = windows.find(label);
    if (found == windows.end())
      return fail(WindowLookupError{.not_found = true, .description = {}});
    if (!found->second)
      return fail(WindowLookupError{.not_found = false, .description = found->second.error()});
    return *found->second;
  }
};

}  // namespace lumo::native::call_core::testing
