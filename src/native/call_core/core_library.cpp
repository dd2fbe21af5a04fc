/*
 * Finds the call library's file, opens it on first use and calls its C functions by name.
 * version() and execute() take the same path: lock, load(), look up the function and the release
 * function, call, then copy and release the text in string_from_core_pointer. Both functions are
 * looked up before the call, so no text is obtained that could not be released afterwards.
 * Failures travel back as texts in a Result, and log_core_library_status turns the outcome of
 * version() into a log line.
 */
#include "native/call_core/core_library.h"

#include <dlfcn.h>

#include <system_error>

#include "logging/logging.h"
#include "lumo/text.h"

#ifndef LUMO_NATIVE_CALL_CORE_BUILD_PATH
#error "LUMO_NATIVE_CALL_CORE_BUILD_PATH names the library target's file in the build tree"
#endif

namespace lumo::native::call_core {
namespace {

using CoreVersion = char* (*)();
using CoreExecute = char* (*)(const char*);

// The error_code overload does not throw: a path that cannot be examined, for example for lack of
// permission, counts as absent and the search goes on.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

// dlerror() clears its text when read, so this must be the first loader call after the failure and
// can be asked only once. The null case is caught because a std::string cannot be built from a
// null pointer.
std::string loader_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

// The function named `name`, or the Unavailable text `what` followed by the loader's words.
template <class F>
Result<F> find_function(void* handle, const char* name, std::string_view what) {
  // Drops any older error text, so that loader_error() below can only report this look-up.
  dlerror();
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr)
    return fail(std::string(what) + loader_error());
  return reinterpret_cast<F>(symbol);
}

Result<CoreFreeString> find_free_string(void* handle) {
  return find_function<CoreFreeString>(handle, "lumo_native_call_core_free_string",
                                       "native call core free string symbol unavailable: ");
}

}  // namespace

// The lambda selects the overload without arguments. Nothing is searched for here; the path is
// resolved in load().
CoreLibrary CORE_LIBRARY{[] { return resolve_core_library_path(); }};

Result<std::filesystem::path> resolve_core_library_path(const CoreLibraryLocations& locations) {
  if (locations.executable && locations.executable->has_parent_path()) {
    auto beside = locations.executable->parent_path() / ".." / "lib" / "LumoDesktop" /
                  std::string(kLibraryFileName);
    if (entry_exists(beside))
      return beside;
  }
  if (entry_exists(locations.fallback))
    return locations.fallback;
  return fail(std::string(kNotBuiltText));
}

Result<std::filesystem::path> resolve_core_library_path() {
  CoreLibraryLocations locations{.executable = std::nullopt,
                                 .fallback = LUMO_NATIVE_CALL_CORE_BUILD_PATH};
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, `executable` stays empty and only the build tree's file is
  // tried.
  if (!error)
    locations.executable = std::move(executable);
  return resolve_core_library_path(locations);
}

Result<std::string> string_from_core_pointer(char* text, CoreFreeString release) {
  if (text == nullptr)
    return fail(std::string("native call core returned null"));
  std::string copy = text::utf8_lossy_per_byte(text);
  release(text);
  return copy;
}

// m_locate runs with the lock held and std::mutex is not recursive, so a Locate must not call back
// into the same slot.
Result<void*> CoreLibrary::load() {
  if (m_handle != nullptr)
    return m_handle;
  auto path = m_locate();
  if (!path)
    return fail(std::move(path.error()));
  void* handle = dlopen(path->c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr)
    return fail("failed to load native call core library: " + loader_error());
  m_handle = handle;
  return m_handle;
}

Result<std::string> CoreLibrary::version() {
  std::lock_guard lock(m_lock);
  auto handle = load();
  if (!handle)
    return fail(std::move(handle.error()));
  auto version = find_function<CoreVersion>(*handle, "lumo_native_call_core_version",
                                            "native call core version symbol unavailable: ");
  if (!version)
    return fail(std::move(version.error()));
  auto release = find_free_string(*handle);
  if (!release)
    return fail(std::move(release.error()));
  return string_from_core_pointer((*version)(), *release);
}

Result<std::string> CoreLibrary::execute(const std::string& command) {
  std::lock_guard lock(m_lock);
  auto handle = load();
  if (!handle)
    return fail(std::move(handle.error()));
  auto execute = find_function<CoreExecute>(*handle, "lumo_native_call_core_execute",
                                            "native call core execute symbol unavailable: ");
  if (!execute)
    return fail(std::move(execute.error()));
  auto release = find_free_string(*handle);
  if (!release)
    return fail(std::move(release.error()));
  return string_from_core_pointer((*execute)(command.c_str()), *release);
}

void log_core_library_status(CoreLibrary& library) {
  auto version = library.version();
  if (version)
    logging::info(kLogTarget, "[NativeCallCore] loaded version={}", *version);
  else
    logging::warn(kLogTarget, "[NativeCallCore] unavailable error={}", version.error());
}

}  // namespace lumo::native::call_core
