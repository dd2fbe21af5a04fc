// The call library libLumoNativeCallCore as the executable sees it: where its file is, the one
// process-wide slot that loads it (never unloaded) and serialises every call into it, and the
// copy of the texts it returns.
//
// Every call into the library runs with the slot's lock held, from loading and symbol look-up
// to copying and releasing its answer: at most one library call is in progress in the process,
// and a second caller waits, without time limit, until the first has its answer.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lumo/result.h"

namespace lumo::native::call_core {

inline constexpr std::string_view kLogTarget = "app_lib::native::call_core";
inline constexpr std::string_view kLibraryFileName = "libLumoNativeCallCore.so";
inline constexpr std::string_view kNotBuiltText =
    "native call core library is not built; run scripts/build-native-call-core";

// Where the library may be: beside the installed executable, or in the build tree.
struct CoreLibraryLocations {
  // The running executable; absent when it cannot be found.
  std::optional<std::filesystem::path> executable;
  // The library target's file in the build tree this executable came from.
  std::filesystem::path fallback;
};

// `<executable dir>/../lib/LumoDesktop/libLumoNativeCallCore.so` (the ".." kept) when an entry
// exists there (symbolic links followed), else the fallback when it exists, else kNotBuiltText.
[[nodiscard]] Result<std::filesystem::path> resolve_core_library_path(
    const CoreLibraryLocations& locations);
// The same for this process: /proc/self/exe and the build tree's library.
[[nodiscard]] Result<std::filesystem::path> resolve_core_library_path();

// The library's release function.
using CoreFreeString = void (*)(char*);

// Copies a NUL-terminated text the library returned (ill-formed UTF-8 becomes U+FFFD), then
// hands the pointer to `release`. A null pointer fails with "native call core returned null"
// and releases nothing.
[[nodiscard]] Result<std::string> string_from_core_pointer(char* text, CoreFreeString release);

// One slot: an optional handle of the dynamic loader behind a mutex. A failed load leaves the
// slot empty, so the next call looks for the file and opens it again; a stored handle stays for
// the life of the process. Every failure here means the library cannot be used.
class CoreLibrary {
 public:
  using Locate = std::function<Result<std::filesystem::path>()>;
  explicit CoreLibrary(Locate locate) : m_locate(std::move(locate)) {}
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;

  // "lumo_native_call_core_version" and "lumo_native_call_core_free_string": the copied version.
  [[nodiscard]] Result<std::string> version();
  // "lumo_native_call_core_execute" and "lumo_native_call_core_free_string", looked up anew:
  // the copied answer to `command` (a NUL-free text).
  [[nodiscard]] Result<std::string> execute(const std::string& command);

 private:
  // With m_lock held.
  Result<void*> load();

  std::mutex m_lock;
  void* m_handle = nullptr;
  Locate m_locate;
};

// The process-wide slot, on resolve_core_library_path().
extern CoreLibrary CORE_LIBRARY;

// Loads the library if needed and reads its version; logs "[NativeCallCore] loaded version=…"
// (Info) or "[NativeCallCore] unavailable error=…" (Warn). Never fails.
void log_core_library_status(CoreLibrary& library = CORE_LIBRARY);

}  // namespace lumo::native::call_core
