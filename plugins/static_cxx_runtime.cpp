// Built into every C++ plug-in. Such a plug-in carries its own copy of the C++ runtime, and
// that copy sets aside a reserve of about 70 KB for exceptions when the plug-in is loaded;
// nothing would give it back when the plug-in is unloaded, as it is after each picture.
#include <cstddef>

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;  // libstdc++'s own: frees that reserve
}  // namespace __gnu_cxx

namespace {
[[gnu::destructor]] void FreeRuntimeReserve() { __gnu_cxx::__freeres(); }
}  // namespace
#endif
