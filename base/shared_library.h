#pragma once
// A shared library loaded while it is needed: the program's plug-ins, the image plug-in's
// codec modules and libpng while a PNG is written. Header only and standing alone (it includes
// nothing of the project): the image plug-in compiles it in as well.
#include <dlfcn.h>

#include <utility>

namespace quorlin {

// Opens a library with dlopen(RTLD_NOW | RTLD_LOCAL), its symbols resolved at once and kept to
// itself, and closes it with the object.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  // `path` as dlopen takes it: a path, or a file name looked for where the system looks.
  explicit SharedLibrary(const char* path) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~SharedLibrary() { Close(); }
  SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Whether the library was loaded.
  explicit operator bool() const { return handle_ != nullptr; }

  // The address of a symbol the library exports; null when it has none (or is not loaded).
  void* Symbol(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
  }
  // A function the library exports, as a pointer of type F; null when it has none.
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Sets `function` to the library's function of that name; whether it has one.
  template <typename F>
  bool Bind(F& function, const char* name) const {
    function = Function<F>(name);
    return function != nullptr;
  }

  // Unloads the library now (nothing when none is loaded).
  void Close() {
    if (handle_ != nullptr) ::dlclose(std::exchange(handle_, nullptr));
  }

  // Why the latest load or look-up on this thread failed, as the system says it; null when
  // nothing failed since the last call.
  static const char* LastError() { return ::dlerror(); }

 private:
  void* handle_ = nullptr;
};

}  // namespace quorlin
