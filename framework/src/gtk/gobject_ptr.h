// Owning handles for GLib objects and strings.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace lumo::framework::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};

// Holds one reference. adopt() takes a reference the caller owns; share() adds one.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr share(T* object) {
    if (object)
      g_object_ref(object);
    return GObjectPtr(object);
  }
  [[nodiscard]] T* get() const { return m_ptr.get(); }
  explicit operator bool() const { return m_ptr != nullptr; }
  void reset() { m_ptr.reset(); }

 private:
  explicit GObjectPtr(T* object) : m_ptr(object) {}
  std::unique_ptr<T, GObjectUnref> m_ptr;
};

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

inline std::string take_string(gchar* text) {
  GCharPtr owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace lumo::framework::gtk
